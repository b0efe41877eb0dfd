#include "recording/HdfPropertyWriter.h"

#include "platform/Descriptor.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "public/ServerReasonText.h"
#include "recording/HdfAttributeStorage.h"
#include "recording/HdfAttributeValue.h"
#include "recording/HdfManager.h"
#include "recording/edit/HdfJournal.h"
#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVetting.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using HdfAttributeStorage::Against;
using HdfAttributeStorage::Compare;
using HdfAttributeStorage::CreateAttribute;
using HdfAttributeStorage::Describe;
using HdfAttributeStorage::Storage;
using KorvantePublic::EditBinding;
using KorvantePublic::EditOutcome;

// Why a recording claimed in this process cannot be changed, naming who holds it.
Reason Held(const std::vector<HdfManager::Holder>& holders) {
    using Holder = HdfManager::Holder;
    const auto holds = [&holders](Holder holder) {
        return std::find(holders.begin(), holders.end(), holder) != holders.end();
    };
    if (holds(Holder::kWriter)) {
        return Reason::Of<ReasonId::kBeingWritten>();
    }
    if (holds(Holder::kReplay)) {
        return holds(Holder::kPlotWindow) ? Reason::Of<ReasonId::kHeldByReplayAndShown>()
                                          : Reason::Of<ReasonId::kHeldByReplay>();
    }
    return holds(Holder::kPlotWindow) ? Reason::Of<ReasonId::kShownInPlotWindow>()
                                      : Reason::Of<ReasonId::kRecordingOpen>();
}

// A bound of bytes an edit would pass.
template <ReasonId id>
Reason WouldHold(uint64_t bound) {
    return Reason::Of<id>(ServerReasonText::Bound(bound));
}

// What the server's walk refuses of an edited recording, as the edit's refusal says it: its
// bounds on attributes as what the recording would hold (the bound the walk named), anything
// else as an open would say it.
Reason EditRefusal(const Reason& reason) {
    const ReasonArgument bound =
        reason.arguments.empty() ? ReasonArgument("") : reason.arguments[0];
    switch (reason.id) {
        case ReasonId::kValueBound:
        case ReasonId::kValueBoundNamed:
            return Reason::Of<ReasonId::kWouldHoldValue>(bound);
        case ReasonId::kValuesBound:
            return Reason::Of<ReasonId::kWouldHoldValues>(bound);
        case ReasonId::kTypeBound:
        case ReasonId::kTypeBoundNamed:
            return Reason::Of<ReasonId::kWouldHoldType>(bound);
        case ReasonId::kTypesBound:
            return Reason::Of<ReasonId::kWouldHoldTypes>(bound);
        case ReasonId::kAttributesBound:
            return Reason::Of<ReasonId::kWouldHoldAttributes>(bound);
        default:
            return Reason::Of<ReasonId::kServerRefusesBecause>(reason);
    }
}

// The bytes of the values of the root's attributes; 0 when that cannot be told (the walk of the
// saved file judges then).
uint64_t RootValueBytes(hid_t file) {
    uint64_t bytes = 0;
    const auto add = [](hid_t root, const char* name, const H5A_info_t* /*info*/, void* sum) {
        const hid_t attribute = H5Aopen(root, name, H5P_DEFAULT);
        *static_cast<uint64_t*>(sum) += attribute >= 0 ? H5Aget_storage_size(attribute) : 0;
        return attribute >= 0 && H5Aclose(attribute) >= 0 ? 0 : -1;
    };
    hsize_t at = 0;
    return H5Aiterate2(file, H5_INDEX_NAME, H5_ITER_NATIVE, &at, add, &bytes) < 0 ? 0 : bytes;
}

// The bytes an attribute message of an older object header takes besides its value: its own
// fields, then its name with a NUL, its datatype (an integer's or a float's) and its dataspace
// (one dimension with its maximum), each padded to 8 bytes.
uint64_t OldMessageBytes(const std::string& name, hid_t type) {
    const auto padded = [](uint64_t bytes) { return (bytes + 7) / 8 * 8; };
    const uint64_t datatype = H5Tget_class(type) == H5T_FLOAT ? 20 : 12;
    return 8 + padded(uint64_t{name.size()} + 1) + padded(datatype) + padded(24);
}

// Why the attribute of this name is left as it is: its values (of variable length or
// references, as h5py writes texts) are never read, so no edit deletes or rewrites them.
Reason Untouchable(const std::string& name) {
    return Reason::Of<ReasonId::kUntouchable>(ServerReasonText::Name(name));
}

}  // namespace

