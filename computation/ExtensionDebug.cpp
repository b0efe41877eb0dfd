/*
 * Turns socket endpoints into debug values and hands them to a notifier, each group under a name
 * and the input endpoint it reads: one AddDebugValues call for a level, and for the user's
 * extension one call for the data ports plus one per camera.
 */
#include "computation/ExtensionDebug.h"

#include "public/Levels.h"
#include "public/Notifier.h"

DebugValue ExtensionDebug::ValueOf(const SocketAddress& endpoint, int portOffset) {
    DebugValue value;
    value.name = endpoint.host;
    // Port and offset are summed in 64 bits before narrowing, so port 5000 with offset 2 gives
    // 5002.
    value.value = static_cast<int32_t>(static_cast<int64_t>(endpoint.port) + portOffset);
    return value;
}

DebugValueList ExtensionDebug::ValuesOf(const SocketAddressList& endpoints, int portOffset) {
    DebugValueList values;
    for (const SocketAddress& endpoint : endpoints) {
        values.push_back(ValueOf(endpoint, portOffset));
    }
    return values;
}

std::string ExtensionDebug::LevelName(uint32_t level) {
    return Levels::Name(level);
}

void ExtensionDebug::ReportLevelPorts(KorvantePublic::Notifier* notifier, uint32_t level,
                                      const SocketAddress& input, const SocketAddressList& ports) {
    const std::string name = LevelName(level);
    // A level with no name publishes nothing, just like a missing notifier.
    if (notifier && !name.empty()) {
        notifier->AddDebugValues(ValueOf(input), name, ValuesOf(ports));
    }
}

void ExtensionDebug::ReportExtensionPorts(KorvantePublic::Notifier* notifier,
                                          const SocketAddress& input,
                                          const SocketAddress& cameraBase, int32_t cameraCount,
                                          const SocketAddressList& dataPorts,
                                          const SocketAddressList& cameraPorts) {
    if (!notifier) {
        return;
    }
    notifier->AddDebugValues(ValueOf(input), kExtensionName, ValuesOf(dataPorts));
    // Every camera is listed under the same cameraBase endpoint and only the ports move: with two
    // cameras, camera 1 shows each port plus one; a count of zero or less publishes only the data
    // ports.
    for (int32_t i = 0; i < cameraCount; ++i) {
        notifier->AddDebugValues(ValueOf(cameraBase), kVideoExtensionName,
                                 ValuesOf(cameraPorts, i));
    }
}
