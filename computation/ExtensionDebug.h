#pragma once
// What extension starts publish in the front end's extension debug tree: the endpoints an
// extension reads from and serves on, each as a debug value {host, port} (shown "host:port").
// The access objects call these after a successful start.
#include "core/SocketAddress.h"
#include "public/DebugValue.h"

#include <cstdint>
#include <string>

namespace KorvantePublic {
class Notifier;
}

class ExtensionDebug {
public:
    static constexpr const char* kExtensionName = "Extension";
    static constexpr const char* kVideoExtensionName = "Video Extension";

    static DebugValue ValueOf(const SocketAddress& endpoint, int portOffset = 0);
    static DebugValueList ValuesOf(const SocketAddressList& endpoints, int portOffset = 0);
    // "Range Profile" ... "Target Tracker" for levels 2 to 5, else "".
    static std::string LevelName(uint32_t level);

    // A level's extension started: its ports, under the input it reads (levels 2 to 5 only).
    static void ReportLevelPorts(KorvantePublic::Notifier* notifier, uint32_t level,
                                 const SocketAddress& input, const SocketAddressList& ports);
    // The user's extension started: its data ports under the input, and for camera i its
    // camera ports (each port + i) under the input camera base.
    static void ReportExtensionPorts(KorvantePublic::Notifier* notifier, const SocketAddress& input,
                                     const SocketAddress& cameraBase, int32_t cameraCount,
                                     const SocketAddressList& dataPorts,
                                     const SocketAddressList& cameraPorts);
};
