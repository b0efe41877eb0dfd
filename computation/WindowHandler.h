#pragma once
// The one "WindowHandler" thread of the server that serves the extension processes' message
// channels. It sleeps until it has something to serve or is stopped. UNBUILT: the channels come
// with the extension processes; until then it only waits for its stop.
// Threading: m_active and the stop request are guarded by m_activityMutex.
#include "core/ThreadBase.h"

#include <condition_variable>
#include <mutex>

class WindowHandler : public ThreadBase {
public:
    WindowHandler();
    ~WindowHandler() override;

    void Run() override;
    void Stop() override;

private:
    std::mutex m_activityMutex;
    std::condition_variable m_activity;
    int m_active = 0;  // things to serve, plus one once a stop is requested
};
