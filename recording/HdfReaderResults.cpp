// The stored results of a recording as HdfReader reads them: the computed-data records of the
// properties, the "Extension_" datasets of one record (split by channel or not), the level
// configuration and axes the record was computed with, and the result frames row by row.
#include "recording/HdfReader.h"

#include "public/Levels.h"
#include "public/ServerReasonText.h"
#include "recording/HdfAttributeValue.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfRows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using namespace HdfNames;

// Stored-result kinds by name: 1 range profile to 4 target tracker; 5 anything else.
// The viewers' kinds count the levels one lower.
uint32_t KindOf(const std::string& name) {
    // Levels are tried in order from kFirstComputed to kLastComputed, and the first whose dataset
    // name equals the given name exactly wins; subtracting one turns that level into the viewers'
    // data type.
    for (uint32_t level = Levels::kFirstComputed; level <= Levels::kLastComputed; ++level) {
        if (name == Levels::DataSetName(level)) {
            return level - 1;
        }
    }
    // A name that matches no computed level, including an empty one, is read as extension data.
    return VisualizationData::kExtensionData;
}

// The reverse of KindOf: a data type goes back to its level's dataset name, and a type whose level
// is not computed gets kExtensionName. GetExtensionParams uses this name to find the record again.
const char* KindName(uint32_t type) {
    const uint32_t level = Levels::OfDataType(type);
    return Levels::IsComputed(level) ? Levels::DataSetName(level) : Levels::kExtensionName;
}

// A kind of stored results as the levels are named in texts ("Range Profile", "Extension").
const char* LevelWords(uint32_t type) {
    // Same mapping as KindName but to the level's display name; OpenExtension uses it in the
    // refusal when no record matches.
    const uint32_t level = Levels::OfDataType(type);
    return Levels::IsComputed(level) ? Levels::Name(level) : Levels::kExtensionName;
}

// Removes one trailing '1' only, so a name ending in "11" keeps one; an empty name or one ending
// in any other character comes back unchanged.
std::string WithoutTrailingOne(const std::string& name) {
    return !name.empty() && name.back() == '1' ? name.substr(0, name.size() - 1) : name;
}

}  // namespace

// Open stored results take precedence over raw rows, and either count is divided by
// m_resultDivisor: 1000 raw rows with a divisor of 4 give 250 results.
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
    // A divisor of zero is taken as 1, so GetResultCount never divides by zero.
    m_resultDivisor = divisor > 0 ? divisor : 1;
}

// Divisors compound: after UseRawRowsForResults(2), ScaleResultCount(3) leaves 6, so 1200 rows
// report 200 results. A zero divisor is ignored.
void HdfReader::ScaleResultCount(uint64_t divisor) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (divisor > 0) {
        m_resultDivisor *= divisor;
    }
}

// The lock flag lets a caller that already holds m_readerMutex read without locking it twice,
// since a std::mutex cannot be locked again by its owner; the guard is released when the call
// returns.
int HdfReader::ReadExtensionFrame(int16_t* out, uint32_t samples, uint32_t* frameNumber,
                                  uint64_t* position, bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> guard(m_readerMutex);
        return ReadStoredFrame(out, samples, frameNumber, position);
    }
    return ReadStoredFrame(out, samples, frameNumber, position);
}

// out takes m_datasetCount slices of m_columns samples each, dataset s filling the slice at s *
// m_columns. samples must equal the size OpenExtension reported, and only version 2 and later
// recordings with stored results open are read.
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
                // Each dataset's row goes through the one shared scratch of m_columns values and
                // is then copied into its slice, two bytes per sample.
                if (!HdfRows::ReadRows(m_stored.sets[s], m_stored.spaces[s], m_stored.chunks[s],
                                       m_storedRow, 1, m_columns, m_storedScratch.data())) {
                    result = -1;
                    break;
                }
                std::memcpy(out + static_cast<size_t>(s) * m_columns, m_storedScratch.data(),
                            static_cast<size_t>(m_columns) * 2);
            }
        }
    }
    // Row and position advance even after a failure or at the end, so the next call moves on
    // instead of retrying. The frame number is the position after the step: opened at startRow 0,
    // the first read reports 1.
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

// Until SetExtensionFormat replaces it, the x range is the one OpenChannels set: samples 1 to N
// with N - 1 as count.
void HdfReader::GetXRange(double& min, double& max, uint32_t& count) {
    min = m_xRange.first;
    max = m_xRange.last;
    count = m_xRange.count;
}

