#pragma once
// Helpers of the gui tests: wait on the real Qt event loop for a condition, with a generous
// deadline (never a fixed sleep); a client's command frames over loopback.
#include "sim/BoardSim.h"
#include "support/Loopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdint>
#include <functional>
#include <string>

namespace GuiTest {

// Processes events until done() holds or timeoutMs passed; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline std::string Word(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// Sends one command frame (the payload is whole words) and returns its reply frame, "" when
// the connection failed.
inline std::string Command(int socket, uint16_t code, const std::string& payload) {
    std::string frame = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8),
                         static_cast<char>(payload.size() / 4 + 1), 0};
    frame += payload;
    if (!Loopback::WriteAll(socket, frame)) {
        return {};
    }
    std::string reply(4, '\0');
    if (!Loopback::ReadExactly(socket, reply.data(), 4)) {
        return {};
    }
    reply.resize(4u * static_cast<uint8_t>(reply[2]));
    if (reply.size() > 4 && !Loopback::ReadExactly(socket, reply.data() + 4, reply.size() - 4)) {
        return {};
    }
    return reply;
}

// Payload of "open the network board" for the simulator on 127.0.0.1.
inline std::string OpenBoardPayload(const BoardSim& board) {
    std::string host = "127.0.0.1";
    host.resize(16, ' ');
    return Word(1) + host + Word(static_cast<uint32_t>(board.GetCommandPort())) +
           Word(static_cast<uint32_t>(board.GetDataPort()));
}

}  // namespace GuiTest
