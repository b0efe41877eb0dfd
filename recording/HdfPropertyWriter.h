#pragma once
// Writes single root attributes of a recording from typed values. Either opened on a path (the
// front end's attribute editor; it holds the file open until destroyed) or attached to the file
// of an HdfWriter, which owns and closes it.
// How each value type is stored: 1 int32 {1}, 2 signed chars {bytes}, 3 double {1}, 4 int32
// {count}, 5 the doubles' bit patterns as int64 {count}, 6 uint64 {1}; other types are not stored.
// An opened writer edits the very file it vetted through the checked driver
// (HdfRecordingDriver::UseForEditing): the library reads only the structure bytes that were
// checked and what it wrote itself, however the file changes meanwhile; each operation reaches
// the file before it returns, so a write that fails is reported by the operation.
// Threading: one thread at a time. An opened writer takes the HDF5 lock around each operation;
// for an attached one the owner holds it around every call.
#include "public/ConfigData.h"
#include "public/HdfPropertyWriter.h"

#include <hdf5.h>

#include <functional>
#include <string>

class HdfManager;

class HdfPropertyWriter : public KorvantePublic::HdfPropertyWriter {
public:
    static constexpr const char* kOpenFailed = "File couldn't be opened.";
    static constexpr const char* kRecordingOpen = "Recording is open and cannot be changed.";
    static constexpr const char* kWriteFailed = "The parameters couldn't be written.";

    // Not attached yet; SetFile gives it the file of its owner.
    HdfPropertyWriter();
    // Opens the recording for reading and writing; refused while the recording is open in this
    // process (being written, replayed or described).
    HdfPropertyWriter(const std::string& path, HdfManager& manager);
    ~HdfPropertyWriter() override;
    HdfPropertyWriter(const HdfPropertyWriter&) = delete;
    HdfPropertyWriter& operator=(const HdfPropertyWriter&) = delete;

    void SetFile(hid_t file);
    std::string GetError() const { return m_error; }

    bool WriteAttribute(const std::string& name, const ConfigData& value) override;
    // Types must agree and uint64 values are never replaced. A value whose length equals the
    // stored attribute's is written in place, any other length makes the attribute anew.
    bool ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                          const ConfigData& newValue) override;
    // Every entry in ascending name order; true when all were written (an existing name fails).
    bool WriteProperties(const ParameterMap& properties);
    // As WriteProperties, but an attribute of the same name is deleted first.
    bool UpdateProperties(const ParameterMap& properties);

    // Tests: what runs between an opened writer's vet of its file and its open.
    static void SetBeforeOpen(std::function<void()> step);

private:
    bool HasFile() const { return m_file > 0; }
    // An opened writer's changes written to the file; true for an attached one.
    bool Flushed(bool done);
    bool Write(const std::string& name, const ConfigData& value);
    bool Replace(const std::string& name, const ConfigData& oldValue, const ConfigData& newValue);
    bool Update(const ParameterMap& properties);

    hid_t m_file = 0;
    std::string m_error;
    bool m_opened = false;
    bool m_attached = false;
    bool m_claimed = false;
    HdfManager* m_manager = nullptr;  // set when opened on a path
    std::string m_path;
};
