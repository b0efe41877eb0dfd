#pragma once
// Where the frames of one stage go: the stage's consumer hands each frame once, on its own
// thread, to one sink. The socket form sends each frame as one block to a port's client; the
// HDF5 form writes each frame as one row of a recording.
#include <cstdint>
#include <memory>

class HdfWriter;
class SocketBase;

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One frame and its millisecond timestamp; false ends the consumer that hands it.
    virtual bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) = 0;
    // No frame came within the consumer's idle wait.
    virtual void Idle() {}
};

// Sends each frame in one Send of exactly its size. With a limit the stream ends after that
// many frames, unless it is kept alive.
class SocketFrameSink : public FrameSink {
public:
    explicit SocketFrameSink(SocketBase& socket, uint32_t limit = 0, bool keepAlive = false);

    bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;

private:
    SocketBase& m_socket;
    uint32_t m_limit;
    bool m_keepAlive;
    uint32_t m_sent = 0;  // the consumer thread's
};

// Writes each frame into a recording: raw frames with their timestamp into the channel
// datasets, computed frames as one row of the level datasets made before. A failed write is
// the recording's own error (HdfWriter keeps it); the stream goes on.
class HdfFrameSink : public FrameSink {
public:
    enum class Rows { kRaw, kLevel };

    // The writer outlives the sink.
    HdfFrameSink(HdfWriter& writer, Rows rows);
    // The sink keeps the writer (a log recording that ends with its stage).
    HdfFrameSink(std::shared_ptr<HdfWriter> writer, Rows rows);

    bool Put(const uint8_t* frame, uint32_t bytes, uint64_t timestamp) override;
    // Lets the recording checkpoint a stall.
    void Idle() override;

private:
    std::shared_ptr<HdfWriter> m_keep;
    HdfWriter& m_writer;
    Rows m_rows;
};