HdfPropertyWriter::HdfPropertyWriter() = default;

Reason HdfPropertyWriter::Judge(int descriptor, HdfVetting::Vetter& vetter) {
    if (!vetter.GetLimits().Walks()) {
        return {};
    }
    const HdfTrees::Result walked = vetter.Walk(descriptor);
    if (walked.verdict == HdfVerdict::kOverBudget || walked.verdict == HdfVerdict::kShortOfMemory ||
        walked.verdict == HdfVerdict::kReadFailed) {
        return Reason::Of<ReasonId::kNotCheckedBecause>(vetter.ReasonOf(walked));
    }
    return walked.refusal.Empty() ? Reason{} : EditRefusal(vetter.ReasonOf(walked));
}

HdfPropertyWriter::HdfPropertyWriter(const std::string& path, HdfManager& manager,
                                     HdfJournal::Disk& disk, std::function<void()> beforeOpen)
    : m_manager(&manager), m_path(path), m_disk(&disk) {
    // A recording that is written or read in this process is not changed under its user.
    if (!m_manager->ClaimRecordingToEdit(m_path)) {
        m_error = Held(m_manager->HoldersOf(m_path));
        return;
    }
    m_claimed = true;
    // A writer that does not open lets go of the recording at once: its readers are not told it
    // is being edited for as long as its owner keeps the refused writer.
    struct LetGoUnlessOpened {
        HdfPropertyWriter& writer;
        ~LetGoUnlessOpened() {
            if (!writer.m_opened) {
                writer.m_lock = FileLock();
                if (writer.m_writable >= 0) {
                    ::close(writer.m_writable);
                    writer.m_writable = -1;
                }
                writer.m_manager->ReleaseRecording(writer.m_path, true);
                writer.m_claimed = false;
            }
        }
    } letGo{*this};
    // Only a regular file is opened, and HDF5 opens the very file checked, once an edit of it cut
    // short is settled through this edit's disk.
    const RegularFile checked(path, RegularFile::Access::kExisting);
    Reason unfinished;
    Reason left;
    const Descriptor readable(HdfVetting::OpenReadable(checked, &unfinished, &left,
                                                       m_manager->Locking(), *m_disk));
    m_manager->Report(path, left);
    if (!readable.IsOpen() && !unfinished.Empty()) {
        m_error = Reason::Of<ReasonId::kEditNotOpenedBecause>(unfinished);
        return;
    }
    // A file this process has not opened is vetted first, without the lock.
    Reason refused;
    const std::shared_ptr<const HdfCheckedFile> image =
        m_manager->Vetting().Vet(readable.Get(), &refused);
    if (!checked.IsOpen()) {
        refused = HdfVetting::Unopened(checked);
    }
    // The library reads the image, whatever the file holds by the time it opens it; the save
    // finds out whether the file is still the one this image shows.
    m_writable = image ? HdfVetting::OpenWritable(checked, m_manager->Locking(), *m_disk) : -1;
    if (beforeOpen) {
        beforeOpen();
    }
    // Another process that reads the recording (a server replaying it) holds it locked, as the
    // library's opens do: the library would refuse the open without saying why. No edit is made
    // where the recording cannot be locked.
    if (m_writable >= 0) {
        m_lock = FileLock(m_writable, FileLock::Kind::kExclusive, FileLock::Wait::kBounded,
                          m_manager->Locking());
        if (m_lock.Status() == FileLock::State::kBusy) {
            m_error = Reason::Of<ReasonId::kLockedElsewhere>();
            return;
        }
        if (m_lock.Status() == FileLock::State::kUnsupported) {
            m_error = Reason::Of<ReasonId::kCannotLock>();
            return;
        }
        // A save of another program that died while this open waited for the lock left its
        // journal: settled under the lock before anything else.
        Reason held;
        const bool settledHeld =
            !m_lock.Held() || HdfJournal::SettleHeld(m_lock, &unfinished, &held, *m_disk);
        m_manager->Report(path, held != left ? held : Reason{});
        if (!settledHeld) {
            m_error = Reason::Of<ReasonId::kEditNotOpenedBecause>(unfinished);
            return;
        }
    }
    HdfLock lock(*m_manager);
    hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    if (HdfManager::IsLibraryUsable() && m_writable >= 0 && access >= 0 &&
        H5Pset_fclose_degree(access, H5F_CLOSE_STRONG) >= 0) {
        m_edit = HdfRecordingDriver::UseForEditing(access, m_writable, image,
                                                   m_manager->Vetting().GetLimits().EditBytes());
    }
    if (m_edit) {
        m_file = H5Fopen(checked.Name().c_str(), H5F_ACC_RDWR, access);
    }
    if (access >= 0) {
        H5Pclose(access);
    }
    if (m_file > 0) {
        m_opened = true;
        // What the library reads of the root here was checked; unknown counts as older.
        H5O_info_t root{};
        m_oldHeader = H5Oget_info2(m_file, &root, H5O_INFO_HDR) < 0 || root.hdr.version <= 1;
    } else {
        m_file = 0;
        m_error = refused.Empty() ? Reason::Of<ReasonId::kEditNotOpened>()
                                  : Reason::Of<ReasonId::kEditNotOpenedBecause>(refused);
    }
}

