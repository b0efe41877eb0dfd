#pragma once
// Frame buffer of the network board: connects the board's data connection, receives whole
// frames straight into ring slots on its receive thread ("UsbBufferHandlerQueue") and serves
// the device's acquisition requests on the "BufferHandler" thread. A failed receive stops the
// buffer and the device's connections.
// Threading: the receive thread is the only producer; it waits on the transfer condition while
// no request runs or the ring is full. m_receiveThread is touched by Run and the destructor.
#include <atomic>
#include <memory>
#include <thread>

#include "acquisition/BufferHandler.h"

class SocketDeviceHandler;

class SocketBufferHandler : public BufferHandler {
public:
    static constexpr const char* kReceiveThreadName = "UsbBufferHandlerQueue";

    SocketBufferHandler(const BufferSettings& settings, Observer* registry,
                        std::shared_ptr<SocketDeviceHandler> device);
    ~SocketBufferHandler() override;

    void Run() override;
    void Stop() override;
    bool IsRunning(uint32_t endpoint) override;
    int32_t GetTransfersInFlight() override { return 0; }
    void Acquire() override;
    void ReleaseDevice() override;

private:
    void ReceiveLoop();
    void ReceiveFrames();
    void JoinReceiveThread();
    // The board's exclusive lock, taken at most once by this buffer.
    void LockBoard();
    void UnlockBoard();

    std::shared_ptr<SocketDeviceHandler> m_socketDevice;
    std::thread m_receiveThread;
    int32_t m_lastSlot = -1;  // receive thread only
    std::atomic<bool> m_holdsBoard{false};
};
