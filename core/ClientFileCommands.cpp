// The recording-file commands of the client session: the file block (0x6150 to 0x615F, its
// replays answered in ClientReplayCommands.cpp) and the recording-file codes of the
// current-device block (0x6145 to 0x6148).
#include <cstring>
#include <vector>

#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "core/ClientCommandTexts.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/CommandResponse.h"
#include "core/Observer.h"
#include "recording/HdfManager.h"

namespace {

using namespace ClientCommandTexts;

using CommandCodec::PayloadReader;

const char* const kCreateFileText = "Create File ";
const char* const kCreateExtensionFileText = "Create Extension File ";
const char* const kCloseFileText = "Close File.";
const char* const kCloseExtensionFileText = "Close Extension File.";
const char* const kWriteFileText = "Write File.";
const char* const kStopFileText = "Stop File.";
const char* const kWriteFileObsolete = "Command  \"Write File\" is obsolete.";
const char* const kWriteFileIgnored =
    "Command  \"Write File\" is ignored. Please use CloseFile() to stop streaming.";
const char* const kStopFileObsolete = "Command  \"Stop File\" is obsolete.";
const char* const kFileNameTooLong =
    "File name too long for the reply (at most 1016 characters with the recording folder).";
static_assert(CommandResponse::kMaxPayloadBytes == 1016, "the text names the reply's size");

// This buffer size is used when a create asks for 0 frames.
constexpr uint32_t kDefaultBufferSize = 256;
// A named create needs three 4-byte words and at least one name byte: 4 + 4 + 4 + 1 = 13.
constexpr size_t kShortestNamedPayload = 13;

// A name length word and the name right after it; false when the name runs past the payload.
bool ReadName(PayloadReader& in, std::string& name) {
    uint32_t length = 0;
    // A length word of 4 followed by "test" reads "test"; a length that runs past the payload
    // makes the read fail.
    return in.Word(length) && in.Name(length, name);
}

}  // namespace

bool ClientHandler::HandleFileCommand(uint16_t code, const std::string& payload) {
    // Replays and attributes are answered in ClientReplayCommands.cpp.
    if (HandleReplayCommand(code, payload)) {
        return true;
    }
    switch (code) {
        case FileCommand::kCreateFile: {
            PayloadReader in(payload);
            uint32_t bufferSize = 0, mult = 0;
            std::string name;
            // The layout is a buffer-size word, a mult word and the name, with an optional USB
            // transfer-count word after it.
            if (payload.size() < kShortestNamedPayload || !in.Word(bufferSize) || !in.Word(mult) ||
                !ReadName(in, name)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            std::shared_ptr<DeviceHandler> device = m_currentDevice.lock();
            if (!device) {
                ReplyError(kInvalidDevice);
                return true;
            }
            // These values are stored in the session as well as set on the current device, so
            // later devices get them too.
            SetBufferSize(bufferSize != 0 ? bufferSize : kDefaultBufferSize);
            SetMult(mult);
            // WordOr falls back to kDefaultUsbNrTx when no word follows the name.
            SetUsbNrTx(in.WordOr(kDefaultUsbNrTx));
            Log(kCreateFileText + name + ".", true);
            CreateFile(device, name, false, 0, 0);
            return true;
        }
        case FileCommand::kWriteFile:
            Log(kWriteFileText);
            ReplyError(kWriteFileIgnored);
            return true;
        case FileCommand::kStopFile:
            Log(kStopFileText);
            ReplyError(kStopFileObsolete);
            return true;
        case FileCommand::kCloseFile:
        case FileCommand::kCloseExtensionFile: {
            std::string rest = payload;
            // The first word is the device number, and 0 selects the current device.
            std::shared_ptr<DeviceHandler> device = SelectDevice(rest).lock();
            if (!device) {
                ReplyError(kInvalidDevice);
                return true;
            }
            Log(code == FileCommand::kCloseFile ? kCloseFileText : kCloseExtensionFileText, true);
            CloseFile(device);
            return true;
        }
        case FileCommand::kQueryFile:
        case FileCommand::kQueryExtensionFile: {
            std::string rest = payload;
            // An unknown device number or a short payload gives null, which FileQuery answers as
            // no open file.
            FileQuery(SelectDevice(rest).lock());
            return true;
        }
        case FileCommand::kCreateExtensionFile:
            CreateExtensionFileCommand(payload);
            return true;
        default:
            m_reply.SetInvalidCommand();
            return true;
    }
}

bool ClientHandler::HandleCurrentDeviceFileCommand(uint16_t code, const std::string& payload) {
    std::shared_ptr<DeviceHandler> device = m_currentDevice.lock();
    // The query is answered before the device check, so with no current device it replies as for a
    // closed file.
    if (code == CurrentDeviceCommand::kQueryFile) {
        FileQuery(device);
        return true;
    }
    if (!device) {
        ReplyError(kDeviceNotSet);
        return true;
    }
    switch (code) {
        case CurrentDeviceCommand::kCreateFile: {
            PayloadReader in(payload);
            uint32_t kind = 0, a = 0;
            std::string name;
            // The layout is a kind word, the name and a; b is optional.
            if (payload.size() < kShortestNamedPayload || !in.Word(kind) || !ReadName(in, name) ||
                !in.Word(a)) {
                m_reply.SetInvalidCommand();
                return true;
            }
            // b defaults to a: a payload that ends after a = 100 gives a frame limit of 100 as
            // well.
            const uint32_t b = in.WordOr(a);
            // Any nonzero kind creates an extension file.
            const bool extension = kind != 0;
            Log((extension ? kCreateExtensionFileText : kCreateFileText) + name + ".", true);
            CreateFile(device, name, extension, a, b);
            return true;
        }
        case CurrentDeviceCommand::kWriteFile:
            ReplyError(kWriteFileObsolete);
            return true;
        // Every code other than the create, write and query codes closes the file.
        default:  // CurrentDeviceCommand::kCloseFile
            Log(kCloseFileText, true);
            CloseFile(device);
            return true;
    }
}

void ClientHandler::CreateFile(const std::shared_ptr<DeviceHandler>& device,
                               const std::string& name, bool extension, uint32_t packets,
                               uint32_t frameLimit) {
    // The reply carries the file's full name: one that no reply frame can carry is refused
    // before anything is created, so an error never stands for a recording that runs.
    if (m_observer->GetHdfManager().MakeFileName(name).size() >
        static_cast<size_t>(CommandResponse::kMaxPayloadBytes)) {
        ReplyError(kFileNameTooLong);
        return;
    }
    std::string fileName;
    // The device returns an empty text on success and fills fileName; any other text is the error
    // to report.
    const std::string text = extension
                                 ? device->CreateExtensionFile(name, packets, frameLimit, fileName)
                                 : device->CreateFile(name, packets, frameLimit, fileName);
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    // The reply carries the name the device reports for the created file.
    m_reply.SetText(fileName);
}

void ClientHandler::CloseFile(const std::shared_ptr<DeviceHandler>& device) {
    // The same rule applies: an empty text means the close succeeded.
    const std::string text = device->CloseFile();
    if (!text.empty()) {
        ReplyError(text);
        return;
    }
    m_reply.SetOk();
}

void ClientHandler::FileQuery(const std::shared_ptr<DeviceHandler>& device) {
    // With no device or a closed file the reply is OK; an open file is answered with the value 1.
    if (!device || device->IsFileClosed()) {
        m_reply.SetOk();
    } else {
        m_reply.SetU32(1);
    }
}
