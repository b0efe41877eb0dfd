/*
 * Opens one recording for replay or checking and serves its frames and attributes. A constructor
 * claims the recording from the manager, opens it for reading, attaches the property reader and
 * checks the file's form, channels and results before the reader counts as valid. Any failure
 * closes the file and leaves the reason in m_error, and a claim held elsewhere also leaves it in
 * m_refusal. Position moves through Next, StepBack and Reset under m_readerMutex: in rows for raw
 * data, in frames of Mult rows otherwise. The destructor closes every open object under the HDF5
 * lock, then releases the claim.
 */
#include "recording/HdfReader.h"

#include "public/ServerReasonText.h"
#include "public/VisualizationNotifier.h"
#include "recording/HdfAttributeValue.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfParameterNotes.h"
#include "recording/HdfRows.h"

#include <algorithm>

namespace {

using namespace HdfNames;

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
    // An empty path means the name was refused, so Open never runs: nothing is claimed and the
    // destructor releases nothing.
    if (base.empty()) {
        m_error = HdfManager::kInvalidName;
        m_valid = false;
        return;
    }
    // The property reader keeps the path without its extension; only the opened file carries
    // ".h5".
    m_properties.SetPath(base);
    // A replay or a viewer reads the attributes it uses when it uses them.
    Open(base + ".h5", HdfPropertyReader::Scope::kNames);
}

HdfReader::HdfReader(HdfManager& manager, const FilePath& file, uint32_t type)
    // The checker reads every value, as any reader of the file may later.
    : HdfReader(manager, file, type, HdfPropertyReader::Scope::kValues) {}

HdfReader::HdfReader(HdfManager& manager, const FilePath& file, uint32_t type,
                     HdfPropertyReader::Scope scope)
    : KorvantePublic::HdfReader(type),
      m_manager(&manager),
      m_properties(false, std::string(), manager),
      m_dataType(type) {
    Open(file.path, scope);
}

// A throwaway reader separates a recording held by another user from one that is refused. Example:
// a recording claimed elsewhere gives held true and refused false, and no error is copied.
HdfReader::Verdict HdfReader::Judge(HdfManager& manager, const std::string& path) {
    // The values of the attributes take no part in the verdict.
    HdfReader reader(manager, FilePath{path}, kRawData, HdfPropertyReader::Scope::kNames);
    Verdict verdict;
    verdict.held = reader.m_held;
    verdict.refused = !reader.IsValid() && !verdict.held;
    if (verdict.refused) {
        verdict.error = reader.GetError();
        verdict.why = reader.GetRefusal();
    }
    return verdict;
}

void HdfReader::Open(const std::string& path, HdfPropertyReader::Scope scope) {
    m_path = path;
    Reason held;
    // The claim comes before the open. On refusal the holder's reason is kept as it is in
    // m_refusal and as text in m_error, and m_claimed stays false.
    if (!m_manager->ClaimRecordingToRead(m_path, HdfManager::Holder::kUnnamed, &held)) {
        m_refusal = held;
        m_error = ServerReasonText::Fill(held);
        m_held = true;
        m_valid = false;
        return;
    }
    m_claimed = true;
    Reason refusal;
    m_file = m_manager->OpenToRead(m_path, &refusal);
    // Any negative handle is set to -1, so CloseAll's check `m_file >= 0` skips it.
    if (m_file < 0) {
        m_file = -1;
        m_error = Refused(refusal);
        m_valid = false;
        return;
    }
    m_properties.Attach(m_file, scope);
    // The file is closed at once, but the claim stays until the destructor releases it.
    if (!m_properties.IsReadable()) {
        {
            HdfLock lock(*m_manager);
            m_manager->CloseRead(m_file);
        }
        m_file = -1;
        const Reason& why = m_properties.GetOpenRefusal();
        m_error = Refused(!why.Empty() ? why : Reason::Of<ReasonId::kUnreadable>());
        m_valid = false;
        return;
    }
    // GetFormat reports these counts later, so they are kept before the datasets are checked.
    m_n = m_properties.GetN();
    m_nrChn = m_properties.GetNrChn();
    // DatasetsTaken has already stored its own reason in m_error.
    if (!DatasetsTaken()) {
        {
            HdfLock lock(*m_manager);
            m_manager->CloseRead(m_file);
        }
        m_file = -1;
        m_valid = false;
    }
}

