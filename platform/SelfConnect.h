#pragma once
// A connection from this computer to one of its own listening sockets: a socket may be bound to
// an address no client can connect to (the broadcast address of the loopback network), which
// only a connection tells.
#include <netinet/in.h>

#include <chrono>

class SelfConnect {
public:
    // Connects to the address and port the listening socket is bound to, waiting at most the
    // limit, and closes the connection again; the listening socket is left as it is (the
    // connection waits in its queue). 0 when the connection was made, its local address in
    // *from; else the system error (ETIMEDOUT when the limit passed).
    static int Try(int listeningSocket, std::chrono::milliseconds limit, sockaddr_in* from);
};
