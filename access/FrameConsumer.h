#pragma once
// Takes the frames of a live device's ring for one stage (a data port or a file writer): on its
// owner's thread it waits for a frame, takes it in the buffer's StateManager turn and hands it
// to a sink where it lies in the ring; its slot goes back to the producer once the sink has it.
// A raw log of the stage gets the frame before the sink does. Only a frame that carries its
// timestamp in its last 8 bytes is copied first (the ring's frame stays as the viewers see it).
// Threading: everything but Wake runs on the owner's thread; SetTimestampAtEnd and SetRawLog
// before that thread starts. The owner keeps the buffer alive and wakes the consumer (Wake)
// when it is stopped. The wait sleeps on the buffer until a frame is there, the buffer or the
// owner is stopped, or the idle wait is up; it never polls.
#include <cstdint>
#include <memory>

#include "access/FrameSink.h"

class BufferHandler;
class HdfWriter;
class Observer;
class ThreadBase;

class FrameConsumer {
public:
    // What one take found.
    enum class Take { kFrame, kNone, kClosed };
    // Why Run returned: the owner was stopped, the buffer closed, or the sink refused a frame.
    enum class End { kStopped, kClosing, kRefused };

    // owner: the thread object whose stop ends the loop; idleWaitMs: the longest sleep before
    // the sink is told it is idle and the stop flag is looked at again.
    FrameConsumer(ThreadBase& owner, Observer* registry, BufferHandler* buffer, int idleWaitMs);
    FrameConsumer(const FrameConsumer&) = delete;
    FrameConsumer& operator=(const FrameConsumer&) = delete;

    // Takes frames of n x nrChn x mult; false when a ring could not hold such a frame (nor a
    // port send it in one block).
    bool Allocate(int64_t n, uint32_t nrChn, uint32_t mult);
    // The frame's timestamp goes into its last 8 bytes, low byte first, of a copy made for it;
    // false when there is no memory for the copy.
    bool SetTimestampAtEnd(bool on);
    // Every frame taken is also written to this recording's channel datasets.
    void SetRawLog(std::shared_ptr<HdfWriter> writer);

    // Takes frames and hands them to the sink until the owner is stopped, the buffer closes
    // or the sink refuses one.
    End Run(FrameSink& sink);
    // Ends the wait on the buffer at once.
    void Wake();

    uint32_t GetFrameSize() const { return m_frameSize; }

private:
    // A taken frame: where it lies in the ring, until the buffer's ReleaseFrame.
    Take TakeFrame(const uint8_t*& frame);
    // The taken frame to the raw log and the sink; false when the sink refuses it.
    bool Deliver(FrameSink& sink, const uint8_t* frame);

    ThreadBase& m_owner;
    Observer* m_registry;     // not owned
    BufferHandler* m_buffer;  // not owned; the owner keeps it
    int m_idleWaitMs;
    std::unique_ptr<uint8_t[]> m_stamped;  // the copy that carries the timestamp
    uint32_t m_frameSize = 0;
    uint64_t m_timestamp = 0;
    bool m_timestampAtEnd = false;
    std::unique_ptr<HdfFrameSink> m_rawLog;
};
