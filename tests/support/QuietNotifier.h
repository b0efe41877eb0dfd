#pragma once
// A front end that supplies only the report operations without default bodies, and ignores them:
// for tests and benchmarks that need a notifier but look at none of its reports.
#include "public/Notifier.h"

class QuietNotifier : public KorvantePublic::Notifier {
public:
    void AddActivity(uint64_t, uint64_t, const std::string&, uint32_t, uint32_t,
                     uint32_t) override {}
    void RemoveActivity(uint64_t) override {}
    void AddLogMessage(const std::string&) override {}
    void AddLogHighlight(const std::string&) override {}
    void AddLogError(const std::string&) override {}
    void UpdateFlashProgress(std::thread::id, const std::string&, int) override {}
    void UpdateFlashInfo(std::thread::id, const std::string&) override {}
    void EndProgress(std::thread::id, bool, int, int, KorvantePublic::UpdaterState) override {}
    void AddBuffer(uint64_t, const std::string&, uint32_t, uint32_t, uint32_t, uint32_t,
                   uint32_t) override {}
    void SetBufferDataAvailable(uint64_t, uint32_t) override {}
    void SetBufferActivity(uint64_t, uint32_t) override {}
    void RemoveBuffer(uint64_t) override {}
    void SetBufferFrameError(uint64_t, const std::string&) override {}
};
