// The root attributes of a recording as HdfPropertyReader reads them: what each is to the reader
// (a general property, a camera stream's, a stored result's or a plain one), the values of the
// plain ones, and the notes of the computation parameters among them.
#include "recording/HdfPropertyReader.h"

#include "public/ImageTypes.h"
#include "recording/HdfAttributeValue.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfParameterNotes.h"
#include "recording/HdfRows.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

using namespace HdfNames;

// A _Param array of more values than this is not taken as a stored result's parameters; the result
// keeps what it had.
constexpr size_t kMaxParameters = 100;
// Camera attributes that KindOf recognises from kVideoAttributes are filed under this prefix;
// AddCameraAttribute also applies it to a sole stream of any name.
const char* const kVideoPrefix = "Video";

// Attributes the general properties already show, or that the format keeps to itself.
const char* const kSkipped[] = {"Korvante_N",        "N",
                                "Korvante_NrChn",    "NrChn",
                                "Korvante_Mult",     "Mult",
                                "Korvante_Filename", "Korvante_Version",
                                "Korvante_Time",     "Korvante_MeasurementStart_ms"};
// These names count as camera attributes even when no stream is named Video, because KindOf checks
// them before matching prefixes against cameraStreams.
const char* const kVideoAttributes[] = {"Video_Cols", "Video_Type", "Video_Rows", "Video_Rate",
                                        "Video_Channels"};
}  // namespace

