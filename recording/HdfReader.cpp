#include "recording/HdfReader.h"

#include "computation/TargetTracker.h"
#include "core/Observer.h"
#include "public/Levels.h"
#include "public/VisualizationNotifier.h"
#include "recording/HdfManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char* const kExtensionPrefix = "Extension_";
const char* const kStillWritten = " is still being written.";

// Stored-result kinds by name: 1 range profile to 4 target tracker; 5 anything else.
// The viewers' kinds count the levels one lower.
uint32_t KindOf(const std::string& name) {
    for (uint32_t level = Levels::kFirstComputed; level <= Levels::kLastComputed; ++level) {
        if (name == Levels::DataSetName(level)) {
            return level - 1;
        }
    }
    return VisualizationData::kExtensionData;
}

const char* KindName(uint32_t type) {
    return Levels::IsComputed(type + 1) ? Levels::DataSetName(type + 1) : Levels::kExtensionName;
}

std::string WithoutTrailingOne(const std::string& name) {
    return !name.empty() && name.back() == '1' ? name.substr(0, name.size() - 1) : name;
}

// A two-dimensional integer dataset of `columns` columns; rows receives its first dimension.
bool IsIntegerTable(hid_t set, hid_t space, uint64_t columns, uint64_t& rows) {
    const hid_t type = H5Dget_type(set);
    if (type < 0) {
        return false;
    }
    const bool integer = H5Tget_class(type) == H5T_INTEGER;
    H5Tclose(type);
    hsize_t dims[2] = {0, 0};
    if (!integer || H5Sget_simple_extent_ndims(space) != 2 ||
        H5Sget_simple_extent_dims(space, dims, nullptr) != 2 || dims[1] != columns) {
        return false;
    }
    rows = dims[0];
    return true;
}

// Reads `rows` rows of `columns` values at row `first` of a two-dimensional dataset.
bool ReadRows(hid_t set, hid_t space, uint64_t first, uint64_t rows, uint64_t columns,
              int16_t* out) {
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, columns};
    if (H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) {
        return false;
    }
    const hid_t memory = H5Screate_simple(2, count, nullptr);
    if (memory < 0) {
        return false;
    }
    const bool read = H5Dread(set, H5T_NATIVE_INT16, memory, space, H5P_DEFAULT, out) >= 0;
    H5Sclose(memory);
    return read;
}

}  // namespace

HdfReader::HdfReader(Observer* observer, const std::string& fileName, uint32_t startPosition,
                     uint32_t type)
    : KorvantePublic::HdfReader(type),
      m_observer(observer),
      m_manager(&observer->GetHdfManager()),
      m_properties(false, std::string(), observer),
      m_dataType(type),
      m_position(startPosition) {
    // A replayed name stays inside the recording folder like a recorded one.
    const std::string base = m_manager->MakeFilePath(fileName);
    if (base.empty()) {
        m_error = HdfManager::kInvalidName;
        m_valid = false;
        return;
    }
    m_properties.SetPath(base);
    m_path = base + ".h5";
    if (!m_manager->ClaimRecordingToRead(m_path)) {
        m_error = "File " + m_path + kStillWritten;
        m_valid = false;
        return;
    }
    m_claimed = true;
    {
        HdfLock lock(*m_manager);
        m_file = m_manager->OpenToRead(m_path);
    }
    if (m_file < 0) {
        m_file = -1;
        m_error = "File " + m_path + " couldn't be opened.";
        m_valid = false;
        return;
    }
    m_properties.Attach(m_file);
    m_n = m_properties.GetN();
    m_nrChn = m_properties.GetNrChn();
}

HdfReader::~HdfReader() {
    {
        HdfLock lock(*m_manager);
        CloseAll();
    }
    if (m_claimed) {
        m_manager->ReleaseRecording(m_path, false);
    }
}

