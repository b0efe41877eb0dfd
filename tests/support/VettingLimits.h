#pragma once
// Limits of a vetter that a test steers as it goes (HdfVetting::Limits): each is the program's
// until the test sets it. Fields are read by the vetting threads while the test changes them.
// Its checks run in the test programs' checker (kChecker), whose children do what childFirst and
// limited ask. Header-only.
#include "recording/guard/HdfVetting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

class VettingLimits : public HdfVetting::Limits {
public:
    // The checker program built for the tests beside the program's (tests/host/CheckerFirst.cpp).
    static constexpr const char* kChecker = "korvante-hdfcheck-test";

    int CheckMilliseconds() const override { return checkMilliseconds; }
    uint64_t BudgetBytes() const override { return budgetBytes; }
    uint64_t ImageBytes() const override { return imageBytes; }
    uint64_t EditBytes() const override { return editBytes; }
    size_t Verdicts() const override { return verdicts; }
    uint32_t ChildFirst() const override { return childFirst; }
    HdfVetting::LimitedChecks Limited() const override { return limited; }
    bool Walks() const override { return walks; }
    const char* CheckerProgram() const override { return kChecker; }
    void BeforeCheck() const override {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(m_stepMutex);
            step = m_beforeCheck;
        }
        if (step) {
            step();
        }
    }

    // What runs between a walk and its check from now on (none: nothing).
    void SetBeforeCheck(std::function<void()> step) {
        std::lock_guard<std::mutex> lock(m_stepMutex);
        m_beforeCheck = std::move(step);
    }

    std::atomic<int> checkMilliseconds{Programs().CheckMilliseconds()};
    std::atomic<uint64_t> budgetBytes{Programs().BudgetBytes()};
    std::atomic<uint64_t> imageBytes{Programs().ImageBytes()};
    std::atomic<uint64_t> editBytes{Programs().EditBytes()};
    // Asked once, as the vetter is made.
    size_t verdicts = Programs().Verdicts();
    std::atomic<uint32_t> childFirst{0};
    std::atomic<HdfVetting::LimitedChecks> limited{HdfVetting::LimitedChecks::kNever};
    std::atomic<bool> walks{true};

private:
    static const HdfVetting::Limits& Programs() {
        static const HdfVetting::Limits programs;
        return programs;
    }

    mutable std::mutex m_stepMutex;
    std::function<void()> m_beforeCheck;  // guarded by m_stepMutex
};
