#pragma once
// Reader of one recording (format versions 1, 2 and 3): the raw channel data frame by frame
// (whole frames of Mult chirps), the frame timestamps, the stored computed results
// ("Extension_<name>" datasets), the camera streams with their timestamps and the recording's
// parameters. It is a frame source a viewer can step through, the reader a replay drives, and
// the ConfigReader from which computation settings take the parameters stored in the recording.
//
// Everything read from the file is checked before it sizes a read: ranks, element types,
// dimensions against N, Mult and the stored sizes, and byte counts in 64 bits; a damaged or
// foreign file gives an error, never a read past a buffer. Sizes are trusted only where the
// datasets store what they describe (a frame's chunks are in the file). Every dataset is opened
// through HdfDataSet as the kind its writer writes, and the chunks of every read are checked
// first: data outside the recording refuses the whole file (as if it did not open), data behind
// a filter this build lacks gives an error that names the filter, a dataset whose header says
// what its writer never writes gives "File <path> couldn't be opened.". A recording that
// this process is still writing is refused (its datasets hold grown sizes with unwritten rows),
// and raw rows beyond the last timestamped frame are not delivered.
//
// Camera geometry comes from the file's attributes: an image's bytes are computed in 64 bits and
// must fit one read; a stream whose dataset does not match its attributes is not opened.
//
// Threading: m_readerMutex guards the position and the channel, stored-result and camera read
// state; frame reads, camera reads, Reset and the stepping take it. Lock order: m_readerMutex, then
// the HDF5 lock; the HDF5 lock is never held while m_readerMutex is taken. The property set is
// filled before the reader is handed out; parameter lookups take its property lock. m_cameraMutex
// guards only the cameras-disabled flag.
#include "computation/ConfigurationBase.h"
#include "public/ConfigReader.h"
#include "public/HdfReader.h"
#include "recording/HdfManager.h"
#include "recording/HdfPacketTable.h"
#include "recording/HdfPropertyReader.h"

