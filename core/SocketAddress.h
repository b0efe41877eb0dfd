#pragma once
// Address a socket object is built from: dotted IPv4 host text and port number.
#include <string>
#include <vector>

struct SocketAddress {
    std::string host;
    int port = 0;
};

using SocketAddressList = std::vector<SocketAddress>;
