// The raw channels of a recording as HdfReader reads them: the channel datasets (rows of N
// samples, or the oldest format's tables) with the time table beside them, described before any
// frame is read, and the frames of Mult chirps with their timestamps.
#include "recording/HdfReader.h"

#include "public/ServerReasonText.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfRows.h"

#include <algorithm>
#include <cstring>
#include <new>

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
    if (HdfRows::RawFrameBytes(m_n, m_nrChn, mult) == 0) {
        m_error = kInvalidFormat;
        m_noFrame = true;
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
    // A recording made at a level holds that level's stored results instead of raw data.
    if (m_properties.channelDatasets.empty()) {
        m_error = ServerReasonText::Fill(Reason::Of<ReasonId::kNoRawData>(m_path));
        return false;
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

std::string HdfReader::Refused(const Reason& why) {
    m_refusal = why;
    return ServerReasonText::CouldNotOpen(m_path, why);
}

std::string HdfReader::DatasetRefusal(const std::string& name, Role role, uint64_t columns,
                                      HdfDataSet::Refusal refusal, int filter, const Reason& why,
                                      const ReasonArgument& element) {
    const std::string named = ServerReasonText::Name(name);
    switch (refusal) {
        case HdfDataSet::Refusal::kFilter:
            return Refused(Reason::Of<ReasonId::kNeedsFilter>(std::to_string(filter)));
        case HdfDataSet::Refusal::kOutside:
            return Refused(Reason::Of<ReasonId::kOutside>());
        case HdfDataSet::Refusal::kAbsent:
            return Refused(Reason::Of<ReasonId::kChannelMissing>(named));
        case HdfDataSet::Refusal::kDamaged:
        case HdfDataSet::Refusal::kForeign: {
            // What the dataset holds where its element is another, else where its chunks or
            // header say more, else that it holds no rows of the kind. Flag bits the format
            // reserves are named as what to leave unset.
            if (!element.Empty()) {
                const bool flags = HdfDataSet::ReservedFlags(element);
                switch (role) {
                    case Role::kChannel:
                        return Refused(flags
                                           ? Reason::Of<ReasonId::kChannelFlags>(named, element)
                                           : Reason::Of<ReasonId::kChannelElement>(named, element));
                    case Role::kResult:
                        return Refused(flags
                                           ? Reason::Of<ReasonId::kResultFlags>(named, element)
                                           : Reason::Of<ReasonId::kResultElement>(named, element));
                    case Role::kTimestamps:
                        return Refused(
                            flags ? Reason::Of<ReasonId::kTimestampFlags>(named, element)
                                  : Reason::Of<ReasonId::kTimestampElement>(named, element));
                }
            }
            if (!why.Empty()) {
                return Refused(why);
            }
            if (refusal == HdfDataSet::Refusal::kDamaged) {
                return ServerReasonText::CouldNotOpen(m_path, {});
            }
            return Refused(Reason::Of<ReasonId::kRowWidth>(named, columns));
        }
        default:
            return std::string();
    }
}

bool HdfReader::ChannelsTaken(std::string& refusal) {
    // A recording without channels is one made at a level, of stored results alone; one that
    // holds neither holds nothing a replay reads, and misses its first channel.
    if (m_properties.channelDatasets.empty()) {
        if (m_channelMode == 1 && !m_properties.computedData.empty()) {
            return true;
        }
        refusal = Refused(Reason::Of<ReasonId::kChannelMissing>(ServerReasonText::Name("Chn1")));
        return false;
    }
    HdfLock hdf(*m_manager);
    const bool taken = OpenChannelObjects(refusal) && OpenTimestamps(refusal);
    m_timeTable.Close();
    CloseChannelObjects();
    m_currentRow = 0;
    return taken;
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
            if (opened.set < 0) {
                refusal = DatasetRefusal(name, Role::kChannel, m_n, opened.refusal, opened.filter,
                                         opened.why, opened.element);
                return false;
            }
            const hid_t set = opened.set;
            const hid_t space = H5Dget_space(set);
            m_channelSets.push_back(set);
            m_channelSpaces.push_back(space);
            m_channelChunks.push_back(opened.chunks);
            rows = opened.chunks.total;
            if (space < 0 || !HdfDataSet::Intact(set, m_channelChunks.back(), 0, frameRows)) {
                refusal = Refused(Reason::Of<ReasonId::kRowsNotStored>(name));
                return false;
            }
        } else {
            HdfPacketTable table;
            HdfDataSet::Refusal why = HdfDataSet::Refusal::kNone;
            int filter = -1;
            Reason damage;
            ReasonArgument held;
            if (!table.Open(m_file, name, H5T_NATIVE_INT16, m_n, &why, &filter, &damage, &held)) {
                refusal = DatasetRefusal(name, Role::kChannel, m_n, why, filter, damage, held);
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
                refusal = Refused(Reason::Of<ReasonId::kShortOfFrame>(name, frameRows));
                return false;
            }
        } else if (rows != m_rowTotal) {
            refusal = Refused(Reason::Of<ReasonId::kOtherRows>(name));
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
    Reason damage;
    ReasonArgument held;
    if (!m_timeTable.Open(m_file, kTimeTable, H5T_NATIVE_UINT64, 1, &why, &filter, &damage,
                          &held)) {
        if (why == HdfDataSet::Refusal::kAbsent &&
            H5Lexists(m_file, kTimeTable, H5P_DEFAULT) <= 0) {
            return true;
        }
        // A table of another kind is no table of timestamps.
        refusal = why == HdfDataSet::Refusal::kForeign && damage.Empty()
                      ? Refused(Reason::Of<ReasonId::kNoTimestampTable>(kTimeTable))
                      : DatasetRefusal(kTimeTable, Role::kTimestamps, 1, why, filter, damage, held);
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

int HdfReader::ReadRawFrame(uint32_t mult, uint8_t* out, uint32_t size, uint64_t* firstRow) {
    const uint32_t bytes = HdfRows::RawFrameBytes(m_n, m_nrChn, mult);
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