#include <hdf5.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class HdfReader : public KorvantePublic::HdfReader, public ConfigReader {
public:
    static constexpr const char* kAllocatingData = "Allocating Data failed.";
    static constexpr const char* kOpeningChannels = "Opening Channels failed.";
    static constexpr const char* kAllocatingMemory = "Allocating memory failed.";
    static constexpr const char* kOpeningExtension = "Opening extension datasets failed.";
    static constexpr const char* kInvalidFormat = "Invalid recording format.";
    static constexpr const char* kTimeTable = "ChnTime";
    static constexpr uint32_t kExtraCapacity = 30;
    // Camera frame index meaning "the next one".
    static constexpr uint32_t kNextCameraFrame = 0xFFFFFFFF;

    // type: 0 raw data, 1 range profile, 2 range-Doppler, 3 detection list, 4 target tracker.
    HdfReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
              uint32_t type);
    // The file at a path of its own rather than a recording of the folder (the checker's).
    struct FilePath {
        std::string path;
    };
    HdfReader(HdfManager& manager, const FilePath& file, uint32_t type);
    ~HdfReader() override;
    // The verdict every reader's open gives the file at a path (the checker's, each replay's at
    // any level), for who shows a recording without reading its frames. A recording this
    // process writes or edits is not judged until it is done (`held`): its datasets hold rows
    // not yet written.
    struct Verdict {
        bool refused = false;
        bool held = false;
        // Refused: what a client is told ("File <path> couldn't be opened: " and why), and why.
        std::string error;
        Reason why;
    };
    static Verdict Judge(HdfManager& manager, const std::string& path);
    // Whose reader this is (a client's replay, a plot window), told once it is made: an edit
    // refused for the recording names its holder. Not while other threads use the reader.
    void SetHolder(HdfManager::Holder holder);

    // Frame source.
    uint32_t GetType() const override { return m_dataType.load(); }
    // 0, -1 error, -2 end. Raw data: mult chirps; stored results: one frame of size / 2 values.
    int ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber = nullptr,
                  uint64_t* firstRow = nullptr) override;
    // The next frame, the position left where it was.
    bool GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) override;
    bool Reset() override;
    bool Next(int step) override;
    bool Back(int step, bool lock) override;
    // extra receives the entry count.
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                  uint32_t& frameBytes) override;
    // The same with up to maxExtra extra values; returns how many were written.
    int GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                  uint32_t& frameBytes, uint32_t maxExtra, double* extra) override;
    void GetXRange(double& min, double& max, uint32_t& count) override;
    void GetYRange(double& min, double& max, uint32_t& count) override;
    // The camera streams of the recording; must be asked before any other camera operation.
    int GetCameraCount() override;
    // Size is the bytes of one image.
    CameraInfo GetCameraInfo(int index) override;
    double GetCameraRate(int index) override;
    // Image frameIndex (kNextCameraFrame: the next one) of stream index: 0, -1 error or the
    // frame just read without repeat, -2 every frame was read, -3 no such stream.
    int ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex = 0,
                        bool repeat = false) override;
    // As ReadCameraFrame, the stream left where it was.
    int PeekCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex,
                        bool repeat) override;
    VisualizationProperties* GetProperties() override { return &m_properties; }
    // Stored range profiles: in the order RP_SortOutput of the recording names.
    bool RowsSortedByChannel() override { return m_rowsSortedByChannel; }

    // Recording reader.
    bool OpenChannels(bool allocate) override;
    bool OpenExtension(const std::string& name, uint32_t startRow, uint32_t& samples) override;
    int OpenCamera(int index) override;
    std::string GetFileName() override { return m_path; }
    bool IsValid() override;
    Reason GetConfigError() override { return Reason{}; }
    void Notify() override;
    // Any thread: a reader that computes its frames gives up the one it is computing and fails
    // every later read, so the replay driving it can stop at once. Nothing for a plain reader.
    virtual void StopComputing() {}

    // Parameters stored in the recording. A reader of a recording by name holds only the
    // attributes it interprets; GetConfig reads any other from the file when it is asked for.
    void AddDefaults(std::map<std::string, ConfigData>& defaults) override;
    bool GetConfig(const std::string& name, ConfigData& value) override;
    // Puts every root attribute's value into the property set, for who shows or copies them all
    // (a plot window's properties, the conversion).
    void ReadAttributeValues();
    // Once the levels are set up: a line for the Server Log per computation parameter of this
    // reader's levels that the recording holds in a form they do not take as stored
    // (HdfParameterNotes).
    std::vector<std::string> ParameterNotes();
    // A line for the Server Log per camera stream the recording describes that cannot be
    // answered, saying why (the streams counted are the others).
    std::vector<std::string> CameraNotes() const;
    // Those streams themselves, with why.
    const std::vector<HdfPropertyReader::RefusedCamera>& RefusedCameras() const {
        return m_properties.RefusedCameras();
    }

    std::string GetError();
    // Why the recording was refused where a reason is known, as ServerReasonText::NotOpened says it
    // (after "File <path> couldn't be opened: ", or whole for a recording this process writes or
    // edits), as GetError does, the window in its own language; none otherwise.
    Reason GetRefusal() override;
    // Whether the channels were refused for N, NrChn and Mult that give no frame this program
    // reads.
    bool NoFrame();
    // Empties the error and makes the reader valid again (nothing is opened).
    void ClearError();
    uint32_t GetN() const { return m_n; }
    uint32_t GetNrChn() const { return m_nrChn; }
    // The recording's Mult with channel datasets, else 1.
    uint32_t GetMult();
    // Raw rows (chirps) once the channels are open, else 0.
    uint64_t GetFrameCount();
    // Stored result frames (scaled by the recomputing readers), else 0.
    uint64_t GetResultCount();
    uint64_t GetMeasurementStart() const { return m_measurementStart; }
    std::string GetResultInfo() { return m_resultInfo; }
    void DisableCameras();
    bool GetCameraFormat(int index, uint32_t& cols, uint32_t& rows, uint32_t& channels,
                         uint32_t& type, uint32_t& rate, uint32_t& frameCount, char* name,
                         uint32_t nameSize);
    // The next stored frame timestamp in read order; 0 when there is none.
    uint64_t ReadTimestamp();
    // The timestamp of the frame that holds raw row `row`; 0 when there is none.
    uint64_t ReadTimestampOfRow(uint64_t row);
    uint64_t ReadCameraTimestamp(int index);
    // One stored result frame of `samples` values; 0, -1 error, -2 end.
    int ReadExtensionFrame(int16_t* out, uint32_t samples, uint32_t* frameNumber,
                           uint64_t* position, bool lock);
    // The stored "_Param" values of the reader's result kind as an array of doubles.
    bool GetExtensionParams(ConfigData& value);
    // As GetConfig, and also the recording's own attributes ("Korvante_N", ...) that the general
    // properties take; with needOpen false until the channels were described.
    bool GetParameter(const std::string& name, ConfigData& value, bool needOpen);

