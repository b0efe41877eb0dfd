#include "recording/HdfPropertyReader.h"

#include "public/Levels.h"
#include "public/ServerReasonText.h"
#include "recording/HdfAttributeValue.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfRecordingDriver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace {

using namespace HdfNames;

const char* const kOlderVersion = "1.0.0";
constexpr size_t kSplitDigitsFrom = 19;

// A name no recording gives a link or an attribute (it starts with a control character).
const char* const kProbeName = "\x01Korvante";

// First dimension of a dataset, 0 when it cannot be read.
uint32_t FirstDimension(hid_t set) {
    hsize_t dims[H5S_MAX_RANK] = {};
    const hid_t space = H5Dget_space(set);
    if (space < 0) {
        return 0;
    }
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank > 0) {
        H5Sget_simple_extent_dims(space, dims, nullptr);
    }
    H5Sclose(space);
    return rank > 0 ? static_cast<uint32_t>(dims[0]) : 0;
}

// Rank of a dataset, -1 when it cannot be read.
int Rank(hid_t set) {
    const hid_t space = H5Dget_space(set);
    if (space < 0) {
        return -1;
    }
    const int rank = H5Sget_simple_extent_ndims(space);
    H5Sclose(space);
    return rank;
}

// First chunk dimension of a chunked dataset, 0 otherwise.
uint32_t FirstChunkDimension(hid_t set) {
    const hid_t list = H5Dget_create_plist(set);
    if (list < 0) {
        return 0;
    }
    uint32_t first = 0;
    if (H5Pget_layout(list) == H5D_CHUNKED) {
        hsize_t chunk[H5S_MAX_RANK] = {};
        if (H5Pget_chunk(list, H5S_MAX_RANK, chunk) > 0) {
            first = static_cast<uint32_t>(chunk[0]);
        }
    }
    H5Pclose(list);
    return first;
}

// A root object is a camera stream when the root describes it as one: by an attribute
// "<name>_Cols" ... "<name>_Rate" of its own, or by a "<name>Time_ms" table beside it (older
// recordings give their single camera the attributes "Video_Cols" ...). Anything else is the
// user's own and left alone.
bool IsCameraStream(hid_t file, const std::string& name) {
    for (const char* suffix : kCameraAttributeSuffixes) {
        if (H5Aexists_by_name(file, "/", (name + suffix).c_str(), H5P_DEFAULT) > 0) {
            return true;
        }
    }
    return H5Lexists(file, (name + kCameraTimeSuffix).c_str(), H5P_DEFAULT) > 0;
}

}  // namespace

HdfPropertyReader::HdfPropertyReader(bool open, const std::string& path, HdfManager& manager,
                                     Scope scope)
    : m_path(path), m_manager(&manager) {
    const size_t separator = path.find_last_of("/\\");
    general["Name"] =
        ConfigData::Text(separator == std::string::npos ? path : path.substr(separator + 1));
    general["Path"] =
        ConfigData::Text(separator == std::string::npos ? path : path.substr(0, separator));
    // Taking the lock switches HDF5's error printing off for this thread.
    { HdfLock lock(*m_manager); }
    if (!open) {
        return;
    }
    // A recording this process writes or edits is not read meanwhile: its datasets hold rows
    // not yet written, an edit may be half done.
    if (!m_manager->ClaimRecordingToRead(m_path, HdfManager::Holder::kUnnamed, &m_refusal)) {
        m_held = true;
        general["Status"] = ConfigData::Text(kOpenFailed);
        m_status = -1;
        return;
    }
    m_file = m_manager->OpenToRead(path, &m_refusal);
    if (m_file <= 0) {
        m_file = 0;
        m_manager->ReleaseRecording(m_path, false);
        general["Status"] = ConfigData::Text(kOpenFailed);
        m_status = -1;
        return;
    }
    m_opened = true;
    {
        // What the walk checked is what the reader reads, whatever the file holds by now.
        HdfLock lock(*m_manager);
        if (const HdfCheckedFile* image = HdfRecordingDriver::Of(m_file)) {
            m_fileRead = image->Identity();
        }
    }
    ReadFile(scope);
    if (!m_readable) {
        {
            HdfLock lock(*m_manager);
            m_manager->CloseRead(m_file);
        }
        m_file = 0;
        m_opened = false;
        m_manager->ReleaseRecording(m_path, false);
        if (m_refusal.Empty()) {
            m_refusal = Reason::Of<ReasonId::kUnreadable>();
        }
        Refuse();
    }
}

