#include "recording/HdfReader.h"

#include "public/VisualizationNotifier.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfParameterNotes.h"
#include "recording/HdfRows.h"
#include "recording/RefusalText.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char* const kStillWritten = " is still being written.";
const char* const kBeingEdited = " is being edited.";

}  // namespace

HdfReader::HdfReader(HdfManager& manager, const std::string& fileName, uint32_t startPosition,
                     uint32_t type)
    : KorvantePublic::HdfReader(type),
      m_manager(&manager),
      m_properties(false, std::string(), manager),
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
    // A replay or a viewer reads the attributes it uses when it uses them.
    Open(base + ".h5", HdfPropertyReader::Scope::kNames);
}

HdfReader::HdfReader(HdfManager& manager, const FilePath& file, uint32_t type)
    : KorvantePublic::HdfReader(type),
      m_manager(&manager),
      m_properties(false, std::string(), manager),
      m_dataType(type) {
    // The checker reads every value, as any reader of the file may later.
    Open(file.path, HdfPropertyReader::Scope::kValues);
}

void HdfReader::Open(const std::string& path, HdfPropertyReader::Scope scope) {
    m_path = path;
    bool edited = false;
    if (!m_manager->ClaimRecordingToRead(m_path, HdfManager::Holder::kUnnamed, &edited)) {
        m_error = "File " + m_path + (edited ? kBeingEdited : kStillWritten);
        m_valid = false;
        return;
    }
    m_claimed = true;
    RecordingRefusal refusal;
    m_file = m_manager->OpenToRead(m_path, &refusal);
    if (m_file < 0) {
        m_file = -1;
        m_error = RefusalText::CouldNotOpen(m_path, refusal);
        m_valid = false;
        return;
    }
    m_properties.Attach(m_file, scope);
    if (!m_properties.IsReadable()) {
        {
            HdfLock lock(*m_manager);
            m_manager->CloseRead(m_file);
        }
        m_file = -1;
        const RecordingRefusal& why = m_properties.GetOpenRefusal();
        m_error = RefusalText::CouldNotOpen(
            m_path, why.kind != RecordingRefusal::Kind::kNone
                        ? why
                        : RecordingRefusal{RecordingRefusal::Kind::kUnreadable});
        m_valid = false;
        return;
    }
    m_n = m_properties.GetN();
    m_nrChn = m_properties.GetNrChn();
}

HdfReader::~HdfReader() {
    {
        HdfLock lock(*m_manager);
        CloseAll();
    }
    if (m_claimed) {
        m_manager->ReleaseRecording(m_path, false, m_holder);
    }
}

void HdfReader::SetHolder(HdfManager::Holder holder) {
    if (m_claimed) {
        m_manager->PassClaim(m_path, m_holder, holder);
    }
    m_holder = holder;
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
    m_channelChunks.clear();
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
    m_storedChunks.clear();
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
    if (!allocate && HasChannels() && !m_channelsOpen) {
        // Without frames read, N, NrChn and Mult still size computations and viewers' buffers:
        // a recording that has channels must bear them out (open channels already did).
        HdfLock hdf(*m_manager);
        std::string refusal;
        const bool described = OpenChannelObjects(refusal);
        CloseChannelObjects();
        if (!described) {
            m_error = refusal.empty() ? kOpeningChannels : refusal;
            return false;
        }
    }
    m_described = true;
    m_xRange = {1.0, static_cast<double>(m_n), m_n - 1};
    m_yRange = {-2048.0, 2047.9375, 131072};
    if (!allocate) {
        return true;
    }
    HdfLock hdf(*m_manager);
    // The channel datasets must hold rows of N samples before N sizes an allocation.
    std::string refusal;
    if (!OpenChannelObjects(refusal)) {
        m_error = refusal.empty() ? kOpeningChannels : refusal;
        return false;
    }
    try {
        m_channelScratch.resize(static_cast<size_t>(m_n) * 2);
    } catch (const std::bad_alloc&) {
        m_error = kAllocatingData;
        return false;
    }
    if (!OpenTimestamps(refusal)) {
        CloseChannelObjects();
        m_error = refusal;
        return false;
    }
    m_channelsOpen = true;
    return true;
}

std::string HdfReader::RefusalText(HdfDataSet::Refusal refusal, int filter,
                                   const std::string& why) const {
    switch (refusal) {
        case HdfDataSet::Refusal::kFilter:
            return HdfDataSet::FilterText(m_path, filter);
        case HdfDataSet::Refusal::kDamaged:
            return HdfDataSet::DamagedText(m_path, why);
        case HdfDataSet::Refusal::kForeign:
            // Of the kind, but not in its chunks: said, as a damaged one is.
            return why.empty() ? std::string() : HdfDataSet::DamagedText(m_path, why);
        default:
            return std::string();
    }
}

bool HdfReader::HasChannels() const {
    for (const VisualizationProperties::ChannelDataset& channel : m_properties.channelDatasets) {
        if (channel.name == "Chn1") {
            return true;
        }
    }
    return false;
}

void HdfReader::CloseChannelObjects() {
    for (size_t c = 0; c < m_channelSets.size(); ++c) {
        if (m_channelSpaces[c] >= 0) {
            H5Sclose(m_channelSpaces[c]);
        }
        H5Dclose(m_channelSets[c]);
    }
    m_channelSets.clear();
    m_channelSpaces.clear();
    m_channelChunks.clear();
    m_channelTables.clear();
    m_channelsOpen = false;
    m_rowTotal = 0;
}

