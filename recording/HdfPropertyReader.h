#pragma once
// Describes one recording without reading its frames: general properties (name, folder, N,
// NrChn, Mult, version, creation time, measurement start), the other root attributes as typed
// values, the channel datasets with their entry counts, the camera streams and the stored
// computed results. Reads every format version (1, 2 and 3.0.0).
// A reader reads what its caller needs: the values of the plain root attributes (those the
// attribute map holds) for the window, the conversion and the checker, or only their names for a
// replay and the file browser, which read a value when they ask for it. No reader makes texts of
// values; who shows a value makes its text.
// Threading: everything is read once, when the file is opened or attached, before the reader is
// handed out; afterwards readers on other threads use the property lock of the base. Every
// group of HDF5 calls takes HdfManager's lock.
#include "platform/FileIdentity.h"
#include "public/ParameterNote.h"
#include "public/Reason.h"
#include "public/VisualizationData.h"
#include "public/VisualizationProperties.h"

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

class HdfManager;

class HdfPropertyReader : public VisualizationProperties {
public:
    static constexpr const char* kOpenFailed = "File couldn't be opened.";
    static constexpr const char* kCurrentVersion = "3.0.0";

    // What is read of the plain root attributes: their values, or their names only.
    enum class Scope { kValues, kNames };

    // With open the recording at path is opened read-only and read at once.
    HdfPropertyReader(bool open, const std::string& path, HdfManager& manager,
                      Scope scope = Scope::kValues);
    ~HdfPropertyReader() override;

    uint32_t GetMult() override { return m_mult; }
    uint32_t GetN() override { return m_n; }
    uint32_t GetNrChn() override { return m_nrChn; }
    // Entries of the first channel dataset, 0 without one.
    uint32_t GetEntryCount() override;

    // For a reader not yet set up: "Path" and "Name" (the file part followed by ".h5").
    void SetPath(const std::string& path);
    // Reads a file its owner opened (and closes); the caller does not hold the HDF5 lock.
    void Attach(hid_t file, Scope scope = Scope::kValues);

    // True when this reader opened its file itself.
    bool IsOpened() const { return m_opened; }
    // The file a reader that opened it read, in the state its structures were checked in (what
    // the reader shows); all zero otherwise.
    const FileIdentity& FileRead() const { return m_fileRead; }
    // Not opened since this process writes or edits the recording: it is read once that is
    // done; the refusal says which, as every reader of it does.
    bool IsHeld() const { return m_held; }
    // False for a recording refused when it was read: a root whose links or attributes do not
    // decode, or data that lives outside the file.
    bool IsReadable() const { return m_readable; }
    // For a reader that did not open the file at its path: what a client is told then
    // (ServerReasonText::CouldNotOpen); empty while it is open.
    std::string GetOpenError() const;
    // Why, for the window to word; none where no file was there. For a file attached and found
    // unreadable, why where it is known.
    const Reason& GetOpenRefusal() const { return m_refusal; }
    // Whether the root holds a plain attribute of this name, read or not.
    bool HasPlainAttribute(const std::string& name) const;
    // Reads the plain attribute of this name from the file, which is still open; false when the
    // root holds none or it cannot be read. Takes the HDF5 lock, not the property lock.
    bool ReadPlainAttribute(const std::string& name, ConfigData& value);
    // Reads an attribute the general properties take (the recording's own "Korvante_*" ones) from
    // the file, which is still open, by its type; false when the root holds none or it cannot be
    // read. Takes the HDF5 lock.
    bool ReadGeneralAttribute(const std::string& name, ConfigData& value);
    // Puts the value of every plain attribute not read yet into the attribute map (a reader made
    // with names only that is then shown whole). The HDF5 lock is taken per attribute, the
    // property lock to store each.
    void ReadPlainValues();
    // The notes of the computation parameters of `level` (VisualizationData's kRangeProfile to
    // kTargetTracker) that the root holds in a form the level does not take as stored, each with
    // what a replay at that level takes instead (HdfParameterNotes), for a reader of values.
    // Takes the HDF5 lock.
    std::vector<ParameterNote> ParameterNotes(uint32_t level);
    void GetVersion(int& major, int& minor, int& patch) const;
    // 3 for "3...", 2 for "2...", 1 for anything else or no version attribute.
    int GetMajorVersion();
    bool IsCurrentVersion() const;
    // Appends the data kinds the file holds: raw data, then one per stored computed result.
    void GetAvailableData(std::vector<VisualizationData::DataType>& kinds);
    void SetMult(uint32_t mult) { m_mult = mult; }
    // The root objects described as camera streams that cannot be answered (their attributes
    // give no image, or their dataset or time table is refused), with why; cameraStreams lists
    // only the others. Filled before the reader is handed out.
    struct RefusedCamera {
        std::string name;
        Reason why;
    };
    const std::vector<RefusedCamera>& RefusedCameras() const { return m_refusedCameras; }
    uint64_t GetMeasurementStart() const { return m_measurementStart; }
    // Whether the root holds a version at all, and whether the first channel is a dataset of
    // rows (as of format 2) rather than a table: a reader refuses rows without a version.
    bool HoldsVersion() const { return m_versioned; }
    bool HoldsRowChannels() const { return m_rowChannels; }
    // A version of a format this program reads: "1.<m>.<p>", "2.<m>.<p>" or kCurrentVersion.
    static bool IsVersion(const std::string& text);

private:
    // Root objects and attributes of stored results: "Extension_<kind>...".
    static constexpr const char* kExtensionGroup = "Extension";
    static constexpr size_t kExtensionPrefixLength = 10;