protected:
    // Makes GetResultCount answer raw rows / divisor (the results a recomputing reader makes).
    void UseRawRowsForResults(uint64_t divisor);
    // Divides the result count further (several stored frames make one result).
    void ScaleResultCount(uint64_t divisor);
    void SetError(const std::string& text);
    void SetValid(bool valid) { m_valid = valid; }
    void SetResultInfo(const std::vector<float>& values);
    void SetXRange(double first, double last, uint32_t count);
    void SetYRange(double first, double last, uint32_t count);

private:
    struct Range {
        double first = 0.0;
        double last = 0.0;
        uint32_t count = 0;
    };
    // The datasets of one stored result, their file dataspaces and chunks.
    struct StoredSets {
        std::vector<hid_t> sets;
        std::vector<hid_t> spaces;
        std::vector<HdfDataSet::Chunks> chunks;
        void Close();  // caller holds the HDF5 lock
    };

    // The file at a path of its own, its attributes read as `scope` says.
    HdfReader(HdfManager& manager, const FilePath& file, uint32_t type,
              HdfPropertyReader::Scope scope);
    // Claims and opens the file at path (the constructors' common part).
    void Open(const std::string& path, HdfPropertyReader::Scope scope);
    // The properties list a first channel dataset.
    bool HasChannels() const;
    // What a dataset holds the samples of: its element's role in a reason.
    enum class Role : uint8_t { kChannel, kResult, kTimestamps };
    // The error of a dataset of `role` refused by HdfDataSet (refusal, filter, why and element as
    // HdfDataSet::Opened says them) where it should hold rows of `columns` values: naming it and
    // what a recording holds there.
    std::string DatasetRefusal(const std::string& name, Role role, uint64_t columns,
                               HdfDataSet::Refusal refusal, int filter, const Reason& why,
                               const ReasonArgument& element);
    // "File <path> couldn't be opened: " and why, kept as the reader's refusal.
    std::string Refused(const Reason& why);
    // Caller holds the HDF5 lock; refusal receives a reason that names more than a failure.
    bool OpenChannelObjects(std::string& refusal);
    void CloseChannelObjects();  // caller holds the HDF5 lock
    // A recording without a time table has no timestamps; one whose time table is refused is
    // not read (false, refusal saying why, naming it): no frame's timestamp reads as 0. Caller
    // holds the HDF5 lock.
    bool OpenTimestamps(std::string& refusal);
    int ReadRawFrame(uint32_t mult, uint8_t* out, uint32_t size, uint64_t* firstRow);
    int ReadStoredFrame(int16_t* out, uint32_t samples, uint32_t* frameNumber,
                        uint64_t* position);  // caller holds m_readerMutex
    bool StepBack(int step);                  // caller holds m_readerMutex as needed
    bool SetChannelRow(uint64_t row);         // caller holds m_readerMutex
    bool SetExtensionFormat(const VisualizationProperties::ComputedData& record, uint32_t kind);
    // Caller holds m_readerMutex; refusal as for OpenChannelObjects.
    bool OpenExtensionDatasets(const VisualizationProperties::ComputedData& record,
                               uint32_t startRow, std::string& refusal);
    // Opens into `stored` the `count` datasets of `columns` values a row of a stored result
    // ("Extension_<name>", else split "Extension_<name>1" ...): each holds the rows the result
    // counts, the first of them stored. Caller holds the HDF5 lock; refusal as for
    // OpenChannelObjects.
    bool OpenStoredSets(const VisualizationProperties::ComputedData& record, uint32_t count,
                        uint32_t columns, StoredSets& stored, std::string& refusal);
    // At the open: the channels with their time table, and every stored result, as any reader
    // of the recording opens them; false with the error set where one of them is refused.
    bool DatasetsTaken();
    // The version where the channels are rows (one this program reads), and the geometry: N,
    // NrChn and, where it is given, Mult each an array of one int32 of at least 1, a frame within
    // 32 bits of bytes.
    bool FormTaken(std::string& refusal);
    bool ChannelsTaken(std::string& refusal);
    bool ResultsTaken(std::string& refusal);
    void CloseAll();  // caller holds the HDF5 lock
    int ReadCameraLocked(int index, uint8_t* out, uint32_t size, uint32_t frameIndex,
                         bool repeat);  // caller holds m_readerMutex
    void CloseCameras();                // caller holds the HDF5 lock

    HdfManager* m_manager;  // not owned
    HdfPropertyReader m_properties;
    std::string m_path;
    std::string m_error;     // guarded by m_readerMutex
    Reason m_refusal;        // guarded by m_readerMutex
    bool m_noFrame = false;  // guarded by m_readerMutex
    ConfigurationBase m_computation;
    std::array<double, kExtraCapacity> m_extra{};
    uint32_t m_extraCount = 0;
    hid_t m_file = -1;
    uint32_t m_n = 0;
    uint32_t m_nrChn = 0;
    uint64_t m_rowTotal = 0;
    uint64_t m_measurementStart = 0;
    std::atomic<bool> m_valid{true};
    bool m_described = false;
    bool m_claimed = false;
    bool m_held = false;  // not claimed: this process writes or edits the recording
    HdfManager::Holder m_holder = HdfManager::Holder::kUnnamed;  // of the claim
    std::atomic<uint32_t> m_dataType;
    std::atomic<bool> m_rowsSortedByChannel{false};
    uint32_t m_position = 0;
    std::vector<uint8_t> m_channelScratch;

    // Stored results.
    std::vector<int16_t> m_storedScratch;
    uint32_t m_columns = 0;
    uint32_t m_samples = 0;
    uint32_t m_datasetCount = 0;
    bool m_storedOpen = false;
    StoredSets m_stored;
    uint64_t m_storedRow = 0;
    uint64_t m_storedTotal = 0;
    uint32_t m_storedFrameBytes = 0;
    uint32_t m_storedRecordRows = 0;
    uint64_t m_resultDivisor = 1;  // result frames per stored (or raw) row, inverted
    bool m_rawResults = false;

    std::mutex m_readerMutex;
    int m_channelMode = -1;  // 0 packet tables, 1 datasets
    int m_cameraMode = -1;   // 0 packet tables, 1 datasets
    bool m_channelsOpen = false;
    std::vector<hid_t> m_channelSets;                 // mode 1
    std::vector<hid_t> m_channelSpaces;               // mode 1
    std::vector<HdfDataSet::Chunks> m_channelChunks;  // mode 1
    std::vector<HdfPacketTable> m_channelTables;      // mode 0
    uint64_t m_currentRow = 0;
    HdfPacketTable m_timeTable;
    uint32_t m_timeMult = 1;

    // One camera stream as it is read: its record, its image size and where the next read is.
    struct CameraRead {
        VisualizationProperties::CameraStream record;
        uint32_t imageBytes = 0;  // 0: the stream cannot be read
        uint32_t readCount = 0;   // images read since the stream was opened
        bool open = false;
        hid_t set = -1;  // camera mode 1: the dataset and its file dataspace
        hid_t space = -1;
        HdfDataSet::Chunks chunks;
        uint64_t totalRows = 0;  // rows of the dataset that hold images
        uint64_t offset = 0;     // first row of the next image
        HdfPacketTable table;    // camera mode 0: one packet per image
        HdfPacketTable times;    // "<name>Time_ms"
    };
    void CloseCamera(CameraRead& camera);  // caller holds the HDF5 lock

    std::vector<CameraRead> m_cameras;  // guarded by m_readerMutex; filled by GetCameraCount
    bool m_camerasCounted = false;      // guarded by m_readerMutex

    std::mutex m_cameraMutex;
    bool m_camerasDisabled = false;  // guarded by m_cameraMutex

    std::string m_resultInfo;
    Range m_xRange;
    Range m_yRange;
    // What the levels took in place of parameters the file holds; under the property lock.
    ParameterMap m_takenInstead;
};