void HdfPropertyReader::Refuse() {
    // What an open failure leaves: the name, the folder and the status, nothing of the file.
    const ConfigData name = general["Name"];
    const ConfigData path = general["Path"];
    general.clear();
    attributes.clear();
    channelDatasets.clear();
    cameraStreams.clear();
    computedData.clear();
    m_plainNames.clear();
    general["Name"] = name;
    general["Path"] = path;
    general["Status"] = ConfigData::Text(kOpenFailed);
    m_status = -1;
    m_n = m_nrChn = 0;
    m_mult = 1;
    m_measurementStart = 0;
    setUp = false;
}

HdfPropertyReader::~HdfPropertyReader() {
    if (m_opened) {
        {
            HdfLock lock(*m_manager);
            m_manager->CloseRead(m_file);
        }
        m_manager->ReleaseRecording(m_path, false);
    }
}

uint32_t HdfPropertyReader::GetEntryCount() {
    return channelDatasets.empty() ? 0 : channelDatasets.front().entryCount;
}

void HdfPropertyReader::SetPath(const std::string& path) {
    if (setUp) {
        return;
    }
    const size_t separator = path.find_last_of("/\\");
    general["Path"] =
        ConfigData::Text(separator == std::string::npos ? path : path.substr(0, separator));
    general["Name"] = ConfigData::Text(
        (separator == std::string::npos ? path : path.substr(separator + 1)) + ".h5");
}

void HdfPropertyReader::Attach(hid_t file, Scope scope) {
    m_file = file;
    ReadFile(scope);
    if (!m_readable) {
        Refuse();
    }
}

int HdfPropertyReader::GetMajorVersion() {
    HdfLock lock(*m_manager);
    // As the writers write it: 1-byte text, read into bytes of its own size.
    std::string version;
    if (!HdfAttributeValue::ReadTextByName(m_file, kVersionAttribute, version) || version.empty()) {
        return 1;
    }
    return version[0] == '2' ? 2 : version[0] == '3' ? 3 : 1;
}

bool HdfPropertyReader::IsVersion(const std::string& text) {
    // Decimal numbers as a version is written ("2.0.0"): no sign, blank or leading zero.
    unsigned numbers = 0;
    bool digitsHere = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (c == '0' && !digitsHere && i + 1 < text.size() && text[i + 1] != '.') {
                return false;
            }
            digitsHere = true;
        } else if (c == '.' && digitsHere && numbers < 2) {
            ++numbers;
            digitsHere = false;
        } else {
            return false;
        }
    }
    if (numbers != 2 || !digitsHere) {
        return false;
    }
    // Formats 1 and 2 as they were numbered; of format 3, the one this program writes.
    return text[0] == '1' || text[0] == '2' ? text[1] == '.' : text == kCurrentVersion;
}

bool HdfPropertyReader::VersionTaken() {
    HdfLock lock(*m_manager);
    std::string version;
    if (H5Aexists_by_name(m_file, "/", kVersionAttribute, H5P_DEFAULT) <= 0) {
        return true;
    }
    m_versioned = true;
    if (HdfAttributeValue::ReadTextByName(m_file, kVersionAttribute, version)) {
        return true;
    }
    HdfAttributeValue::Shape shape;
    const hid_t attribute =
        H5Aopen_by_name(m_file, "/", kVersionAttribute, H5P_DEFAULT, H5P_DEFAULT);
    if (attribute >= 0) {
        HdfAttributeValue::Describe(attribute, shape);
        H5Aclose(attribute);
    }
    m_refusal = shape.variableText ? Reason::Of<ReasonId::kVariableText>(kVersionAttribute)
                : shape.fixedText  ? Reason::Of<ReasonId::kFixedText>(kVersionAttribute)
                                   : Reason::Of<ReasonId::kOtherTextType>(kVersionAttribute);
    return false;
}