bool HdfReader::OpenChannelObjects(std::string& refusal) {
    // A second open starts from scratch.
    CloseChannelObjects();
    if (m_properties.channelDatasets.empty()) {
        return false;
    }
    bool first = true;
    // The rows of one frame must be stored: N and Mult size what is allocated and computed.
    const uint32_t frameRows = GetMult();
    for (uint32_t c = 1; c <= m_nrChn; ++c) {
        const std::string name = "Chn" + std::to_string(c);
        uint64_t rows = 0;
        if (m_channelMode == 1) {
            HdfDataSet::Opened opened =
                HdfDataSet::Open(m_file, name, HdfDataSet::Rows(H5T_NATIVE_INT16, m_n, frameRows));
            refusal = RefusalText(opened.refusal, opened.filter, opened.why);
            if (opened.set < 0) {
                return false;
            }
            const hid_t set = opened.set;
            const hid_t space = H5Dget_space(set);
            m_channelSets.push_back(set);
            m_channelSpaces.push_back(space);
            m_channelChunks.push_back(opened.chunks);
            rows = opened.chunks.total;
            if (space < 0 || !HdfDataSet::Intact(set, m_channelChunks.back(), 0, frameRows)) {
                return false;
            }
        } else {
            HdfPacketTable table;
            HdfDataSet::Refusal why = HdfDataSet::Refusal::kNone;
            int filter = -1;
            std::string damage;
            if (!table.Open(m_file, name, H5T_NATIVE_INT16, m_n, &why, &filter, &damage)) {
                refusal = RefusalText(why, filter, damage);
                return false;
            }
            rows = table.GetCount();
            m_channelTables.push_back(std::move(table));
        }
        // Every channel holds the same rows, or a read would leave one channel short; a frame
        // of Mult chirps is no larger than the rows.
        if (first) {
            m_rowTotal = rows;
            first = false;
            if (rows > 0 && frameRows > rows) {
                return false;
            }
        } else if (rows != m_rowTotal) {
            return false;
        }
    }
    m_currentRow = m_position;
    return true;
}

bool HdfReader::OpenTimestamps(std::string& refusal) {
    m_timeMult = GetMult();
    HdfDataSet::Refusal why = HdfDataSet::Refusal::kNone;
    int filter = -1;
    std::string damage;
    if (!m_timeTable.Open(m_file, kTimeTable, H5T_NATIVE_UINT64, 1, &why, &filter, &damage)) {
        if (why == HdfDataSet::Refusal::kAbsent &&
            H5Lexists(m_file, kTimeTable, H5P_DEFAULT) <= 0) {
            return true;
        }
        refusal = RefusalText(why, filter, damage);
        if (refusal.empty()) {
            refusal = HdfDataSet::DamagedText(m_path, std::string("its dataset ") + kTimeTable +
                                                          " is not a table of timestamps.");
        }
        return false;
    }
    m_timeTable.SetIndex(std::min<uint64_t>(m_position / m_timeMult, m_timeTable.GetCount()));
    // Rows beyond the last timestamped frame were never written: a writer that did not close
    // leaves its datasets at their grown size.
    const uint64_t stamped = m_timeTable.GetCount();
    if (stamped < m_rowTotal / m_timeMult + (m_rowTotal % m_timeMult != 0 ? 1 : 0)) {
        m_rowTotal = stamped * m_timeMult;
    }
    return true;
}

uint32_t HdfReader::GetMult() {
    return m_channelMode == 1 ? m_properties.GetMult() : 1;
}

uint64_t HdfReader::GetFrameCount() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return m_channelsOpen ? m_rowTotal : 0;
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
            const bool read =
                m_channelMode == 1
                    ? HdfRows::ReadRows(m_channelSets[c], m_channelSpaces[c], m_channelChunks[c],
                                        m_currentRow, rows, m_n, target)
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
        // A value the file holds, read or not, stays the recording's; what was taken in its
        // place is said to the replay's user.
        if (!m_properties.HasPlainAttribute(entry.first)) {
            m_properties.attributes.emplace(entry.first, entry.second);
        } else {
            m_takenInstead[entry.first] = entry.second;
        }
    }
    m_properties.Unlock();
}

std::vector<std::string> HdfReader::ParameterNotes() {
    if (m_file < 0) {
        return {};
    }
    m_properties.Lock();
    const ParameterMap taken = m_takenInstead;
    m_properties.Unlock();
    HdfLock lock(*m_manager);
    return HdfParameterNotes::Of(m_file, m_path, GetType(), taken);
}

std::vector<std::string> HdfReader::CameraNotes() const {
    std::vector<std::string> lines;
    for (const HdfPropertyReader::RefusedCamera& camera : m_properties.RefusedCameras()) {
        lines.push_back(m_path + ": the camera stream " + RefusalText::Name(camera.name) +
                        " is left out: " + camera.why);
    }
    return lines;
}

bool HdfReader::GetConfig(const std::string& name, ConfigData& value) {
    m_properties.Lock();
    const auto found = m_properties.attributes.find(name);
    const bool present = found != m_properties.attributes.end();
    if (present) {
        value = found->second;
    }
    m_properties.Unlock();
    // Not kept: a replay holds only the values it uses while it uses them.
    return present || m_properties.ReadPlainAttribute(name, value);
}

void HdfReader::ReadAttributeValues() {
    m_properties.ReadPlainValues();
}

bool HdfReader::GetParameter(const std::string& name, ConfigData& value, bool needOpen) {
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        if (needOpen && !m_described) {
            return false;
        }
    }
    return GetConfig(name, value) || m_properties.ReadGeneralAttribute(name, value);
}
