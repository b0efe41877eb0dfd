#pragma once
// Address a socket object is built from: dotted IPv4 host text and port number.
#include "public/DebugValue.h"

#include <string>
#include <vector>

struct SocketAddress {
    std::string host;
    int port = 0;
};

using SocketAddressList = std::vector<SocketAddress>;

// The addresses as debug values, ports shifted by `offset`.
inline DebugValueList ToDebugValues(const SocketAddressList& list, int offset = 0) {
    DebugValueList values;
    for (const auto& address : list) {
        values.push_back(DebugValue{address.host, address.port + offset});
    }
    return values;
}
