#pragma once
// Every wire code of the system in one place: the client commands the server answers itself,
// grouped as the dispatcher routes them; the commands of the devices; and the value types of
// Set Config. A new command gets its name here before any code uses it.
#include <cstdint>

// Code ranges, inclusive. Acceptable codes start a frame; the server's own blocks route to
// their handler groups, every other acceptable code goes to the session's current device.
namespace CommandRange {
constexpr uint16_t kAcceptableFirst = 0x6000;
constexpr uint16_t kAcceptableLast = 0x7FFF;
constexpr uint16_t kDeviceProtocolFirst = 0x9000;
constexpr uint16_t kDeviceProtocolLast = 0x9FFF;

constexpr uint16_t kServerFirst = 0x6100;
constexpr uint16_t kLegacyServerLast = 0x610F;  // declined server codes up to here are legacy
constexpr uint16_t kServerLast = 0x611F;
constexpr uint16_t kDeviceFirst = 0x6120;
constexpr uint16_t kDeviceLast = 0x612F;
constexpr uint16_t kPortFirst = 0x6130;
constexpr uint16_t kPortLast = 0x6139;
constexpr uint16_t kCurrentDeviceFirst = 0x613A;
constexpr uint16_t kCurrentDevicePortLast = 0x614F;  // declined codes up to here are port codes
constexpr uint16_t kFileFirst = 0x6150;
constexpr uint16_t kFileLast = 0x615F;
constexpr uint16_t kExtensionFirst = 0x6160;
constexpr uint16_t kExtensionLast = 0x616F;
}  // namespace CommandRange

// Server block, handled by HandleServerCommand.
namespace ServerCommand {
constexpr uint16_t kGetVersion = 0x6100;
constexpr uint16_t kCreateLogFile = 0x6102;
constexpr uint16_t kOpenByType = 0x6103;
constexpr uint16_t kCloseDevice = 0x6104;
constexpr uint16_t kSetConfig = 0x6105;
constexpr uint16_t kSetUsbConfigTimeout = 0x6106;
constexpr uint16_t kSetUsbDataTimeout = 0x6107;
constexpr uint16_t kSetBufferSize = 0x6108;
constexpr uint16_t kSetMult = 0x6109;
constexpr uint16_t kSetUsbNrTx = 0x610A;
constexpr uint16_t kSetKeepDataPortAlive = 0x610B;
constexpr uint16_t kSetAppendTimestamp = 0x610C;
constexpr uint16_t kSetHdfPath = 0x610D;
constexpr uint16_t kSetHdfTime = 0x610E;
constexpr uint16_t kSetDataPortLog = 0x610F;
constexpr uint16_t kListDevices = 0x6110;
constexpr uint16_t kListCameras = 0x6114;
constexpr uint16_t kClearCameras = 0x6115;
constexpr uint16_t kSelectCamera = 0x6116;
constexpr uint16_t kDeselectCamera = 0x6117;
constexpr uint16_t kSetHdfVideo = 0x6118;
constexpr uint16_t kSetDataPortVideo = 0x6119;
constexpr uint16_t kAddOptrisCamera = 0x611A;
constexpr uint16_t kUpdateOptrisCamera = 0x611B;
constexpr uint16_t kRemoveOptrisCamera = 0x611C;
}  // namespace ServerCommand

// Server-block codes that HandleServerCommand declines: HandleLegacyServerCommand (up to
// 0x610F) and HandleLegacyDeviceCommand (from 0x6110).
namespace LegacyCommand {
constexpr uint16_t kAddVideo = 0x6101;
constexpr uint16_t kSetDeviceType = 0x6111;
constexpr uint16_t kSetEndpoint = 0x6112;
constexpr uint16_t kSetIndex = 0x6113;
}  // namespace LegacyCommand

// Device block: HandlePlimselPassThrough, then HandleDeviceCommand. Most start with a device
// number (0 the current device).
namespace DeviceCommand {
constexpr uint16_t kOpenDevice = 0x6120;  // also the Plimsel channel when it carries a frame
constexpr uint16_t kCloseDevice = 0x6121;
constexpr uint16_t kResetDevice = 0x6122;
constexpr uint16_t kGetDeviceInfo = 0x6123;
constexpr uint16_t kSetUsbConfigTimeout = 0x6126;
constexpr uint16_t kSetUsbTimeout = 0x6127;
constexpr uint16_t kWriteVendor = 0x6128;
constexpr uint16_t kReadVendor = 0x6129;
constexpr uint16_t kSetConfig = 0x612A;
constexpr uint16_t kClearFifo = 0x612B;
}  // namespace DeviceCommand