HdfPropertyWriter::~HdfPropertyWriter() {
    if (m_manager) {
        if (m_opened) {
            HdfLock lock(*m_manager);
            Close();  // nothing of the edit is saved
        }
        if (m_claimed) {
            m_manager->ReleaseRecording(m_path, true);
        }
    }
    m_lock = FileLock();
    if (m_writable >= 0) {
        ::close(m_writable);
    }
}

void HdfPropertyWriter::SetFile(hid_t file) {
    m_file = file;
    m_attached = true;
}

bool HdfPropertyWriter::Done(bool done) {
    // The library's changes reach the driver when it flushes, where a write past the bound of an
    // edit fails. The bound of the server's walk on the values of one object's attributes is
    // said as soon as the root passes it (the walk of the saved file would refuse it too, but
    // may first find its header too large).
    done = done && m_failure.Empty() && H5Fflush(m_file, H5F_SCOPE_LOCAL) >= 0;
    if (done && RootValueBytes(m_file) > HdfAttributes::kMaxObjectBytes) {
        m_why = WouldHold<ReasonId::kWouldHoldValues>(HdfAttributes::kMaxObjectBytes);
        done = false;
    }
    if (!done && m_failure.Empty()) {
        m_failure = !m_why.Empty() ? m_why
                    : m_edit && m_edit->written.OverBound()
                        ? Reason::Of<ReasonId::kEditTooLarge>(
                              ServerReasonText::Bound(m_edit->written.Bound()))
                    : m_edit && m_edit->unchecked ? Reason::Of<ReasonId::kFreeSpaceUnchecked>()
                                                  : Reason::Of<ReasonId::kWriteFailed>();
    }
    m_why = Reason{};
    return done;
}

bool HdfPropertyWriter::WriteAttribute(const std::string& name, const ConfigData& value) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return m_opened && m_failure.Empty() && Done(Write(name, value));
    }
    return Write(name, value);
}

bool HdfPropertyWriter::ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                                         const ConfigData& newValue) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return m_opened && m_failure.Empty() && Done(Replace(name, oldValue, newValue));
    }
    return Replace(name, oldValue, newValue);
}

bool HdfPropertyWriter::WriteProperties(const ParameterMap& properties) {
    bool all = true;
    for (const auto& [name, value] : properties) {
        all = WriteAttribute(name, value) && all;
    }
    return all;
}

bool HdfPropertyWriter::UpdateProperties(const ParameterMap& properties) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return m_opened && m_failure.Empty() && Done(Update(properties));
    }
    return Update(properties);
}

bool HdfPropertyWriter::Close() {
    const bool closed = H5Fclose(m_file) >= 0;
    m_file = 0;
    m_opened = false;
    return closed;
}

EditOutcome HdfPropertyWriter::Commit(Reason& error) {
    if (m_attached) {
        return EditOutcome::kSaved;
    }
    const EditOutcome outcome = Save(error);
    if (!error.Empty() && m_refusedReport) {
        m_refusedReport(error);
    }
    return outcome;
}

void HdfPropertyWriter::Bind(const FileIdentity& read, EditBinding binding) {
    m_read = read;
    m_binding = binding;
}

Reason HdfPropertyWriter::Unbound(int descriptor) const {
    if (!m_read) {
        return {};
    }
    FileIdentity now;
    if (!FileIdentity::Of(descriptor, now)) {
        return Reason::Of<ReasonId::kWriteFailedBecause>(
            Reason::Of<ReasonId::kSystemWords>(std::strerror(errno != 0 ? errno : EINVAL)));
    }
    // The device counts too: the edit is made within one run of the program, where it does not
    // change under the very file.
    if (now.device != m_read->device || !now.SameFile(*m_read)) {
        return Reason::Of<ReasonId::kWriteFailedBecause>(
            Reason::Of<ReasonId::kOtherFileSinceShown>());
    }
    if (m_binding == EditBinding::kFileAsRead && now != *m_read) {
        return Reason::Of<ReasonId::kWriteFailedBecause>(
            Reason::Of<ReasonId::kChangedSinceShown>());
    }
    return {};
}