void HdfReader::CloseAll() {
    for (size_t c = 0; c < m_channelSets.size(); ++c) {
        if (m_channelSpaces[c] >= 0) {
            H5Sclose(m_channelSpaces[c]);
        }
        if (m_channelSets[c] >= 0) {
            H5Dclose(m_channelSets[c]);
        }
    }
    m_channelSets.clear();
    m_channelSpaces.clear();
    m_channelTables.clear();
    m_timeTable.Close();
    for (size_t s = 0; s < m_storedSets.size(); ++s) {
        if (m_storedSpaces[s] >= 0) {
            H5Sclose(m_storedSpaces[s]);
        }
        if (m_storedSets[s] >= 0) {
            H5Dclose(m_storedSets[s]);
        }
    }
    m_storedSets.clear();
    m_storedSpaces.clear();
    CloseCameras();
    if (m_file >= 0) {
        m_manager->CloseRead(m_file);
        m_file = -1;
    }
}

bool HdfReader::IsValid() {
    return m_valid;
}

std::string HdfReader::GetError() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return m_error;
}

void HdfReader::ClearError() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_error.clear();
    m_valid = true;
}

void HdfReader::SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_error = text;
}

uint64_t HdfReader::RawFrameBytes(uint32_t mult) const {
    const uint64_t bytes = static_cast<uint64_t>(m_n) * m_nrChn * 2 * mult;
    return bytes <= UINT32_MAX ? bytes : 0;
}

bool HdfReader::OpenChannels(bool allocate) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (!m_valid) {
        return false;
    }
    m_n = m_properties.GetN();
    m_nrChn = m_properties.GetNrChn();
    const int major = m_properties.GetMajorVersion();
    const int channelMode = major >= 2 ? 1 : 0;
    m_measurementStart = m_properties.GetMeasurementStart();
    // Sizes come from the file: N, NrChn and Mult must give a frame that fits 32 bits.
    const uint32_t mult = channelMode == 1 ? m_properties.GetMult() : 1;
    if (static_cast<int32_t>(m_n) < 1 || static_cast<int32_t>(m_nrChn) < 1 ||
        static_cast<int32_t>(mult) < 1 || RawFrameBytes(mult) == 0) {
        m_error = kInvalidFormat;
        return false;
    }
    m_channelMode = channelMode;
    m_cameraMode = major >= 3 ? 1 : 0;
    m_described = true;
    m_xRange = {1.0, static_cast<double>(m_n), m_n - 1};
    m_yRange = {-2048.0, 2047.9375, 131072};
    if (!allocate) {
        return true;
    }
    HdfLock hdf(*m_manager);
    // The channel datasets must hold rows of N samples before N sizes an allocation.
    if (!OpenChannelObjects()) {
        m_error = kOpeningChannels;
        return false;
    }
    try {
        m_channelScratch.resize(static_cast<size_t>(m_n) * 2);
    } catch (const std::bad_alloc&) {
        m_error = kAllocatingData;
        return false;
    }
    OpenTimestamps();
    m_channelsOpen = true;
    return true;
}

bool HdfReader::OpenChannelObjects() {
    // A second open starts from scratch.
    for (size_t c = 0; c < m_channelSets.size(); ++c) {
        H5Sclose(m_channelSpaces[c]);
        H5Dclose(m_channelSets[c]);
    }
    m_channelSets.clear();
    m_channelSpaces.clear();
    m_channelTables.clear();
    m_channelsOpen = false;
    if (m_properties.channelDatasets.empty()) {
        return false;
    }
    bool first = true;
    for (uint32_t c = 1; c <= m_nrChn; ++c) {
        const std::string name = "Chn" + std::to_string(c);
        uint64_t rows = 0;
        if (m_channelMode == 1) {
            if (H5Lexists(m_file, name.c_str(), H5P_DEFAULT) <= 0) {
                return false;
            }
            const hid_t set = H5Dopen2(m_file, name.c_str(), H5P_DEFAULT);
            if (set < 0) {
                return false;
            }
            const hid_t space = H5Dget_space(set);
            m_channelSets.push_back(set);
            m_channelSpaces.push_back(space);
            if (space < 0 || !IsIntegerTable(set, space, m_n, rows)) {
                return false;
            }
        } else {
            HdfPacketTable table;
            if (!table.Open(m_file, name, H5T_NATIVE_INT16, m_n)) {
                return false;
            }
            rows = table.GetCount();
            m_channelTables.push_back(std::move(table));
        }
        // Every channel holds the same rows, or a read would leave one channel short.
        if (first) {
            m_rowTotal = rows;
            first = false;
        } else if (rows != m_rowTotal) {
            return false;
        }
    }
    m_currentRow = m_position;
    return true;
}