// Device-addressed port block, handled by HandlePortCommand.
namespace PortCommand {
constexpr uint16_t kOpenDataPort = 0x6130;
constexpr uint16_t kCloseDataPort = 0x6131;
constexpr uint16_t kQueryDataPort = 0x6132;
constexpr uint16_t kOpenExtensionPort = 0x6133;
constexpr uint16_t kCloseExtensionPort = 0x6134;
constexpr uint16_t kQueryExtensionPort = 0x6135;
constexpr uint16_t kRestartTransfers = 0x6136;
constexpr uint16_t kSetAppendTimestamp = 0x6137;
constexpr uint16_t kGetVideoInfo = 0x6138;
}  // namespace PortCommand

// Current-device block, handled by HandleDeviceIndexCommand.
namespace CurrentDeviceCommand {
constexpr uint16_t kOpenPort = 0x6140;
constexpr uint16_t kRestartTransfers = 0x6141;
constexpr uint16_t kGetVideoInfo = 0x6142;
constexpr uint16_t kCloseDataPort = 0x6143;
constexpr uint16_t kQueryDataPort = 0x6144;
constexpr uint16_t kCreateFile = 0x6145;
constexpr uint16_t kWriteFile = 0x6146;
constexpr uint16_t kCloseFile = 0x6147;
constexpr uint16_t kQueryFile = 0x6148;
constexpr uint16_t kReplayFile = 0x6149;
constexpr uint16_t kGetFileAttribute = 0x614A;
constexpr uint16_t kGetReplayVideoInfo = 0x614B;
constexpr uint16_t kStopReplay = 0x614C;
constexpr uint16_t kQueryReplay = 0x614D;
}  // namespace CurrentDeviceCommand

// File and replay block, handled by HandleFileCommand.
namespace FileCommand {
constexpr uint16_t kCreateFile = 0x6150;
constexpr uint16_t kWriteFile = 0x6151;
constexpr uint16_t kStopFile = 0x6152;
constexpr uint16_t kCloseFile = 0x6153;
constexpr uint16_t kReplayFile = 0x6154;
constexpr uint16_t kStopReplay = 0x6155;
constexpr uint16_t kGetFileAttribute = 0x6156;
constexpr uint16_t kGetReplayVideoInfo = 0x6157;
constexpr uint16_t kQueryFile = 0x6158;
constexpr uint16_t kQueryReplay = 0x6159;
constexpr uint16_t kCreateExtensionFile = 0x615A;
constexpr uint16_t kCloseExtensionFile = 0x615B;
constexpr uint16_t kQueryExtensionFile = 0x615C;
constexpr uint16_t kReplayExtensionFile = 0x615D;
constexpr uint16_t kStopExtensionReplay = 0x615E;
constexpr uint16_t kQueryExtensionReplay = 0x615F;
}  // namespace FileCommand

// Extension block, handled by HandleExtensionCommand; it declines the rest of its range.
namespace ExtensionCommand {
constexpr uint16_t kConfigExtension = 0x6160;
constexpr uint16_t kConfigExtensionFile = 0x6161;
}  // namespace ExtensionCommand

// Commands the server sends to the network board.
namespace BoardCommand {
constexpr uint16_t kVersion = 0x9000;
constexpr uint16_t kUid = 0x9013;
}  // namespace BoardCommand

// Commands the server sends to the USB data logger.
namespace DataLoggerCommand {
constexpr uint16_t kVersion = 0x9000;
constexpr uint16_t kUid = 0x9024;
}  // namespace DataLoggerCommand

// Commands the server sends to the Plimsel device.
namespace PlimselCommand {
constexpr uint16_t kVersion = 0x900E;
constexpr uint16_t kUid = 0x9030;
// One frame of the stream: the frame, then one block, on the reply endpoint.
constexpr uint16_t kRequestFrame = 0x9032;
}  // namespace PlimselCommand

// The value type word of Set Config; each makes the ConfigData type named beside it.
enum class ConfigWireType : uint32_t {
    kText = 0,         // ConfigData::kTypeText: all remaining bytes, trailing blanks removed
    kInt = 1,          // ConfigData::kTypeInt: exactly 4 bytes
    kDouble = 2,       // ConfigData::kTypeDouble: exactly 8 bytes
    kIntArray = 3,     // ConfigData::kTypeIntArray: count, then count 32-bit integers
    kDoubleArray = 4,  // ConfigData::kTypeDoubleArray: count, then count doubles
};