EditOutcome HdfPropertyWriter::Save(Reason& why) {
    why = Reason{};
    if (!m_opened) {
        why = m_error.Empty() ? Reason::Of<ReasonId::kWriteFailed>() : m_error;
        return EditOutcome::kRefused;
    }
    bool closed = false;
    {
        // The library writes on as it closes (a newer superblock's open-for-writing mark taken
        // back): that is part of the edit too.
        HdfLock lock(*m_manager);
        closed = Close();
    }
    const bool failed = !m_failure.Empty() || !closed || m_edit->failed || !m_edit->closed;
    // An edit that changed no value has nothing to save: the recording stays as it is.
    if (!failed && !m_changed) {
        return EditOutcome::kSaved;
    }
    // Another file than the one read says so, whatever the edit met in it. The lock held since
    // the open keeps the file at m_writable; the journal's commit looks again at its state.
    why = Unbound(m_writable);
    if (why.Empty() && failed) {
        why = m_failure.Empty() ? Reason::Of<ReasonId::kWriteFailed>() : m_failure;
    }
    if (!why.Empty()) {
        return EditOutcome::kRefused;
    }
    HdfJournal::Save save;
    save.written = &m_edit->written;
    save.end = m_edit->end;
    save.reach = HdfRecordingDriver::Reach(*m_edit);
    Reason unbound;
    save.sameAsRead = [this, &unbound](int descriptor) {
        unbound = Unbound(descriptor);
        return unbound.Empty() ? HdfRecordingDriver::SameAsRead(*m_edit, descriptor) : -1;
    };
    save.judge = [vetter = &m_manager->Vetting()](int descriptor) {
        return Judge(descriptor, *vetter);
    };
    const HdfJournal::Outcome saved = HdfJournal::Commit(m_lock, save, *m_disk);
    m_manager->Report(m_path, saved.note);
    switch (saved.kind) {
        case HdfJournal::Outcome::Kind::kSaved:
            return EditOutcome::kSaved;
        case HdfJournal::Outcome::Kind::kRefused:
            why = saved.why;
            return EditOutcome::kRefused;
        case HdfJournal::Outcome::Kind::kUnconfirmed:
            why = Reason::Of<ReasonId::kNotConfirmedBecause>(saved.why);
            return EditOutcome::kUnconfirmed;
        case HdfJournal::Outcome::Kind::kChanged:
            why = !unbound.Empty() ? unbound : Reason::Of<ReasonId::kWriteFailedBecause>(saved.why);
            return EditOutcome::kRefused;
        case HdfJournal::Outcome::Kind::kFailed:
            break;
    }
    why = Reason::Of<ReasonId::kWriteFailedBecause>(saved.why);
    return EditOutcome::kRefused;
}

bool HdfPropertyWriter::Fits(const std::string& name, hid_t type, hsize_t count) {
    const size_t size = H5Tget_size(type);
    if (size == 0) {
        return false;
    }
    // An older header keeps each attribute in one message, whose size field the library lets
    // overflow past 65,528 bytes (a header that no longer reads) or refuses without a reason.
    if (m_oldHeader) {
        constexpr uint64_t kMaxMessageBytes = 65528;
        const uint64_t around = OldMessageBytes(name, type);
        const uint64_t most = around < kMaxMessageBytes ? (kMaxMessageBytes - around) / size : 0;
        if (count > most) {
            m_why = Reason::Of<ReasonId::kHeaderBound>(most * size);
            return false;
        }
    }
    // The bound the server's walk holds each value to (a newer header stores a larger one apart).
    if (count > HdfAttributes::kMaxValueBytes / size) {
        m_why = WouldHold<ReasonId::kWouldHoldValue>(HdfAttributes::kMaxValueBytes);
        return false;
    }
    return true;
}

bool HdfPropertyWriter::Write(const std::string& name, const ConfigData& value) {
    Storage storage;
    return HasFile() && Describe(value, storage) &&
           Create(name, storage.type, storage.count, storage.bytes, storage.scalar);
}

bool HdfPropertyWriter::Create(const std::string& name, hid_t type, hsize_t count,
                               const void* bytes, bool scalar) {
    m_changed = true;
    return (!m_opened || Fits(name, type, count)) &&
           CreateAttribute(m_file, name, Storage{type, count, bytes, scalar});
}

