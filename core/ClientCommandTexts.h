#pragma once
// What the session's command blocks write into the client log for the port commands that
// both the port block and the current-device block answer, and the sizes those blocks share.
#include <cstdint>

namespace ClientCommandTexts {

inline constexpr const char* kOpenDataPortText = "Open Data Port.";
inline constexpr const char* kOpenExtensionPortText = "Open Extension Port.";
inline constexpr const char* kCloseDataPortText = "Close Data Port.";
inline constexpr const char* kRestartText = "Restart USB Transfers.";
inline constexpr const char* kGetVideoInfoText = "Get Video Info.";

// Transfers per USB request when a client names none.
inline constexpr uint32_t kDefaultUsbNrTx = 96;
// The camera name field of a video information reply.
inline constexpr uint32_t kVideoNameBytes = 100;

}  // namespace ClientCommandTexts