// Returning 0 lets the attribute iteration go on; a std::bad_alloc while storing a name or value
// becomes -1, which HDF5 takes as a failure and which stops the iteration.
herr_t HdfPropertyReader::AttributeCallback(hid_t /*location*/, const char* name,
                                            const H5A_info_t* /*info*/, void* self) {
    try {
        static_cast<HdfPropertyReader*>(self)->ReadAttribute(name);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// The order decides overlaps: general names first, then the video names, then a stream's prefix,
// then the extension prefix. So a stream named Extension would take the Extension_* attributes.
HdfPropertyReader::AttributeKind HdfPropertyReader::KindOf(const std::string& name) const {
    for (const char* skipped : kSkipped) {
        if (name == skipped) {
            return AttributeKind::kSkipped;
        }
    }
    for (const char* video : kVideoAttributes) {
        if (name == video) {
            return AttributeKind::kCamera;
        }
    }
    // The text before the first '_', or the whole name when there is none. For example,
    // "Cam1_Rows" gives "Cam1", which matches a stream named Cam1.
    const std::string prefix = name.substr(0, name.find('_'));
    for (const CameraStream& camera : cameraStreams) {
        if (prefix == camera.name && name.size() >= camera.name.size()) {
            return AttributeKind::kCamera;
        }
    }
    return prefix == kExtensionGroup ? AttributeKind::kExtension : AttributeKind::kPlain;
}

// A plain name is recorded in both scopes, and only its value is left out for kNames. Camera and
// extension values are read in both scopes, since the streams and results need them.
void HdfPropertyReader::ReadAttribute(const std::string& name) {
    const AttributeKind kind = KindOf(name);
    if (kind == AttributeKind::kSkipped) {
        return;
    }
    if (kind == AttributeKind::kPlain) {
        // HasPlainAttribute binary-searches this list, so it has to be in sorted order by the time
        // a lookup runs.
        m_plainNames.push_back(name);
        if (m_scope == Scope::kNames) {
            return;
        }
    }
    ConfigData value;
    const hid_t attribute = H5Aopen_by_name(m_file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        // An attribute that fails to open or decode is dropped silently. A plain one still keeps
        // its name, so ReadPlainAttribute can try it again later.
        return;
    }
    const bool read = HdfAttributeValue::Read(attribute, value);
    H5Aclose(attribute);
    if (!read) {
        return;
    }
    if (kind == AttributeKind::kCamera) {
        const std::string prefix = name.substr(0, name.find('_'));
        bool video = false;
        for (const char* known : kVideoAttributes) {
            video = video || name == known;
        }
        AddCameraAttribute(video ? kVideoPrefix : prefix, name, value);
    } else if (kind == AttributeKind::kExtension) {
        // The key runs up to the '_' that ends the kind, searched for from just past the prefix.
        // "Extension_Tracker_Size" gives "Extension_Tracker". A name with no further '_' gives
        // npos, so the key is the whole name and matches no suffix.
        const size_t next = name.find('_', kExtensionPrefixLength + 1);
        AddExtensionAttribute(name.substr(0, next), name, value);
    } else {
        // emplace keeps an entry that already exists under this name.
        attributes.emplace(name, std::move(value));
    }
}

bool HdfPropertyReader::HasPlainAttribute(const std::string& name) const {
    return std::binary_search(m_plainNames.begin(), m_plainNames.end(), name);
}

// The value is read into a temporary, so on any failure the caller's value stays untouched. An
// m_file of 0 means no file is open.
bool HdfPropertyReader::ReadPlainAttribute(const std::string& name, ConfigData& value) {
    if (m_file <= 0 || !HasPlainAttribute(name)) {
        return false;
    }
    HdfLock lock(*m_manager);
    const hid_t attribute = H5Aopen_by_name(m_file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return false;
    }
    ConfigData read;
    const bool done = HdfAttributeValue::Read(attribute, read);
    H5Aclose(attribute);
    if (done) {
        value = std::move(read);
    }
    return done;
}

// Only the names in kSkipped are accepted, the bare N, NrChn and Mult included; any other name
// returns false without touching the file.
bool HdfPropertyReader::ReadGeneralAttribute(const std::string& name, ConfigData& value) {
    const bool generalName = std::any_of(std::begin(kSkipped), std::end(kSkipped),
                                         [&name](const char* skipped) { return name == skipped; });
    if (m_file <= 0 || !generalName) {
        return false;
    }
    HdfLock lock(*m_manager);
    return HdfAttributeValue::ReadByName(m_file, name, value);
}

// The property lock is held only around the map, never during the file read, so the two locks are
// never held together here. If another thread stores the name in between, emplace keeps its entry.
// On std::bad_alloc the loop unlocks and stops, and the remaining values stay unread.
void HdfPropertyReader::ReadPlainValues() {
    for (const std::string& name : m_plainNames) {
        Lock();
        const bool held = attributes.count(name) > 0;
        Unlock();
        ConfigData value;
        if (held || !ReadPlainAttribute(name, value)) {
            continue;
        }
        Lock();
        try {
            attributes.emplace(name, std::move(value));
        } catch (const std::bad_alloc&) {
            Unlock();
            return;
        }
        Unlock();
    }
}

// With no open file there are no notes. Without sizes that the channel datasets bear out, the
// notes are still listed, but with an empty map of what a replay takes instead.
std::vector<ParameterNote> HdfPropertyReader::ParameterNotes(uint32_t level) {
    if (m_file <= 0) {
        return {};
    }
    // What a replay takes instead comes from the levels' parse, which sizes its calibration by
    // NrChn: the sizes must be borne out by the channels first, as a replay's are.
    const bool sized =
        HdfRows::RawFrameBytes(m_n, m_nrChn, m_mult) != 0 && m_nrChn <= channelDatasets.size();
    const ParameterMap taken =
        sized ? HdfParameterNotes::TakenInstead(attributes, level, static_cast<int32_t>(m_n),
                                                static_cast<int32_t>(m_nrChn),
                                                static_cast<int32_t>(m_mult))
              : ParameterMap{};
    HdfLock lock(*m_manager);
    return HdfParameterNotes::OfLevel(m_file, level, taken, static_cast<int32_t>(m_nrChn));
}

// Only integer values count. A stream matches on its own name, or on kVideoPrefix when it is the
// only stream. The attribute must then be that prefix plus one of the known suffixes; a _Rate
// value is stored without touching frameBytes.
void HdfPropertyReader::AddCameraAttribute(const std::string& prefix, const std::string& name,
                                           const ConfigData& value) {
    if (value.type != ConfigData::kTypeInt) {
        return;
    }
    const uint32_t number = static_cast<uint32_t>(value.intValue);
    for (CameraStream& camera : cameraStreams) {
        std::string own;
        if (camera.name == prefix) {
            own = camera.name;
        } else if (cameraStreams.size() == 1) {
            own = kVideoPrefix;
        } else {
            continue;
        }
        const bool dataset = !m_packetTableCameras;
        if (name == own + "_Rows") {
            camera.rows = number;
        } else if (name == own + "_Cols") {
            camera.cols = number;
            // A zero would divide by zero; the count then stays as listed.
            if (dataset && number != 0) {
                // For a dataset stream, the listed count is divided once by Cols and once by
                // Channels, in either order. For example, 3840 with Cols 640 and Channels 3 leaves
                // 2.
                camera.frameCount /= number;
            }
        } else if (name == own + "_Channels") {
            camera.channels = number;
            if (dataset && number != 0) {
                camera.frameCount /= number;
            }
        } else if (name == own + "_Type") {
            camera.type = number;
            camera.elementSize = CvElementSize(number);
            camera.typeName = CvTypeName(static_cast<int>(number));
        } else if (name == own + "_Rate") {
            camera.rate = number;
            continue;
        } else {
            continue;
        }
        // frameBytes is set only once rows, cols, channels and type are all nonzero. For example,
        // 480 × 640 × 3 × 1 gives 921600.
        if (camera.rows != 0 && camera.cols != 0 && camera.channels != 0 && camera.type != 0) {
            camera.frameBytes = camera.rows * camera.cols * camera.channels * camera.elementSize;
        }
    }
}

void HdfPropertyReader::AddExtensionAttribute(const std::string& key, const std::string& name,
                                              const ConfigData& value) {
    // A result with an empty name never matches. An attribute whose suffix or value type does not
    // fit leaves every field as it was.
    for (ComputedData& data : computedData) {
        if (data.name.empty() || kExtensionPrefix + data.name != key) {
            continue;
        }
        if (name == key + "_Split" && value.type == ConfigData::kTypeInt) {
            data.split = static_cast<uint32_t>(value.intValue);
        } else if (name == key + "_Size" && value.type == ConfigData::kTypeInt) {
            data.size = static_cast<uint32_t>(value.intValue);
        } else if (name == key + "_Path" && value.type == ConfigData::kTypeText) {
            data.path = value.data;
        } else if (name == key + "_Param" && value.type == ConfigData::kTypeDoubleArray &&
                   value.count <= kMaxParameters && value.IsWellFormedArray()) {
            data.parameters = value.GetDoubles();
            data.parameterCount = static_cast<int32_t>(value.count);
        }
    }
}