    static herr_t ListCallback(hid_t group, const char* name, const H5L_info_t* info, void* names);
    static herr_t AttributeCallback(hid_t location, const char* name, const H5A_info_t* info,
                                    void* self);

    void ReadFile(Scope scope);
    // The root's links and attributes all decode (caller holds the HDF5 lock).
    bool RootDecodes();
    // Whether the format version is absent (the oldest format) or 1-byte text as the writers
    // write it; otherwise the file is refused saying what the version is (read as the oldest
    // format, its channels would not be found).
    bool VersionTaken();
    // Leaves what a failed open leaves.
    void Refuse();
    void ScanDataSet(const std::string& name);
    void ReadGeneralProperties();
    void ReadMeasurementStart();
    // Moves the streams that cannot be answered from cameraStreams to m_refusedCameras.
    void JudgeCameras();
    // Why a listed stream cannot be answered; empty where it can (caller holds the HDF5 lock).
    Reason CameraRefusal(const CameraStream& camera);
    // What the root's attribute of a name is to this reader (camera streams are listed first).
    enum class AttributeKind { kSkipped, kCamera, kExtension, kPlain };
    AttributeKind KindOf(const std::string& name) const;
    void ReadAttribute(const std::string& name);
    void AddCameraAttribute(const std::string& prefix, const std::string& name,
                            const ConfigData& value);
    void AddExtensionAttribute(const std::string& key, const std::string& name,
                               const ConfigData& value);

    bool m_version1Layout = true;  // channels and cameras are packet tables
    bool m_versioned = false;      // the root holds a version
    bool m_rowChannels = false;    // the first channel is a dataset of rows
    bool m_packetTableCameras = true;
    bool m_opened = false;
    bool m_held = false;
    bool m_readable = true;
    Reason m_refusal;
    FileIdentity m_fileRead;
    Scope m_scope = Scope::kValues;
    std::string m_path;
    HdfManager* m_manager;  // not owned
    hid_t m_file = 0;
    uint32_t m_mult = 1;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint64_t m_measurementStart = 0;
    int m_major = 1;
    int m_minor = 0;
    int m_patch = 0;
    // The plain root attributes' names, sorted; filled before the reader is handed out.
    std::vector<std::string> m_plainNames;
    std::vector<RefusedCamera> m_refusedCameras;
};