void HdfReader::OpenTimestamps() {
    m_timeMult = GetMult();
    if (!m_timeTable.Open(m_file, kTimeTable, H5T_NATIVE_UINT64, 1)) {
        return;
    }
    m_timeTable.SetIndex(std::min<uint64_t>(m_position / m_timeMult, m_timeTable.GetCount()));
    // Rows beyond the last timestamped frame were never written: a writer that did not close
    // leaves its datasets at their grown size.
    const uint64_t stamped = m_timeTable.GetCount();
    if (stamped < m_rowTotal / m_timeMult + (m_rowTotal % m_timeMult != 0 ? 1 : 0)) {
        m_rowTotal = stamped * m_timeMult;
    }
}

uint32_t HdfReader::GetMult() {
    return m_channelMode == 1 ? m_properties.GetMult() : 1;
}

uint64_t HdfReader::GetFrameCount() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return m_channelsOpen ? m_rowTotal : 0;
}

uint64_t HdfReader::GetResultCount() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (m_storedOpen) {
        return m_storedTotal / m_resultDivisor;
    }
    if (m_rawResults) {
        return m_rowTotal / m_resultDivisor;
    }
    return 0;
}

void HdfReader::UseRawRowsForResults(uint64_t divisor) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_rawResults = true;
    m_resultDivisor = divisor > 0 ? divisor : 1;
}

void HdfReader::ScaleResultCount(uint64_t divisor) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (divisor > 0) {
        m_resultDivisor *= divisor;
    }
}

int HdfReader::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber,
                         uint64_t* firstRow) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (m_dataType == kRawData) {
        return ReadRawFrame(mult, out, size, firstRow);
    }
    if (m_dataType <= kExtensionData) {
        return ReadStoredFrame(reinterpret_cast<int16_t*>(out), size / 2, frameNumber, nullptr);
    }
    return -1;
}

