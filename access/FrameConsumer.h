#pragma once
// Takes the frames of a live device's ring for one stage (a data port or a file writer): on its
// owner's thread it waits for a frame, takes it in the buffer's StateManager turn, copies it out
// and hands the copy to a sink. The copy is the consumer's own; a raw log of the stage gets it
// before the sink does.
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

    // Sizes the copy for frames of n x nrChn x mult; false when a ring could not hold such a
    // frame (nor a port send it in one block) or there is no memory for it.
    bool Allocate(int64_t n, uint32_t nrChn, uint32_t mult);
    // The frame's timestamp goes into its last 8 bytes, low byte first.
    void SetTimestampAtEnd(bool on) { m_timestampAtEnd = on; }
    // Every frame taken is also written to this recording's channel datasets.
    void SetRawLog(std::shared_ptr<HdfWriter> writer);

    // Takes frames and hands them to the sink until the owner is stopped, the buffer closes
    // or the sink refuses one.
    End Run(FrameSink& sink);
    // Ends the wait on the buffer at once.
    void Wake();

    uint32_t GetFrameSize() const { return m_frameSize; }

private:
    Take TakeFrame();

    ThreadBase& m_owner;
    Observer* m_registry;     // not owned
    BufferHandler* m_buffer;  // not owned; the owner keeps it
    int m_idleWaitMs;
    std::unique_ptr<uint8_t[]> m_frame;
    uint32_t m_frameSize = 0;
    uint64_t m_timestamp = 0;
    bool m_timestampAtEnd = false;
    std::unique_ptr<HdfFrameSink> m_rawLog;
};
