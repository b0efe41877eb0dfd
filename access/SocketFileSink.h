#pragma once
// Receives one port stream for a FileSink: connects to the port as its client and hands every
// whole block to the owner. Blocks have the fixed size of the stream; a short read ends it.
// Threading: Run on its own thread (the owner's for the first port, "FileWriter" for others);
// Stop from any thread ends the connection and with it Run.
#include <chrono>
#include <cstdint>
#include <memory>

#include "access/DataPortInfo.h"
#include "core/SocketBase.h"

class FileSink;

class SocketFileSink : public SocketBase {
public:
    // How long a port that does not listen yet is tried again (an extension process listens
    // only once it has described itself), and the pause between tries.
    static constexpr std::chrono::milliseconds kListenWait{4000};
    static constexpr std::chrono::milliseconds kRetryPause{10};

    // owner outlives the sink (it joins the sink's thread before it goes); index: the camera's
    // index for camera streams, -1 otherwise.
    SocketFileSink(FileSink* owner, const DataPortInfo& port, int32_t index);
    ~SocketFileSink() override;

    void Run() override;

    uint32_t GetBlockSize() const { return m_blockSize; }

private:
    bool ConnectWhenListening();

    SocketAddress m_address;
    FileSink* m_owner;
    uint32_t m_kind;
    int32_t m_index;
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_blockSize = 0;
};