int HdfReader::ReadRawFrame(uint32_t mult, uint8_t* out, uint32_t size, uint64_t* firstRow) {
    const uint64_t bytes = RawFrameBytes(mult);
    if (!m_channelsOpen || out == nullptr || bytes == 0 || bytes != size) {
        return -1;
    }
    const size_t chirpBytes = static_cast<size_t>(m_n) * 2;
    if (m_channelScratch.size() < chirpBytes * mult) {
        try {
            m_channelScratch.resize(chirpBytes * mult);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    if (firstRow != nullptr) {
        *firstRow = m_currentRow;
    }
    int result = 0;
    if (m_currentRow >= m_rowTotal) {
        std::memset(out, 0, size);
        result = -2;
    } else {
        // The last frame of a row total that is no multiple of Mult keeps zeros in its tail.
        const uint64_t rows = std::min<uint64_t>(mult, m_rowTotal - m_currentRow);
        const size_t filled = static_cast<size_t>(rows) * m_nrChn * chirpBytes;
        std::memset(out + filled, 0, size - filled);
        auto* scratch = reinterpret_cast<int16_t*>(m_channelScratch.data());
        HdfLock hdf(*m_manager);
        for (uint32_t c = 0; c < m_nrChn && result == 0; ++c) {
            // One row lands in place; several are interleaved by channel from the scratch.
            int16_t* target =
                rows == 1 ? reinterpret_cast<int16_t*>(out + c * chirpBytes) : scratch;
            const bool read = m_channelMode == 1
                                  ? ReadRows(m_channelSets[c], m_channelSpaces[c], m_currentRow,
                                             rows, m_n, target)
                                  : m_channelTables[c].ReadAt(m_currentRow, rows, target);
            if (!read) {
                result = -1;
                break;
            }
            for (uint64_t r = 0; rows > 1 && r < rows; ++r) {
                std::memcpy(out + (r * m_nrChn + c) * chirpBytes,
                            m_channelScratch.data() + r * chirpBytes, chirpBytes);
            }
        }
    }
    // A read advances also when it failed or hit the end, so reading on keeps failing.
    m_position += mult;
    m_currentRow += mult;
    return result;
}

int HdfReader::ReadExtensionFrame(int16_t* out, uint32_t samples, uint32_t* frameNumber,
                                  uint64_t* position, bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> guard(m_readerMutex);
        return ReadStoredFrame(out, samples, frameNumber, position);
    }
    return ReadStoredFrame(out, samples, frameNumber, position);
}

int HdfReader::ReadStoredFrame(int16_t* out, uint32_t samples, uint32_t* frameNumber,
                               uint64_t* position) {
    if (out == nullptr || samples != m_samples || m_channelMode != 1 || !m_storedOpen) {
        return -1;
    }
    int result = 0;
    {
        HdfLock hdf(*m_manager);
        if (m_datasetCount < 1) {
            result = 0;
        } else if (m_storedRow >= m_storedTotal) {
            result = -2;
        } else {
            for (uint32_t s = 0; s < m_datasetCount; ++s) {
                if (!ReadRows(m_storedSets[s], m_storedSpaces[s], m_storedRow, 1, m_columns,
                              m_storedScratch.data())) {
                    result = -1;
                    break;
                }
                std::memcpy(out + static_cast<size_t>(s) * m_columns, m_storedScratch.data(),
                            static_cast<size_t>(m_columns) * 2);
            }
        }
    }
    ++m_storedRow;
    ++m_position;
    if (frameNumber != nullptr) {
        *frameNumber = m_position;
    }
    if (position != nullptr) {
        *position = m_position;
    }
    return result;
}

bool HdfReader::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    switch (m_dataType) {
        case kRawData:
            return ReadRawFrame(mult, out, size, nullptr) == 0 && StepBack(static_cast<int>(mult));
        case kRangeProfile:
        case kRangeDoppler:
        case kDetectionList:
        case kExtensionData:
            return ReadStoredFrame(reinterpret_cast<int16_t*>(out), size / 2, nullptr, nullptr) ==
                       0 &&
                   StepBack(static_cast<int>(mult));
        default:
            return false;
    }
}

bool HdfReader::Reset() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_position = 0;
    if (m_dataType != kRawData) {
        if (m_channelMode == 1) {
            m_storedRow = 0;
        }
        return true;
    }
    return SetChannelRow(0);
}

bool HdfReader::SetChannelRow(uint64_t row) {
    if (m_channelMode != 0 && m_channelMode != 1) {
        return false;
    }
    m_currentRow = row;
    return true;
}

bool HdfReader::Next(int step) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (step < 0) {
        return false;
    }
    if (m_dataType != kRawData) {
        const uint32_t mult = m_properties.GetMult();
        if (mult == 0) {
            return false;
        }
        const uint64_t frames = static_cast<uint32_t>(step) / mult;
        if (m_storedRow + frames >= m_storedTotal) {
            return false;
        }
        m_position += static_cast<uint32_t>(frames);
        if (m_channelMode != 1) {
            return false;
        }
        m_storedRow = m_position;
        return true;
    }
    if (static_cast<uint64_t>(m_position) + static_cast<uint32_t>(step) >= m_rowTotal) {
        return false;
    }
    m_position += static_cast<uint32_t>(step);
    return SetChannelRow(m_position);
}

