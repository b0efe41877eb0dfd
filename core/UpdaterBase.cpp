/*
 * Holds a job's atomic state and its replaceable clock, and runs the job on its thread.
 * UpdaterThreadEntry times Run with Now, turns a run that threw while still at kSuccess into
 * kAborted, and reports the result to the notifier.
 */
#include "core/UpdaterBase.h"

#include "public/Notifier.h"

#include <thread>

UpdaterBase::UpdaterBase() = default;

UpdaterBase::~UpdaterBase() = default;

UpdaterBase::State UpdaterBase::GetState() const {
    return m_state.load();
}

void UpdaterBase::SetState(State state) {
    m_state.store(state);
}

void UpdaterBase::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

std::time_t UpdaterBase::Now() const {
    // An empty clock falls back to the system calendar time.
    return m_clock ? m_clock() : std::time(nullptr);
}

void UpdaterThreadEntry(std::shared_ptr<UpdaterBase> job, KorvantePublic::Notifier* notifier) {
    if (!job) {
        return;
    }
    const std::time_t start = job->Now();
    // A job that threw after setting its own failure code keeps that code.
    if (!RunGuarded(*job) && job->GetState() == UpdaterBase::kSuccess) {
        // The user must see the job fail even when it died before setting a code.
        job->SetState(UpdaterBase::kAborted);
    }
    const std::time_t end = job->Now();
    if (notifier == nullptr) {
        return;
    }
    const double elapsed = static_cast<double>(end - start);
    const UpdaterBase::State state = job->GetState();
    // Example: a 125-second run gives 2 minutes and 5 seconds.
    const int minutes = static_cast<int>(elapsed / 60.0);
    const int seconds = static_cast<int>(elapsed) % 60;
    notifier->EndProgress(std::this_thread::get_id(), state == UpdaterBase::kSuccess, minutes,
                          seconds, state);
}