// The y range keeps OpenChannels' default unless a non-range-profile kind sets a range axis.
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
    // The floats are kept as their raw bytes, four per value: five floats become 20 bytes.
    m_resultInfo.assign(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

// Steps run in order: find the record, read its level format, check the sizes, open its datasets,
// then take a row's scratch. Each failure clears m_storedOpen and leaves a text in m_error.
bool HdfReader::OpenExtension(const std::string& name, uint32_t startRow, uint32_t& samples) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (!m_valid) {
        return false;
    }
    if (m_properties.computedData.empty()) {
        m_storedOpen = false;
        m_error = ServerReasonText::Fill(Reason::Of<ReasonId::kNoStoredResults>(m_path));
        return false;
    }
    VisualizationProperties::ComputedData record;
    record.split = 1;
    const std::string prefixed = kExtensionPrefix + name;
    bool found = false;
    // With prefix P and name X, a record named P X 1 matches, as do X and P X; a record named X 1
    // does not. The first match in the properties' order wins.
    for (const auto& candidate : m_properties.computedData) {
        const bool endsInOne = !candidate.name.empty() && candidate.name.back() == '1';
        if ((endsInOne && WithoutTrailingOne(candidate.name) == prefixed) ||
            (!endsInOne && (candidate.name == name || candidate.name == prefixed))) {
            record = candidate;
            found = true;
            break;
        }
    }
    // The kind comes from the requested name, not from the matching record's name.
    const uint32_t kind = KindOf(name);
    if (!found) {
        m_storedOpen = false;
        m_error = ServerReasonText::Fill(
            Reason::Of<ReasonId::kNoStoredResultsOf>(m_path, LevelWords(kind)));
        return false;
    }
    samples = record.size;
    m_samples = record.size;
    m_datasetCount = record.split;
    // Extension data takes no level format, so its axes and result info stay as they were.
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
    // Integer division drops a remainder: size 10 with split 3 gives 3 columns per dataset, while
    // size 100 with split 200 gives 0 and is refused.
    if (static_cast<int32_t>(m_datasetCount) < 1 || m_samples / m_datasetCount < 1) {
        m_storedOpen = false;
        m_error = kOpeningExtension;
        return false;
    }
    m_columns = m_samples / m_datasetCount;
    // The datasets must hold rows of exactly these columns before a row's scratch is taken:
    // the size attribute alone is not trusted with an allocation.
    std::string refusal;
    // A version 1 recording fails here with an empty refusal, so m_error falls back to
    // kOpeningExtension.
    if (!OpenExtensionDatasets(record, startRow, refusal)) {
        m_storedOpen = false;
        m_error = refusal.empty() ? kOpeningExtension : refusal;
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

// Sets, spaces and chunks are pushed together, so their indices match; negative handles are
// skipped rather than closed.
void HdfReader::StoredSets::Close() {
    for (size_t s = 0; s < sets.size(); ++s) {
        if (spaces[s] >= 0) {
            H5Sclose(spaces[s]);
        }
        if (sets[s] >= 0) {
            H5Dclose(sets[s]);
        }
    }
    sets.clear();
    spaces.clear();
    chunks.clear();
}

bool HdfReader::OpenExtensionDatasets(const VisualizationProperties::ComputedData& record,
                                      uint32_t startRow, std::string& refusal) {
    HdfLock hdf(*m_manager);
    // Handles from an earlier open are released first, so opening another record does not keep the
    // old datasets.
    m_stored.Close();
    m_storedTotal = record.frameCount;
    // Version 1 recordings hold no stored results.
    if (m_channelMode != 1) {
        return false;
    }
    // The position counts result frames from here on, in step with the stored row.
    m_storedRow = startRow;
    m_position = startRow;
    // This needs m_datasetCount and m_columns, which OpenExtension sets before calling.
    return OpenStoredSets(record, m_datasetCount, m_columns, m_stored, refusal);
}

bool HdfReader::OpenStoredSets(const VisualizationProperties::ComputedData& record, uint32_t count,
                               uint32_t columns, StoredSets& stored, std::string& refusal) {
    // The first dataset is tried under the unsplit name; only if that is absent do all names take
    // a number from 1 upward, so with count 3 they read P name 1, P name 2, P name 3. Handles
    // opened before a failure stay in stored for the caller to close.
    bool split = false;
    for (uint32_t s = 0; s < count; ++s) {
        std::string name = kExtensionPrefix + record.name;
        if (split) {
            name += std::to_string(s + 1);
        }
        // Each dataset holds rows of exactly the columns one frame takes from it.
        const HdfDataSet::Kind kind = HdfDataSet::Rows(H5T_NATIVE_INT16, columns);
        HdfDataSet::Opened opened = HdfDataSet::Open(m_file, name, kind);
        if (opened.refusal == HdfDataSet::Refusal::kAbsent && s == 0 && !split) {
            split = true;
            name += std::to_string(s + 1);
            opened = HdfDataSet::Open(m_file, name, kind);
        }
        const hid_t set = opened.set;
        if (set < 0) {
            refusal = DatasetRefusal(name, Role::kResult, columns, opened.refusal, opened.filter,
                                     opened.why, opened.element);
            return false;
        }
        const hid_t space = H5Dget_space(set);
        stored.sets.push_back(set);
        stored.spaces.push_back(space);
        stored.chunks.push_back(opened.chunks);
        // No fewer rows than the result counts.
        if (space < 0 || opened.chunks.total < record.frameCount) {
            refusal = Refused(Reason::Of<ReasonId::kFewerRows>(ServerReasonText::Name(name)));
            return false;
        }
        if (!HdfDataSet::Intact(set, stored.chunks.back(), 0, 1)) {
            refusal = Refused(Reason::Of<ReasonId::kRowsNotStored>(ServerReasonText::Name(name)));
            return false;
        }
    }
    return true;
}

// Each record is checked against the size and split attributes in the file itself, and every
// handle is closed again, so nothing stays open after the check. A missing split attribute counts
// as 1.
bool HdfReader::ResultsTaken(std::string& refusal) {
    // The oldest format holds no stored results: none is ever read.
    if (m_channelMode != 1) {
        return true;
    }
    HdfLock hdf(*m_manager);
    for (const VisualizationProperties::ComputedData& record : m_properties.computedData) {
        // Its size and split are counts, as the writers write them.
        const std::string key = kExtensionPrefix + record.name;
        uint32_t size = 0;
        uint32_t split = 1;
        Reason why;
        const std::string splitName = key + "_Split";
        if (!HdfAttributeValue::ReadCount(m_file, key + "_Size", size, why) ||
            (H5Aexists_by_name(m_file, "/", splitName.c_str(), H5P_DEFAULT) > 0 &&
             !HdfAttributeValue::ReadCount(m_file, splitName, split, why))) {
            refusal = Refused(why);
            return false;
        }
        // Size 512 with split 4 gives datasets of 128 columns; size 10 with split 20 gives 0 and
        // is refused.
        if (size / split < 1) {
            refusal = Refused(
                Reason::Of<ReasonId::kSplitTooLarge>(ServerReasonText::Name(splitName), split));
            return false;
        }
        StoredSets stored;
        const bool opened = OpenStoredSets(record, split, size / split, stored, refusal);
        // Closed before the result is looked at, so a failed check leaks no handles either.
        stored.Close();
        if (!opened) {
            return false;
        }
    }
    return true;
}

// ParseLevels must return the very level asked for; otherwise false is returned with m_dataType
// already set but axes, result info and Mult untouched.
bool HdfReader::SetExtensionFormat(const VisualizationProperties::ComputedData& record,
                                   uint32_t kind) {
    m_dataType = kind;
    ConfigurationBase& c = m_computation;
    const uint32_t mult = m_properties.GetMult();
    const uint32_t level = Levels::OfDataType(kind);
    if (c.ParseLevels(*this, level, static_cast<int32_t>(m_n), static_cast<int32_t>(m_nrChn),
                      static_cast<int32_t>(mult)) != level) {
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
        // Mult is taken back from the range profile configuration into the properties, so later
        // calls to GetMult follow it.
        m_properties.SetMult(static_cast<uint32_t>(rp.Mult));
        m_rowsSortedByChannel = rp.sortOutput;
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
            SetResultInfo({static_cast<float>(tt.numTargets), static_cast<float>(tt.wordsPerSlot),
                           static_cast<float>(tt.numTracks), static_cast<float>(tt.histLen)});
            // m_extra starts with tracks and targets, then four values per area, read from a
            // stride of six. The bound keeps each area's last index, 5 + 4 * area, below
            // kExtraCapacity: were it 10, area 0 fills 2 to 5, area 1 fills 6 to 9, and area 2
            // stops the loop.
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
    // Two bytes per int16 sample of the record's size.
    m_storedFrameBytes = record.size * 2;
    m_storedRecordRows = record.frameCount;
    return true;
}

// The record is found by its name without a trailing 1, bare or prefixed. At most parameterCount
// values are copied, a negative count giving none and never more than are stored: a count of 8
// with 5 parameters gives 5.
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