bool HdfReader::Back(int step, bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> guard(m_readerMutex);
        return StepBack(step);
    }
    return StepBack(step);
}

bool HdfReader::StepBack(int step) {
    if (step < 0) {
        return false;
    }
    int64_t back = step;
    if (m_dataType != kRawData) {
        const uint32_t mult = m_properties.GetMult();
        if (mult == 0) {
            return false;
        }
        back = static_cast<uint32_t>(step) / mult;
    }
    const int64_t position = static_cast<int64_t>(static_cast<int32_t>(m_position)) - back;
    if (position < 0) {
        return false;
    }
    m_position = static_cast<uint32_t>(position);
    if (m_dataType != kRawData) {
        if (m_channelMode != 1) {
            return false;
        }
        m_storedRow = m_position;
        return true;
    }
    return SetChannelRow(m_position);
}

int HdfReader::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                         uint32_t& frameBytes) {
    return GetFormat(n, nrChn, mult, entries, frameBytes, 0, nullptr);
}

int HdfReader::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                         uint32_t& frameBytes, uint32_t maxExtra, double* extra) {
    n = m_n;
    nrChn = m_nrChn;
    if (m_dataType == kRawData) {
        mult = GetMult();
        entries = m_properties.GetEntryCount();
        frameBytes = static_cast<uint32_t>(RawFrameBytes(mult));
    } else if (m_dataType == kRangeProfile) {
        mult = m_properties.GetMult();
        entries = static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(mult) * m_storedRecordRows, UINT32_MAX));
        frameBytes = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_samples, UINT32_MAX));
    } else if (m_dataType <= kTargetTracker) {
        mult = m_properties.GetMult();
        entries = m_storedRecordRows;
        frameBytes = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_samples, UINT32_MAX));
    }
    const uint32_t count = extra != nullptr ? std::min(m_extraCount, maxExtra) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        extra[i] = m_extra[i];
    }
    return static_cast<int>(count);
}

void HdfReader::GetXRange(double& min, double& max, uint32_t& count) {
    min = m_xRange.first;
    max = m_xRange.last;
    count = m_xRange.count;
}

void HdfReader::GetYRange(double& min, double& max, uint32_t& count) {
    min = m_yRange.first;
    max = m_yRange.last;
    count = m_yRange.count;
}

void HdfReader::SetXRange(double first, double last, uint32_t count) {
    m_xRange = {first, last, count};
}

void HdfReader::SetYRange(double first, double last, uint32_t count) {
    m_yRange = {first, last, count};
}

void HdfReader::SetResultInfo(const std::vector<float>& values) {
    m_resultInfo.assign(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

uint64_t HdfReader::ReadTimestamp() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    uint64_t value = 0;
    HdfLock hdf(*m_manager);
    if (!m_timeTable.IsOpen() || !m_timeTable.ReadNext(1, &value)) {
        return 0;
    }
    return value;
}

uint64_t HdfReader::ReadTimestampOfRow(uint64_t row) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    uint64_t value = 0;
    HdfLock hdf(*m_manager);
    if (!m_timeTable.IsOpen() || !m_timeTable.ReadAt(row / m_timeMult, 1, &value)) {
        return 0;
    }
    return value;
}

void HdfReader::Notify() {
    if (auto viewer = LockNotifier()) {
        viewer->Notify();
    }
}

void HdfReader::AddDefaults(std::map<std::string, ConfigData>& defaults) {
    m_properties.Lock();
    for (const auto& entry : defaults) {
        m_properties.attributes.emplace(entry.first, entry.second);
    }
    m_properties.Unlock();
}

bool HdfReader::GetConfig(const std::string& name, ConfigData& value) {
    m_properties.Lock();
    const auto found = m_properties.attributes.find(name);
    const bool present = found != m_properties.attributes.end();
    if (present) {
        value = found->second;
    }
    m_properties.Unlock();
    return present;
}

