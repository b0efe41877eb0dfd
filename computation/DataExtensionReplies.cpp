// DataExtension's reply state as its readers and the "WindowHandler" thread see it: status
// texts, output records, result holders, and the replies and blocks coming in.
#include "computation/DataExtension.h"

#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"

#include <algorithm>
#include <climits>
#include <cstring>

// A code in the extension's range 1 to 9 yields text only while m_replyReceived is set. Codes 0
// and kOwnText pass either way, so a text set by SetStatusText is returned even before any reply.
std::string DataExtension::GetStatusText() {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    if (m_statusCode >= kInvalidPath && m_statusCode <= kCameraFailed && !m_replyReceived) {
        return {};
    }
    return StatusText(m_statusCode, m_statusText);
}

// An empty text leaves the code as it was; a nonempty one makes StatusText return it as kOwnText.
void DataExtension::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    m_statusText = text;
    if (!text.empty()) {
        m_statusCode = kOwnText;
    }
}

void DataExtension::GetOutputInfo(uint32_t index, uint32_t& value, uint32_t& cols, uint32_t& rows,
                                  uint32_t& channels, uint32_t& type, uint32_t& rate, char* name,
                                  size_t nameSize) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    // Every output is zeroed first, so an early return leaves zeros and an empty name.
    value = cols = rows = channels = type = rate = 0;
    if (name && nameSize > 0) {
        name[0] = '\0';
    }
    if (!m_replyReceived || index >= kMaxOutputs) {
        return;
    }
    // Records are 120 bytes from offset 16. For example, index 2 starts at 16 + 240 = 256, and its
    // value word is at 1096 + 8 = 1104. The nine records end at 1096, where the nine 4-byte values
    // begin.
    const size_t record = kOutputsOffset + 120 * index;
    value = BlockWord(kValuesOffset + 4 * index);
    // The block holds rows before cols, as ExtensionCameraRecord does, though the out parameters
    // list cols first.
    rows = BlockWord(record);
    cols = BlockWord(record + 4);
    channels = BlockWord(record + 8);
    type = BlockWord(record + 12);
    rate = BlockWord(record + 16);
    if (name && nameSize > 0) {
        // The name is 100 bytes at record offset 20. strnlen stops at 100, so an unterminated name
        // stays inside its record, and the copy is cut to nameSize - 1 so the result is always
        // terminated.
        const char* text = reinterpret_cast<const char*>(&m_block[record + 20]);
        const size_t length = std::min(strnlen(text, 100), nameSize - 1);
        std::memcpy(name, text, length);
        name[length] = '\0';
    }
}

// Returns a shared copy of the pointer, so the caller keeps the holder alive after StopExtension
// drops it; null when no level made one.
std::shared_ptr<RangeProfileData> DataExtension::GetRangeProfileData() {
    std::lock_guard<std::mutex> lock(m_holderMutex);
    return m_rangeProfile;
}

std::shared_ptr<RangeDopplerData> DataExtension::GetRangeDopplerData() {
    std::lock_guard<std::mutex> lock(m_holderMutex);
    return m_rangeDoppler;
}

std::shared_ptr<DetectionListData> DataExtension::GetDetectionListData() {
    std::lock_guard<std::mutex> lock(m_holderMutex);
    return m_detectionList;
}

std::shared_ptr<TargetTrackerData> DataExtension::GetTargetTrackerData() {
    std::lock_guard<std::mutex> lock(m_holderMutex);
    return m_targetTracker;
}

void DataExtension::ReceiveCopyData(const CopyData& data) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    // Any reply, even of an unknown kind, sets m_replyReceived and wakes the waiter; an unknown
    // kind changes no other state.
    if (data.dwData == kStatusReply) {
        // A short status leaves the missing bytes 0, never bytes of an earlier reply.
        uint8_t code[4] = {};
        if (data.lpData) {
            std::memcpy(code, data.lpData, std::min<size_t>(data.cbData, sizeof code));
        }
        m_replyKind = 1;
        // The bytes are assembled little-endian whatever the host. For example, a one-byte reply
        // 03 gives code 3, kLoadingFailed.
        m_statusCode = static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
                       static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
    } else if (data.dwData == kDescriptionReply) {
        // Longer descriptions are cut; shorter ones leave the rest of the block 0.
        m_block.fill(0);
        if (data.lpData) {
            std::memcpy(m_block.data(), data.lpData,
                        std::min<size_t>(data.cbData, kDescriptionBytes));
        }
        m_replyKind = 0;
    }
    m_replyReceived = true;
    m_replyCondition.notify_all();
}

void DataExtension::ReceiveData(uint8_t kind, const void* block, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_holderMutex);
    // The holders take the size as int; a size above INT32_MAX is passed as -1 instead of a
    // wrapped value.
    const int bytes = size > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(size);
    // kind is the computation level: 2 range profile, 3 range Doppler, 4 detection list and 5
    // target tracker. Other kinds, and levels without a holder, drop the block. m_holderMutex is
    // held through PutFrame, so a holder cannot be dropped while it takes a frame.
    switch (kind) {
        case 2:
            if (m_rangeProfile) m_rangeProfile->PutFrame(block, bytes);
            break;
        case 3:
            if (m_rangeDoppler) m_rangeDoppler->PutFrame(block, bytes, 0);
            break;
        case 4:
            if (m_detectionList) m_detectionList->PutFrame(block, bytes);
            break;
        case 5:
            if (m_targetTracker) m_targetTracker->PutFrame(block, bytes);
            break;
        default:
            break;
    }
}