// Reads under the HDF5 lock. Where the version attribute exists, its text must parse as a version.
// Where it is missing, the file must not hold row channels, the newer layout, since those would
// then be looked for as the oldest format's tables.
bool HdfReader::FormTaken(std::string& refusal) {
    HdfLock lock(*m_manager);
    std::string version;
    // Without a version the channels are the oldest format's tables: rows say the version is
    // missing, and the channels would not be found.
    if (m_properties.HoldsVersion()
            ? !HdfAttributeValue::ReadTextByName(m_file, kVersionAttribute, version) ||
                  !HdfPropertyReader::IsVersion(version)
            : m_properties.HoldsRowChannels()) {
        refusal = Refused(m_properties.HoldsVersion()
                              ? Reason::Of<ReasonId::kVersionText>(
                                    kVersionAttribute, ServerReasonText::Name(version),
                                    HdfPropertyReader::kCurrentVersion)
                              : Reason::Of<ReasonId::kNoVersion>(
                                    kVersionAttribute, HdfPropertyReader::kCurrentVersion));
        return false;
    }
    // Mult is read only where the attribute exists; otherwise it stays 1.
    uint32_t n = 0;
    uint32_t nrChn = 0;
    uint32_t mult = 1;
    Reason why;
    if (!HdfAttributeValue::ReadCount(m_file, kNAttribute, n, why) ||
        !HdfAttributeValue::ReadCount(m_file, kNrChnAttribute, nrChn, why) ||
        (H5Aexists_by_name(m_file, "/", kMultAttribute, H5P_DEFAULT) > 0 &&
         !HdfAttributeValue::ReadCount(m_file, kMultAttribute, mult, why))) {
        refusal = Refused(why);
        return false;
    }
    // The oldest format has frames of one chirp; the others of Mult, from the attribute or the
    // channels' chunks.
    const uint32_t chirps = m_channelMode == 1 ? m_properties.GetMult() : 1;
    // A frame size of 0 is how RawFrameBytes reports a frame too large to hold.
    if (HdfRows::RawFrameBytes(n, nrChn, chirps) == 0) {
        refusal = Refused(Reason::Of<ReasonId::kFrameTooLarge>());
        return false;
    }
    return true;
}

bool HdfReader::DatasetsTaken() {
    // Read as its version's layout says; the modes are set again once the reader opens a part.
    const int major = m_properties.GetMajorVersion();
    // The mode holds only during the checks, because FormTaken picks chirps from it. Example:
    // major 2 gives mode 1, so frames hold Mult chirps; major 1 gives one chirp.
    m_channelMode = major >= 2 ? 1 : 0;
    std::string refusal;
    // The checks short-circuit in order, so the first failing one leaves its refusal.
    const bool taken = FormTaken(refusal) && ChannelsTaken(refusal) && ResultsTaken(refusal);
    // Mode -1 makes SetChannelRow refuse until a part is opened and sets the mode again.
    m_channelMode = -1;
    if (!taken) {
        m_error = refusal.empty() ? Refused(Reason::Of<ReasonId::kUnreadable>()) : refusal;
    }
    return taken;
}

// Objects are closed under the HDF5 lock, and the claim is released after that lock is let go.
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
        // Moves the claim to the new holder, so the destructor releases it under the holder that
        // owns it then.
        m_manager->PassClaim(m_path, m_holder, holder);
    }
    m_holder = holder;
}

// Every dataset and table is closed before the file handle they were opened from.
void HdfReader::CloseAll() {
    CloseChannelObjects();
    m_timeTable.Close();
    m_stored.Close();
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

Reason HdfReader::GetRefusal() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return m_refusal;
}

bool HdfReader::NoFrame() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return m_noFrame;
}