bool HdfReader::GetParameter(const std::string& name, ConfigData& value, bool needOpen) {
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        if (needOpen && !m_described) {
            return false;
        }
    }
    return GetConfig(name, value);
}

bool HdfReader::OpenExtension(const std::string& name, uint32_t startRow, uint32_t& samples) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (!m_valid) {
        return false;
    }
    if (m_properties.computedData.empty()) {
        m_storedOpen = false;
        return false;
    }
    VisualizationProperties::ComputedData record;
    record.split = 1;
    const std::string prefixed = kExtensionPrefix + name;
    for (const auto& candidate : m_properties.computedData) {
        const bool endsInOne = !candidate.name.empty() && candidate.name.back() == '1';
        if ((endsInOne && WithoutTrailingOne(candidate.name) == prefixed) ||
            (!endsInOne && (candidate.name == name || candidate.name == prefixed))) {
            record = candidate;
            break;
        }
    }
    samples = record.size;
    m_samples = record.size;
    m_datasetCount = record.split;
    const uint32_t kind = KindOf(name);
    if (kind == kExtensionData) {
        m_dataType = kExtensionData;
    } else {
        SetExtensionFormat(record, kind);
    }
    // Sizes come from the file's attributes: no split of 0, no columns of 0, no frame beyond
    // 32 bits.
    if (static_cast<int32_t>(m_samples) < 1) {
        m_storedOpen = false;
        m_error = kOpeningExtension;
        return false;
    }
    if (static_cast<int32_t>(m_datasetCount) < 1 || m_samples / m_datasetCount < 1) {
        m_storedOpen = false;
        m_error = kOpeningExtension;
        return false;
    }
    m_columns = m_samples / m_datasetCount;
    // The datasets must hold rows of exactly these columns before a row's scratch is taken:
    // the size attribute alone is not trusted with an allocation.
    if (!OpenExtensionDatasets(record, startRow)) {
        m_storedOpen = false;
        m_error = kOpeningExtension;
        return false;
    }
    try {
        m_storedScratch.assign(m_columns, 0);
    } catch (const std::bad_alloc&) {
        m_storedOpen = false;
        m_error = kAllocatingMemory;
        return false;
    }
    m_storedOpen = true;
    return true;
}

bool HdfReader::OpenExtensionDatasets(const VisualizationProperties::ComputedData& record,
                                      uint32_t startRow) {
    HdfLock hdf(*m_manager);
    for (size_t s = 0; s < m_storedSets.size(); ++s) {
        H5Sclose(m_storedSpaces[s]);
        H5Dclose(m_storedSets[s]);
    }
    m_storedSets.clear();
    m_storedSpaces.clear();
    m_storedTotal = record.frameCount;
    // Version 1 recordings hold no stored results.
    if (m_channelMode != 1) {
        return false;
    }
    // The position counts result frames from here on, in step with the stored row.
    m_storedRow = startRow;
    m_position = startRow;
    bool split = false;
    for (uint32_t s = 0; s < m_datasetCount; ++s) {
        std::string name = kExtensionPrefix + record.name;
        if (split) {
            name += std::to_string(s + 1);
        }
        hid_t set = H5Lexists(m_file, name.c_str(), H5P_DEFAULT) > 0
                        ? H5Dopen2(m_file, name.c_str(), H5P_DEFAULT)
                        : -1;
        if (set < 0 && s == 0 && !split) {
            split = true;
            name += std::to_string(s + 1);
            set = H5Lexists(m_file, name.c_str(), H5P_DEFAULT) > 0
                      ? H5Dopen2(m_file, name.c_str(), H5P_DEFAULT)
                      : -1;
        }
        if (set < 0) {
            return false;
        }
        const hid_t space = H5Dget_space(set);
        m_storedSets.push_back(set);
        m_storedSpaces.push_back(space);
        uint64_t rows = 0;
        // Each dataset holds rows of exactly the columns one frame takes from it, and no fewer
        // rows than the result counts.
        if (space < 0 || !IsIntegerTable(set, space, m_columns, rows) || rows < m_storedTotal) {
            return false;
        }
    }
    return true;
}

