/*
 * Paces a recorded camera stream by counting ticks. AddTick adds one pending image, and Run waits
 * for a client, then reads and sends the next camera frame per tick, taking the tick off only
 * after the send. WaitUntilSent blocks the caller until the count drains to zero, the thread ends
 * or it is stopped. m_tickMutex and m_tickWake link the three, and every exit of Run goes through
 * SetStreaming(false), so no waiter is left hanging.
 */
#include "access/VideoReplay.h"

#include <poll.h>

#include <new>
#include <utility>
#include <vector>

#include "core/Observer.h"
#include "recording/HdfReader.h"

VideoReplay::VideoReplay(uint32_t camera, const SocketAddress& address, Observer* registry,
                         std::shared_ptr<HdfReader> reader)
    : DataPortBase(address, registry, 0, nullptr, false, false),
      m_reader(std::move(reader)),
      m_camera(camera) {
    // Usable only with a reader whose OpenCamera returns exactly 1; any other result leaves the
    // stream closed and Run ends at once.
    m_opened = m_reader && m_reader->OpenCamera(static_cast<int>(camera)) == 1;
}

VideoReplay::~VideoReplay() {
    CloseAndRelease();
    m_reader.reset();
}

bool VideoReplay::SetFormat(uint32_t cols, uint32_t rows, uint32_t channels, uint32_t type) {
    return m_format.Set(cols, rows, channels, type);
}

void VideoReplay::AddTick() {
    // Ticks before the format is known are dropped, so the count only holds images Run can size
    // and send.
    if (!m_format.IsSet()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_tickMutex);
        ++m_ticks;
    }
    m_tickWake.notify_all();
}

void VideoReplay::Stop() {
    DataPortBase::Stop();
    // Taken so a waiter that just found no stop is already waiting when it is woken.
    { std::lock_guard<std::mutex> lock(m_tickMutex); }
    m_tickWake.notify_all();
}

void VideoReplay::SetStreaming(bool streaming) {
    {
        std::lock_guard<std::mutex> lock(m_tickMutex);
        m_streaming = streaming;
        // Streaming and ended are opposites once set: SetStreaming(false) also marks the thread
        // done, which releases WaitUntilSent.
        m_ended = !streaming;
    }
    m_tickWake.notify_all();
}

bool VideoReplay::IsClientWaiting() {
    pollfd listening{GetListeningSocket(0), POLLIN, 0};
    // A zero timeout makes poll return at once; a readable listening socket means a connection is
    // pending.
    return listening.fd >= 0 && ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN);
}

void VideoReplay::WaitUntilSent(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_tickMutex);
    // A client that connected but was not yet taken in is waited for as well.
    const bool served = m_streaming || (!m_ended && IsClientWaiting());
    if (!served) {
        return;
    }
    // Wakes when every tick was sent (m_ticks back at 0 while streaming), not merely when the last
    // image was read.
    m_tickWake.wait_for(lock, limit,
                        [this] { return IsStopped() || m_ended || (m_streaming && m_ticks == 0); });
}

bool VideoReplay::WaitForTick() {
    std::unique_lock<std::mutex> lock(m_tickMutex);
    m_tickWake.wait(lock, [this] { return IsStopped() || m_ticks > 0; });
    return !IsStopped();
}

void VideoReplay::Run() {
    const uint32_t frameBytes = m_format.GetFrameBytes();
    std::vector<uint8_t> image;
    try {
        // A frame size too large to allocate ends the thread as not streaming instead of throwing
        // out of Run.
        image.resize(frameBytes);
    } catch (const std::bad_alloc&) {
        SetStreaming(false);
        return;
    }
    if (!m_format.IsSet() || !m_opened || !WaitForClients()) {
        SetStreaming(false);
        return;
    }
    SetStreaming(true);
    while (WaitForTick()) {
        const int result =
            m_reader->ReadCameraFrame(static_cast<int>(m_camera), image.data(), frameBytes,
                                      static_cast<int>(HdfReader::kNextCameraFrame), true);
        // Only a read result of 0 is sent; any other result except -2 uses up the tick without an
        // image, and a failed send ends the loop.
        if (result == 0 && !Send(image.data(), static_cast<int>(frameBytes))) {
            break;
        }
        if (result == -2) {
            break;  // every image of the stream went out
        }
        {
            std::lock_guard<std::mutex> lock(m_tickMutex);
            // Taken off only after Send, so a count of 0 seen by WaitUntilSent means the image has
            // gone out.
            --m_ticks;
        }
        m_tickWake.notify_all();
    }
    SetStreaming(false);
}