bool HdfPropertyWriter::Replace(const std::string& name, const ConfigData& oldValue,
                                const ConfigData& newValue) {
    if (!HasFile()) {
        return false;
    }
    const hid_t attribute = OpenTouchable(name);
    if (attribute < 0) {
        return false;
    }
    Storage storage;
    if (oldValue.type != newValue.type || oldValue.integer != newValue.integer ||
        oldValue.scalar != newValue.scalar || !Describe(newValue, storage) ||
        (m_opened && !Fits(name, storage.type, storage.count))) {
        H5Aclose(attribute);
        return false;
    }
    // The value the edit was made from must still be there: another value of its form means
    // the recording changed since it was shown (in place, or another file put at its path). A
    // value of another form cannot be told from what a reader made of it, and is replaced.
    Storage shown;
    if (m_opened && Describe(oldValue, shown) && Compare(attribute, shown) == Against::kSameSize) {
        m_why =
            Reason::Of<ReasonId::kWriteFailedBecause>(Reason::Of<ReasonId::kChangedSinceShown>());
        H5Aclose(attribute);
        return false;
    }
    // The stored length decides, not the old value's: writing more elements than the memory
    // value holds would read past it.
    hssize_t stored = -1;
    const hid_t space = H5Aget_space(attribute);
    if (space >= 0) {
        stored = H5Sget_simple_extent_npoints(space);
        H5Sclose(space);
    }
    const bool scalar =
        newValue.type == ConfigData::kTypeInt || newValue.type == ConfigData::kTypeDouble ||
        newValue.type == ConfigData::kTypeUInt64 || newValue.type == ConfigData::kTypeWhole;
    if (stored < 0 || (scalar && stored != 1)) {
        H5Aclose(attribute);
        return false;
    }
    m_changed = true;
    if (static_cast<hsize_t>(stored) == storage.count) {
        const bool written = H5Awrite(attribute, storage.type, storage.bytes) >= 0;
        return H5Aclose(attribute) >= 0 && written;
    }
    if (H5Aclose(attribute) < 0 || H5Adelete_by_name(m_file, "/", name.c_str(), H5P_DEFAULT) < 0) {
        return false;
    }
    return CreateAttribute(m_file, name, storage);
}

hid_t HdfPropertyWriter::OpenTouchable(const std::string& name) {
    const hid_t attribute = H5Aopen_by_name(m_file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute >= 0 && !Touchable(attribute, name)) {
        H5Aclose(attribute);
        return -1;
    }
    return attribute;
}

bool HdfPropertyWriter::Touchable(hid_t attribute, const std::string& name) {
    if (!HdfAttributeValue::HoldsHeapValues(attribute)) {
        return true;
    }
    if (m_why.Empty()) {
        m_why = Untouchable(name);
    }
    return false;
}

bool HdfPropertyWriter::Update(const ParameterMap& properties) {
    if (!HasFile()) {
        return false;
    }
    bool all = true;
    for (const auto& [name, value] : properties) {
        all = UpdateOne(name, value) && all;
    }
    return all;
}

bool HdfPropertyWriter::UpdateOne(const std::string& name, const ConfigData& value) {
    Storage storage;
    if (!Describe(value, storage)) {
        return false;
    }
    const htri_t exists = H5Aexists_by_name(m_file, "/", name.c_str(), H5P_DEFAULT);
    if (exists <= 0) {
        return exists == 0 &&
               Create(name, storage.type, storage.count, storage.bytes, storage.scalar);
    }
    const hid_t attribute = OpenTouchable(name);
    if (attribute < 0) {
        return false;
    }
    // Only a value that differs is written, in place where its form stays: a Save of the
    // values a recording holds changes nothing, also where its attributes are stored densely
    // (whose records of free space a new attribute needs).
    const Against stored = Compare(attribute, storage);
    if (stored != Against::kOther) {
        bool done = stored == Against::kSame;
        if (stored == Against::kSameSize) {
            m_changed = true;
            done = H5Awrite(attribute, storage.type, storage.bytes) >= 0;
        }
        return H5Aclose(attribute) >= 0 && done;
    }
    m_changed = true;
    return H5Aclose(attribute) >= 0 &&
           H5Adelete_by_name(m_file, "/", name.c_str(), H5P_DEFAULT) >= 0 &&
           Create(name, storage.type, storage.count, storage.bytes, storage.scalar);
}