bool HdfReader::SetExtensionFormat(const VisualizationProperties::ComputedData& record,
                                   uint32_t kind) {
    m_dataType = kind;
    ConfigurationBase& c = m_computation;
    const uint32_t mult = m_properties.GetMult();
    if (!c.ParseRangeProfileConfig(*this, static_cast<int32_t>(m_n), static_cast<int32_t>(m_nrChn),
                                   static_cast<int32_t>(mult)) ||
        (kind >= kRangeDoppler && !c.ParseRangeDopplerConfig(*this)) ||
        (kind >= kDetectionList && !c.ParseDetectionListConfig(*this)) ||
        (kind >= kTargetTracker && !c.ParseTargetTrackerConfig(*this))) {
        return false;
    }
    const RangeProfileConfig& rp = c.GetRangeProfileConfig();
    const RangeDopplerConfig& rd = c.GetRangeDopplerConfig();
    double first = 0.0;
    double last = 0.0;
    uint32_t count = 0;
    if (kind == kRangeProfile) {
        c.GetRangeAxis(first, last, count);
        SetXRange(first, last, count);
        SetResultInfo({static_cast<float>(count), static_cast<float>(first),
                       static_cast<float>(last), static_cast<float>(rp.Mult),
                       rp.sortOutput ? 1.0f : 0.0f});
        m_properties.SetMult(static_cast<uint32_t>(rp.Mult));
    } else {
        SetXRange(rd.velFirst, rd.velLast, static_cast<uint32_t>(rd.velCount));
        SetYRange(rd.rangeFirst, rd.rangeLast, static_cast<uint32_t>(rd.rangeCount));
        if (kind == kRangeDoppler) {
            SetResultInfo({static_cast<float>(rd.rangeCount), static_cast<float>(rd.rangeFirst),
                           static_cast<float>(rd.rangeLast), static_cast<float>(rd.velCount),
                           static_cast<float>(rd.velFirst), static_cast<float>(rd.velLast)});
        } else if (kind == kDetectionList) {
            SetResultInfo({static_cast<float>(c.GetDetectionListConfig().NumDetections)});
        } else {
            const TargetTrackerConfig& tt = c.GetTargetTrackerConfig();
            SetResultInfo({static_cast<float>(tt.numTargets),
                           static_cast<float>(TargetTracker::GetClusterSize(m_nrChn, false)),
                           static_cast<float>(tt.numTracks), static_cast<float>(tt.histLen)});
            m_extra[0] = tt.numTracks;
            m_extra[1] = tt.numTargets;
            m_extraCount = 2;
            for (int32_t area = 0; area < tt.numAreas && tt.areas != nullptr &&
                                   5 + 4 * area < static_cast<int32_t>(kExtraCapacity);
                 ++area) {
                for (int v = 0; v < 4; ++v) {
                    m_extra[m_extraCount++] = tt.areas[area * 6 + v];
                }
            }
        }
        m_properties.SetMult(1);
    }
    m_storedFrameBytes = record.size * 2;
    m_storedRecordRows = record.frameCount;
    return true;
}

bool HdfReader::GetExtensionParams(ConfigData& value) {
    if (m_dataType == kRawData) {
        return false;
    }
    const std::string kind = KindName(m_dataType);
    for (const auto& record : m_properties.computedData) {
        const std::string name = WithoutTrailingOne(record.name);
        if (name == kind || name == kExtensionPrefix + kind) {
            const size_t count = std::min<size_t>(
                record.parameters.size(), static_cast<size_t>(std::max(record.parameterCount, 0)));
            value = ConfigData::DoubleArray(
                std::vector<double>(record.parameters.begin(), record.parameters.begin() + count));
            return true;
        }
    }
    return false;
}