// Marks the reader valid again.
void HdfReader::ClearError() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_error.clear();
    m_refusal = Reason{};
    m_noFrame = false;
    m_valid = true;
}

void HdfReader::SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    m_error = text;
}

// Raw data is read as bytes. Every type numbered up to kExtensionData is read as int16 values, so
// `size / 2` elements fit. Any other type returns -1.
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

// Steps back by mult after the read. That is mult rows for raw data, and mult/Mult frames
// otherwise, one frame where they match. StepBack runs without the mutex because this method
// already holds it.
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
        // Stored rows are tracked only in channel mode 1.
        if (m_channelMode == 1) {
            m_storedRow = 0;
        }
        return true;
    }
    return SetChannelRow(0);
}

bool HdfReader::SetChannelRow(uint64_t row) {
    // Only modes 0 and 1 can address a row; -1 means no part is open yet.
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
        // Steps are rows, turned into whole frames by integer division. Example: step 7 with Mult
        // 4 gives 1 frame.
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
    // The sum is widened to 64 bits so a position near UINT32_MAX cannot wrap past the row total.
    if (static_cast<uint64_t>(m_position) + static_cast<uint32_t>(step) >= m_rowTotal) {
        return false;
    }
    m_position += static_cast<uint32_t>(step);
    return SetChannelRow(m_position);
}

bool HdfReader::Back(int step, bool lock) {
    // The lock flag lets a caller that already holds m_readerMutex step back without locking it
    // twice.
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
    // Example: position 3, step 8, Mult 4 gives back 2 and position 1. From position 1 the result
    // would be -1, so it returns false and the position stays as it was.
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
        frameBytes = HdfRows::RawFrameBytes(m_n, m_nrChn, mult);
    } else if (m_dataType == kRangeProfile) {
        mult = m_properties.GetMult();
        // Example: Mult 4 and 10 recorded rows give 40 entries, capped at UINT32_MAX. Frame bytes
        // are 2 per sample, so 256 samples give 512.
        entries = static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(mult) * m_storedRecordRows, UINT32_MAX));
        frameBytes = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_samples, UINT32_MAX));
    } else if (m_dataType <= kTargetTracker) {
        mult = m_properties.GetMult();
        entries = m_storedRecordRows;
        frameBytes = static_cast<uint32_t>(std::min<uint64_t>(2ull * m_samples, UINT32_MAX));
    }
    // At most maxExtra values are copied, and none when extra is null. The return value is the
    // number copied.
    const uint32_t count = extra != nullptr ? std::min(m_extraCount, maxExtra) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        extra[i] = m_extra[i];
    }
    return static_cast<int>(count);
}

void HdfReader::Notify() {
    if (auto viewer = LockNotifier()) {
        viewer->Notify();
    }
}

// A default applies only where the file holds no attribute of that name, whether that attribute
// was read or not. The rest go to m_takenInstead for ParameterNotes.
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
    // The map is copied and the properties lock let go before the HDF5 lock is taken, so the two
    // are not held together here.
    const ParameterMap taken = m_takenInstead;
    m_properties.Unlock();
    HdfLock lock(*m_manager);
    return HdfParameterNotes::Of(m_file, m_path, GetType(), taken, static_cast<int32_t>(m_nrChn));
}

std::vector<std::string> HdfReader::CameraNotes() const {
    std::vector<std::string> lines;
    for (const HdfPropertyReader::RefusedCamera& camera : m_properties.RefusedCameras()) {
        lines.push_back(m_path + ": the camera stream " + ServerReasonText::Name(camera.name) +
                        " is left out: " + ServerReasonText::Fill(camera.why));
    }
    return lines;
}

// Values read earlier are served from the map. Any other name is read from the file each time and
// not added to the map.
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
        // With needOpen, a reader that has not been described answers nothing. The mutex is
        // released before the attribute lookup.
        if (needOpen && !m_described) {
            return false;
        }
    }
    return GetConfig(name, value) || m_properties.ReadGeneralAttribute(name, value);
}
