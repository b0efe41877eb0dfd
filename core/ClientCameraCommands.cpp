// The camera commands of a client session: the camera table, selecting and deselecting cameras
// for recordings and data ports, the two video flags and the Optris cameras.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "acquisition/CameraHandler.h"
#include "acquisition/CameraList.h"
#include "acquisition/FlirFlycaptureCameraHandler.h"
#include "acquisition/OptrisCameraHandlerWin.h"
#include "core/ClientHandler.h"
#include "core/CommandCodec.h"
#include "core/CommandCodes.h"
#include "core/Observer.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

namespace {

namespace fs = std::filesystem;

// Optris layout: id, emissivity, transmissivity, palette (12 bytes), scaling (8 bytes), raw
// flag, then (adding only) the calibration file.
constexpr size_t kOptrisFixedBytes = 36;
// The fixed part of the Optris layout adds up as 4 (id) + 4 + 4 (emissivity, transmissivity) + 12
// (palette) + 8 (scaling) + 4 (raw flag) = 36 bytes, which is the kOptrisFixedBytes that the add
// command checks against.
constexpr size_t kPaletteBytes = 12;
constexpr size_t kScalingBytes = 8;

// The decoded fixed part of an Optris command, filled by ReadOptrisOptions and shared by the add
// and update commands so both read the same layout.
struct OptrisOptions {
    uint32_t id = 0;
    float emissivity = 0;
    float transmissivity = 0;
    std::string palette;
    std::string scaling;
    bool raw = false;
};

// The fixed part of the Optris layout; the two numbers come as whole words.
bool ReadOptrisOptions(CommandCodec::PayloadReader& in, OptrisOptions& options) {
    // The two numbers arrive as unsigned words and are converted to float afterwards, so a word of
    // 1 becomes 1.0f and the layout cannot carry fractions; any nonzero raw word counts as true.
    uint32_t emissivity = 0, transmissivity = 0, raw = 0;
    if (!in.Word(options.id) || !in.Word(emissivity) || !in.Word(transmissivity) ||
        !in.Name(kPaletteBytes, options.palette) || !in.Name(kScalingBytes, options.scaling) ||
        !in.Word(raw)) {
        // A payload that ends early stops the chain at the first missing field, and the options
        // may be partly filled; the update command treats this as an invalid command.
        return false;
    }
    options.emissivity = static_cast<float>(emissivity);
    options.transmissivity = static_cast<float>(transmissivity);
    options.raw = raw != 0;
    return true;
}

// The camera kind handed to AddHdfCamera: 2 when the opened camera's type name is the FLIR
// Flycapture one, 1 for every other type.
constexpr int32_t kFlirCameraKind = 2;
constexpr int32_t kOtherCameraKind = 1;

// The column widths of these heads match the Format strings in BuildCameraTable, so the rows line
// up under them.
const char* const kTableHead =
    "Selected Cameras:\n"
    " ID         | Hdf-Name        | Rate   | Type   | Format    | Name\n"
    "------------|-----------------|--------|--------|-----------|-------------------\n";
const char* const kNoneSelected = "No cameras are selected.\n";
const char* const kAvailableHead =
    "\n\nAvailable Cameras:\n"
    " ID         | Type   | Name\n"
    "------------|--------|-------------------\n";
const char* const kNoneAvailable = "No cameras are available.\n";

// Names that go into settings files and recordings carry no control characters.
bool HasControlCharacters(const std::string& text) {
    // The cast to unsigned char keeps bytes of 0x80 and above positive, so they pass as ordinary
    // text (as in UTF-8 names), while 0x00 to 0x1F and 0x7F are refused.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A calibration file named by a client must lie inside the working folder (symbolic links
// resolved), so a client can neither probe nor hand the camera library other files.
bool IsInWorkingFolder(const std::string& path) {
    std::error_code error;
    // Both steps share one error code; a working folder that cannot be found or resolved refuses
    // every path.
    const fs::path folder = fs::weakly_canonical(fs::current_path(error), error);
    if (error) {
        return false;
    }
    // A relative path is joined onto the working folder; an absolute path replaces the folder
    // under operator/, is resolved on its own and is then judged by the check below.
    const fs::path resolved = fs::weakly_canonical(folder / fs::path(path), error);
    if (error) {
        return false;
    }
    // Example: with folder /w, "cal/a.xml" gives "cal/a.xml" and passes, "../x" gives "../x" and
    // fails, and "." or the folder itself gives "." and fails; an empty result (no relative path
    // at all) fails too.
    const fs::path relative = resolved.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The printf format attribute lets the compiler check each call's arguments against its format
// string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    // vsnprintf cuts output at 511 characters plus the terminator, so callers append names outside
    // the Format call to keep them whole.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

using CommandCodec::PayloadReader;
using CommandCodec::TrimTrailingBlanks;

// Returns true for every code: a malformed payload or an unknown code breaks out of the switch and
// ends as an invalid-command reply, while Select, Deselect and AddOptrisCamera set their own
// replies.
bool ClientHandler::HandleCameraCommand(uint16_t code, const std::string& payload) {
    KorvantePublic::Notifier* notifier = m_observer->GetNotifier();
    HdfManager& recordings = m_observer->GetHdfManager();
    switch (code) {
        case ServerCommand::kListCameras:
            Log("List Cameras.");
            m_reply.SetText(BuildCameraTable());
            return true;
        case ServerCommand::kClearCameras:
            recordings.ClearHdfCameras();
            notifier->UpdateCameras();
            m_reply.SetOk();
            return true;
        case ServerCommand::kSelectCamera: {
            PayloadReader in(payload);
            uint32_t id = 0, rate = 0, length = 0;
            std::string name;
            // The name is length bytes long, as the third word gives it; a payload shorter than
            // that is refused.
            if (!in.Word(id) || !in.Word(rate) || !in.Word(length) || !in.Name(length, name)) {
                break;
            }
            // The format, when both of its words are there.
            uint32_t width = CameraHandler::kDefaultWidth;
            uint32_t height = CameraHandler::kDefaultHeight;
            // Only when both words (8 bytes) remain; with a lone width word the default format is
            // kept as a whole.
            if (in.Remaining() >= 8) {
                in.Word(width);
                in.Word(height);
            }
            Log("Korvante: Select camera " + std::to_string(id) +
                " (Rate: " + std::to_string(rate) + ", Format: " + std::to_string(width) + "x" +
                std::to_string(height) + ", Name: " + name + ").");
            SelectCamera(id, rate, name, width, height);
            return true;
        }
        case ServerCommand::kDeselectCamera: {
            uint32_t id = 0;
            if (!PayloadReader(payload).Word(id)) {
                break;
            }
            Log("Korvante: Deselect camera " + std::to_string(id) + ".");
            DeselectCamera(id);
            return true;
        }
        case ServerCommand::kSetHdfVideo:
        case ServerCommand::kSetDataPortVideo: {
            uint32_t flag = 0;
            if (!PayloadReader(payload).Word(flag)) {
                break;
            }
            // Both flag commands share one parse; any nonzero word turns the video on, and the
            // recording manager and the notifier always get the same value.
            if (code == ServerCommand::kSetHdfVideo) {
                Log("Korvante: Add video to file? " + YesNo(flag));
                recordings.SetHdfVideo(flag != 0);
                notifier->UpdateHdfVideo(flag != 0);
            } else {
                Log("Korvante: Add video to Data Port? " + YesNo(flag));
                recordings.SetDPVideo(flag != 0);
                notifier->UpdateDPVideo(flag != 0);
            }
            m_reply.SetOk();
            return true;
        }
        case ServerCommand::kAddOptrisCamera:
            // The check is "at most 36", so a payload of exactly the fixed 36 bytes is refused; an
            // accepted add always carries at least one byte after the fixed part.
            if (payload.size() <= kOptrisFixedBytes) {
                break;
            }
            Log("Korvante: Add Optris camera.");
            AddOptrisCamera(payload);
            return true;
        case ServerCommand::kUpdateOptrisCamera: {
            PayloadReader in(payload);
            OptrisOptions options;
            // The update reads only the fixed part; bytes after it are ignored.
            if (!ReadOptrisOptions(in, options)) {
                break;
            }
            Log("Korvante: Update Optris camera.");
            m_observer->GetCameraList().GetOptrisCameraList().SetCameraOptions(
                options.id, options.emissivity, options.transmissivity, options.palette,
                options.scaling, options.raw);
            m_reply.SetOk();
            return true;
        }
        case ServerCommand::kRemoveOptrisCamera: {
            uint32_t id = 0;
            if (!PayloadReader(payload).Word(id)) {
                break;
            }
            Log("Korvante: Remove Optris camera.");
            // The camera leaves the Optris list first, then the recording set, and only then are
            // clients told to hide it.
            m_observer->GetCameraList().GetOptrisCameraList().RemoveCamera(id);
            recordings.RemoveHdfCamera(id);
            notifier->HideOptrisCamera(id);
            m_reply.SetOk();
            return true;
        }
        default:
            break;
    }
    // Reached by every break above.
    m_reply.SetInvalidCommand();
    return true;
}

// Builds two sections: the open cameras with their recording names, rates and formats, then every
// camera the list knows.
std::string ClientHandler::BuildCameraTable() {
    CameraList& cameras = m_observer->GetCameraList();
    std::string table = kTableHead;
    std::vector<CameraList::CameraPtr> open;
    cameras.GetOpenCameras(open);
    bool any = false;
    for (const auto& camera : open) {
        std::string name, type, description, streamName;
        int32_t rate = 0, width = 0, height = 0;
        // An open camera whose open information cannot be read is left out; if all are left out,
        // the table says none is selected.
        if (!camera->GetOpenInfo(name, type, description, streamName, rate, width, height)) {
            continue;
        }
        const std::string format = std::to_string(width) + "x" + std::to_string(height);
        // %15.15s cuts the stream name to 15 characters; the camera name is appended after Format
        // so it is never cut.
        table += Format(" %10d | %15.15s | %6d | %6s | %11s | ", camera->GetId(),
                        streamName.c_str(), rate, type.c_str(), format.c_str()) +
                 name + "\n";
        any = true;
    }
    if (!any) {
        table += kNoneSelected;
    }
    table += kAvailableHead;
    std::vector<CameraList::CameraPtr> all;
    cameras.GetCameras(all);
    for (const auto& camera : all) {
        std::string name, type, description;
        // A camera without listing information falls back to its own name and type name.
        if (!camera->GetInfo(name, type, description)) {
            // An open camera listed again after a refresh: its own texts.
            name = camera->GetName();
            type = camera->GetTypeName();
        }
        table += Format(" %10d | %6s | ", camera->GetId(), type.c_str()) + name + "\n";
    }
    if (all.empty()) {
        table += kNoneAvailable;
    }
    return table;
}

void ClientHandler::SelectCamera(uint32_t id, uint32_t rate, const std::string& name,
                                 uint32_t width, uint32_t height) {
    HdfManager& recordings = m_observer->GetHdfManager();
    // The rate divides the radar buffer's slots and counts its frames: 0, or a value that is
    // negative as a signed count, would give a ring without slots.
    if (rate == 0 || rate > 0x7FFFFFFFu) {
        ReplyError(kInvalidCameraRate);
        return;
    }
    // The name checks come before OpenCamera, so a refused name never leaves a camera open.
    if (HasControlCharacters(name)) {
        ReplyError(kInvalidDatasetName);
        return;
    }
    if (!recordings.IsHdfDataSetUnique(name)) {
        ReplyError(kDatasetNotUnique);
        return;
    }
    CameraList::CameraPtr handler;
    std::string typeName;
    // A failed open leaves the recording set and the clients untouched.
    if (!m_observer->GetCameraList().OpenCamera(
            static_cast<int32_t>(id), static_cast<int32_t>(rate), name, handler, typeName,
            static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        m_reply.SetError(kCameraNotAvailable);
        return;
    }
    const int32_t kind =
        typeName == FlirFlycaptureCameraHandler::kTypeName ? kFlirCameraKind : kOtherCameraKind;
    // The recording entry is added only after the camera opened, with the kind chosen from its
    // type name.
    recordings.AddHdfCamera(name, static_cast<int32_t>(rate), kind, id, static_cast<int32_t>(width),
                            static_cast<int32_t>(height));
    m_observer->GetNotifier()->UpdateCameras();
    m_reply.SetOk();
}

void ClientHandler::DeselectCamera(uint32_t id) {
    CameraList::CameraPtr handler;
    // Only a camera that CloseCamera actually closed is removed from the recordings and announced;
    // the reply is OK either way, so deselecting an id that is not open still succeeds.
    if (m_observer->GetCameraList().CloseCamera(static_cast<int32_t>(id), handler)) {
        m_observer->GetHdfManager().RemoveHdfCamera(id);
        m_observer->GetNotifier()->UpdateCameras();
    }
    m_reply.SetOk();
}

void ClientHandler::AddOptrisCamera(const std::string& payload) {
    PayloadReader in(payload);
    OptrisOptions options;
    // The return value is ignored because the caller has already checked that more than 36 bytes
    // are there.
    ReadOptrisOptions(in, options);  // the caller checked that the fixed part is there
    // The calibration file is whatever follows the fixed part, with trailing blanks trimmed; an
    // empty path means no file and skips the folder checks.
    const std::string path = TrimTrailingBlanks(in.Rest());
    if (!path.empty() && (HasControlCharacters(path) || !IsInWorkingFolder(path))) {
        ReplyError(kInvalidCalibrationFile);
        return;
    }
    auto camera = m_observer->GetCameraList().GetOptrisCameraList().AddCamera(
        options.id, path, options.emissivity, options.transmissivity, options.palette,
        options.scaling, options.raw);
    // Registration and the client notice happen only for a camera that AddCamera created.
    if (!camera) {
        m_reply.SetError(kCameraNotAdded);
        return;
    }
    m_observer->GetCameraList().RegisterCamera(camera);
    m_observer->GetNotifier()->AddCamera(camera);
    m_reply.SetOk();
}
