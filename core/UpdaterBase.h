#pragma once
// One-shot job (firmware flashing, recording conversion) whose end is reported to the user.
// The job runs on UpdaterThreadEntry, which times it and reports EndProgress with its State.
#include "core/ThreadBase.h"
#include "public/UpdaterState.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

namespace KorvantePublic {
class Notifier;
}

class UpdaterBase : public ThreadBase {
public:
    // 0 is success; every other value is a failure code of the job class.
    using State = KorvantePublic::UpdaterState;
    static constexpr State kSuccess = KorvantePublic::kUpdaterSuccess;
    static constexpr State kAborted = KorvantePublic::kUpdaterAborted;

    // Calendar time in whole seconds that times the job; tests replace it so the timing
    // report needs no waiting.
    using Clock = std::function<std::time_t()>;

    UpdaterBase();
    ~UpdaterBase() override;

    State GetState() const;

    // Set before the job's thread starts.
    void SetClock(Clock clock);
    std::time_t Now() const;

protected:
    void SetState(State state);
    friend void UpdaterThreadEntry(std::shared_ptr<UpdaterBase> job,
                                   KorvantePublic::Notifier* notifier);

    // Written by the job's own thread, read by others after (or while) it runs.
    std::atomic<State> m_state{kSuccess};

private:
    Clock m_clock;
};

// Runs the job and, when a notifier is given, reports EndProgress on the job's own thread with
// the success flag, whole minutes and remaining whole seconds of the run time, and the State.
void UpdaterThreadEntry(std::shared_ptr<UpdaterBase> job, KorvantePublic::Notifier* notifier);