bool HdfPropertyReader::RootDecodes() {
    // HDF5 lists the root's links and attributes from a table it builds first. When one of the
    // messages does not decode (a damaged file), the library (1.10) releases table entries it
    // never filled: it frees whatever those words point to, memory that every reader of the
    // shared file may still use, and a later call of any reader crashes. A lookup of a name no
    // recording uses decodes every message and fails cleanly instead; only a root that passes
    // it is listed.
    return H5Aexists_by_name(m_file, "/", kProbeName, H5P_DEFAULT) == 0 &&
           H5Lexists(m_file, kProbeName, H5P_DEFAULT) == 0;
}

void HdfPropertyReader::ReadFile(Scope scope) {
    m_scope = scope;
    {
        HdfLock lock(*m_manager);
        m_readable = RootDecodes();
    }
    if (!m_readable) {
        return;
    }
    m_readable = VersionTaken();
    if (!m_readable) {
        return;
    }
    const int formatMajor = GetMajorVersion();
    m_version1Layout = formatMajor < 2;
    m_packetTableCameras = formatMajor < 3;
    std::vector<std::string> names;
    {
        HdfLock lock(*m_manager);
        // In the library's own order: for a group of many links any other order makes it build
        // the same kind of table first. Recordings list their objects in ascending name order.
        m_readable =
            H5Literate(m_file, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, &ListCallback, &names) >= 0;
    }
    std::sort(names.begin(), names.end());
    // A link at a time: other readers of other files take their turns in between.
    for (size_t i = 0; i < names.size() && m_readable; ++i) {
        HdfLock lock(*m_manager);
        ScanDataSet(names[i]);
    }
    {
        HdfLock lock(*m_manager);
        ReadGeneralProperties();
    }
    if (!m_readable) {
        return;
    }
    m_major = 1;
    m_minor = 0;
    m_patch = 0;
    auto version = general.find("Version");
    if (version != general.end() && version->second.type == ConfigData::kTypeText) {
        int major = 0, minor = 0, patch = 0;
        if (std::sscanf(version->second.data.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3) {
            m_major = major;
            m_minor = minor;
            m_patch = patch;
        }
    }
    ReadMeasurementStart();
    {
        HdfLock lock(*m_manager);
        // A root whose attributes cannot all be read is damaged.
        m_readable = H5Aiterate2(m_file, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, &AttributeCallback,
                                 this) >= 0;
    }
    std::sort(m_plainNames.begin(), m_plainNames.end());
    if (m_readable) {
        JudgeCameras();
    }
    setUp = true;
}

herr_t HdfPropertyReader::ListCallback(hid_t /*group*/, const char* name,
                                       const H5L_info_t* /*info*/, void* names) {
    try {
        static_cast<std::vector<std::string>*>(names)->push_back(name);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void HdfPropertyReader::ScanDataSet(const std::string& name) {
    // Only the shape is read here: a dataset behind a filter this build lacks is still listed
    // (its readers refuse it), one whose data lives outside the recording refuses the file.
    const HdfDataSet::Opened opened = HdfDataSet::Describe(m_file, name);
    if (opened.refusal == HdfDataSet::Refusal::kOutside) {
        m_readable = false;
        m_refusal = Reason::Of<ReasonId::kOutside>();
        return;
    }
    const hid_t set = opened.set;
    // Packet tables and datasets alike: their first dimension is the entry count.
    const uint32_t count = set >= 0 ? FirstDimension(set) : 0;
    if (name.size() >= 3 && name.compare(0, 3, "Chn") == 0) {
        channelDatasets.push_back({name, count});
        if (name == "Chn1" && set >= 0) {
            m_rowChannels = Rank(set) == 2;
        }
        if (name == "Chn1" && !m_version1Layout && set >= 0) {
            const uint32_t chunkRows = FirstChunkDimension(set);
            if (chunkRows > 0) {
                m_mult = chunkRows;
            }
        }
    } else if (EndsWith(name, kCameraTimeSuffix)) {
        // camera time tables
    } else if (name.size() >= kExtensionPrefixLength && name.compare(0, 9, kExtensionGroup) == 0) {
        std::string kind = name.substr(kExtensionPrefixLength);
        size_t digit = kSplitDigitsFrom;
        while (digit < name.size() && !std::isdigit(static_cast<unsigned char>(name[digit]))) {
            ++digit;
        }
        bool entry = true;
        if (digit < name.size()) {
            const char* begin = name.c_str() + digit;
            char* end = nullptr;
            errno = 0;
            const long number = std::strtol(begin, &end, 10);
            const bool converted = end != begin && errno != ERANGE && number <= INT_MAX;
            if (converted && number == 1) {
                kind.pop_back();  // first dataset of a split result
            } else if (converted && number != 0) {
                entry = false;  // a further dataset of a split result
            }
        }
        if (entry) {
            ComputedData data;
            data.name = kind;
            data.frameCount = count;
            data.split = 1;
            computedData.push_back(data);
        }
    } else if (IsCameraStream(m_file, name)) {
        CameraStream camera;
        camera.name = name;
        camera.frameCount = count;
        cameraStreams.push_back(camera);
    }
    if (set >= 0) {
        H5Dclose(set);
    }
}

void HdfPropertyReader::ReadGeneralProperties() {
    const std::pair<const char*, const char*> names[] = {{"N", "Korvante_N"},
                                                         {"NrChn", "Korvante_NrChn"},
                                                         {"Mult", "Korvante_Mult"},
                                                         {"Version", kVersionAttribute},
                                                         {"Time", "Korvante_Time"}};
    for (const auto& [shortName, attribute] : names) {
        ConfigData value;
        if (HdfAttributeValue::ReadByName(m_file, attribute, value)) {
            general[shortName] = value;
        } else if (std::strcmp(shortName, "Version") == 0) {
            general[shortName] = ConfigData::Text(kOlderVersion);
        }
    }
    const std::pair<const char*, uint32_t*> numbers[] = {
        {"N", &m_n}, {"NrChn", &m_nrChn}, {"Mult", &m_mult}};
    for (const auto& [shortName, target] : numbers) {
        auto found = general.find(shortName);
        if (found != general.end() && found->second.type == ConfigData::kTypeInt) {
            *target = static_cast<uint32_t>(found->second.intValue);
        }
    }
}

void HdfPropertyReader::ReadMeasurementStart() {
    HdfLock lock(*m_manager);
    m_measurementStart = 0;
    // One unsigned 64-bit integer, as the writers write it; anything else is no start.
    uint64_t value = 0;
    if (!HdfAttributeValue::ReadUInt64ByName(m_file, kMeasurementStartAttribute, value)) {
        return;
    }
    m_measurementStart = value;
    const std::time_t seconds = static_cast<std::time_t>(value / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    general["MeasStrt"] =
        ConfigData::Text(std::string(text) + " " + std::to_string(value % 1000) + "ms");
}

std::string HdfPropertyReader::GetOpenError() const {
    return m_opened || setUp ? std::string() : ServerReasonText::CouldNotOpen(m_path, m_refusal);
}

void HdfPropertyReader::GetVersion(int& major, int& minor, int& patch) const {
    major = m_major;
    minor = m_minor;
    patch = m_patch;
}

bool HdfPropertyReader::IsCurrentVersion() const {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", m_major, m_minor, m_patch);
    return std::strcmp(text, kCurrentVersion) == 0;
}

void HdfPropertyReader::GetAvailableData(std::vector<VisualizationData::DataType>& kinds) {
    if (!channelDatasets.empty()) {
        kinds.push_back(VisualizationData::kRawData);
    }
    const std::pair<const char*, VisualizationData::DataType> known[] = {
        {Levels::DataSetName(Levels::kRangeProfile), VisualizationData::kRangeProfile},
        {Levels::DataSetName(Levels::kRangeDoppler), VisualizationData::kRangeDoppler},
        {Levels::DataSetName(Levels::kDetectionList), VisualizationData::kDetectionList},
        {Levels::DataSetName(Levels::kTargetTracker), VisualizationData::kTargetTracker},
        {Levels::kExtensionName, VisualizationData::kExtensionData}};
    for (const ComputedData& data : computedData) {
        if (data.name.empty()) {
            continue;
        }
        std::string kind = data.name;
        if (kind.back() == '1') {
            kind.pop_back();
        }
        for (const auto& [name, type] : known) {
            if (kind == name) {
                kinds.push_back(type);
            }
        }
    }
}
