#pragma once
// Writes single root attributes of a recording from typed values. Either opened on a path (the
// front end's attribute editor, a level's parameters; it holds the file open until committed or
// destroyed) or attached to the file of an HdfWriter, which owns and closes it.
// How each value type is stored (HdfAttributeStorage): 1 int32 {1}, 2 signed chars {bytes}, 3
// double {1}, 4 int32 {count}, 5 the doubles' bit patterns as int64 {count}, 6 uint64 {1}, 7 and 8
// whole numbers in their own integer type, {} or {1}, and {count}; other types are not stored.
// An opened writer edits the very file it vetted through the checked driver
// (HdfRecordingDriver::UseForEditing): the library reads only the structure bytes that were
// checked and what it wrote itself, however the file changes meanwhile. Its operations are one
// edit: nothing reaches the file before Commit, which saves all of them through a journal
// (HdfJournal), so that no kill, power cut or failed write leaves the recording half edited,
// only while the recording is still the one the edit read (else another program changed it
// meanwhile), and only when the server still takes the edited recording (its walk); any
// operation that failed fails the whole edit. An edit bound to the recording its dialog read
// (Bind) is saved only where the file it holds locked is that very file, and, bound to it as
// read, unchanged since: checked once the library let go of the file and again by the journal's
// commit, both under the lock. An edit that changed no value has nothing to save
// (its Commit writes nothing). A writer destroyed without Commit leaves the file as it was. An
// opened writer holds the recording's exclusive lock (a FileLock) from its open on, and settles
// what a save of another program left beside it once it holds it; where the recording cannot be
// locked, it does not open. A value is replaced only where the recording still holds the value
// the edit was made from (what its dialog showed); else the recording changed meanwhile (in
// place, or another file put at its path) and the edit says so.
// Threading: one thread at a time. An opened writer takes the HDF5 lock around each operation
// and the close, and saves without it; for an attached one the owner holds it around every call.
#include "platform/FileLock.h"
#include "public/ConfigData.h"
#include "public/HdfPropertyWriter.h"
#include "recording/edit/HdfJournalDisk.h"

#include <hdf5.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace HdfVetting {
class Vetter;
}

class HdfManager;
namespace HdfRecordingDriver {
struct Edit;
}

class HdfPropertyWriter : public KorvantePublic::HdfPropertyWriter {
public:
    // Why an edit was not saved is a reason of the edit writer's forms (public/Reasons.inc),
    // some a lead carrying another reason after its colon (kWriteFailedBecause).

    // The edited recording readable through `descriptor` as the server would walk it at its
    // next open (through `vetter`): no reason when it takes it, else why the edit is refused.
    static Reason Judge(int descriptor, HdfVetting::Vetter& vetter);

    // Not attached yet; SetFile gives it the file of its owner.
    HdfPropertyWriter();
    // Opens the recording for reading and writing; refused while the recording is open in this
    // process (being written, replayed or described). Its journal goes through `disk`;
    // `beforeOpen`, when given, runs between the vet of the file and its lock and open.
    HdfPropertyWriter(const std::string& path, HdfManager& manager,
                      HdfJournal::Disk& disk = HdfJournal::RealDisk(),
                      std::function<void()> beforeOpen = {});
    ~HdfPropertyWriter() override;
    HdfPropertyWriter(const HdfPropertyWriter&) = delete;
    HdfPropertyWriter& operator=(const HdfPropertyWriter&) = delete;

    void SetFile(hid_t file);
    // Why the writer did not open; none when it did.
    const Reason& GetError() const { return m_error; }

    // Each false fails the whole edit of an opened writer.
    bool WriteAttribute(const std::string& name, const ConfigData& value) override;
    // Types must agree and uint64 values are never replaced. A value whose length equals the
    // stored attribute's is written in place, any other length makes the attribute anew.
    bool ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                          const ConfigData& newValue) override;
    // Every entry in ascending name order; true when all were written (an existing name fails).
    bool WriteProperties(const ParameterMap& properties);
    // As WriteProperties, but an attribute of the same name is taken over: left as it is where
    // it holds the value as the writer stores it, written in place where it holds another value
    // of that form (type and length), else deleted and made anew.
    bool UpdateProperties(const ParameterMap& properties);
    // An opened writer's edit saved as one unit and the file closed (saved for an attached one);
    // with the reason where none of it was saved, or it was not confirmed as saved.
    KorvantePublic::EditOutcome Commit(Reason& error) override;
    void Bind(const FileIdentity& read, KorvantePublic::EditBinding binding) override;

    // Called with the reason when a commit is refused or not confirmed.
    void SetRefusedReport(std::function<void(const Reason&)> report) {
        m_refusedReport = std::move(report);
    }

private:
    bool HasFile() const { return m_file > 0; }
    // The outcome of one operation of an opened writer, after the library flushed its changes
    // to the driver: one that failed fails the edit, with its reason.
    bool Done(bool done);
    bool Write(const std::string& name, const ConfigData& value);
    bool Replace(const std::string& name, const ConfigData& oldValue, const ConfigData& newValue);
    bool Update(const ParameterMap& properties);
    bool UpdateOne(const std::string& name, const ConfigData& value);
    // A new attribute of this name: `count` elements of the memory type `type` at `bytes`, one
    // without dimensions where `scalar`.
    bool Create(const std::string& name, hid_t type, hsize_t count, const void* bytes,
                bool scalar = false);
    // The existing attribute of this name opened, where it may be deleted or rewritten; -1
    // otherwise (see Touchable).
    hid_t OpenTouchable(const std::string& name);
    // Whether the open `attribute` may be deleted or rewritten; false (m_why saying so, naming
    // it) for one whose values live in the global heap.
    bool Touchable(hid_t attribute, const std::string& name);
    // Whether a value of `count` elements of `type` may be stored at all as attribute `name`.
    bool Fits(const std::string& name, hid_t type, hsize_t count);
    // The library lets go of the file; what it did stays with m_edit.
    bool Close();
    // The edit saved, or why not (or why it is not confirmed).
    KorvantePublic::EditOutcome Save(Reason& why);
    // Why the recording open as `descriptor` is not the one the edit is bound to; none where it
    // is, or where the edit is bound to none.
    Reason Unbound(int descriptor) const;

    hid_t m_file = 0;
    Reason m_error;    // why the writer did not open
    Reason m_failure;  // why its edit failed
    Reason m_why;      // why the operation running failed, where it knows better
    bool m_opened = false;
    // Some operation changed the file (the library's writes as it closes aside).
    bool m_changed = false;
    // The root's object header is of the older version, each attribute one message in it.
    bool m_oldHeader = false;
    bool m_attached = false;
    bool m_claimed = false;
    HdfManager* m_manager = nullptr;  // set when opened on a path
    std::string m_path;
    std::shared_ptr<HdfRecordingDriver::Edit> m_edit;
    int m_writable = -1;  // the vetted file, for the commit
    FileLock m_lock;      // held through m_writable: let go before it is closed
    HdfJournal::Disk* m_disk = nullptr;
    std::function<void(const Reason&)> m_refusedReport;
    // The recording its dialog read, and how the edit is bound to it.
    std::optional<FileIdentity> m_read;
    KorvantePublic::EditBinding m_binding = KorvantePublic::EditBinding::kFile;
};
