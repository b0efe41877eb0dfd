// Time to make an FFT plan: one transform of growing length (the range profile plans one
// transform of Range_NFFT points per tile), and batches on both sides of the most points a plan
// is measured for (past it the plan is estimated). Every plan starts from a planner that knows
// nothing, as in a fresh server. The other benchmarks are what another client pays: the time its
// small plan takes while one plan of 2^20 points, or eight different huge plans asked at once,
// are being made on other threads. Counters: plan_ms (mean per plan), exec_ms (one execution of
// the plan made), all_ms (until every plan of the eight clients is made).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "computation/FFTWHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One real-to-complex plan of count transforms of length points, made from no wisdom; the time
// CreatePlan took.
Clock::duration MakePlan(FFTWHandler& fft, uint32_t length, uint32_t count) {
    fft.Configure(FFTWHandler::kRealToComplex, length, count);
    if (!fft.CreateRealBuffers()) {
        return Clock::duration::zero();
    }
    const auto start = Clock::now();
    fft.CreatePlan();
    return Clock::now() - start;
}

void BM_CreatePlan(benchmark::State& state) {
    const auto length = static_cast<uint32_t>(state.range(0));
    const auto count = static_cast<uint32_t>(state.range(1));
    double planMs = 0.0;
    double execMs = 0.0;
    for (auto _ : state) {
        // Nothing else plans in this program, so the planner's memory may be cleared here.
        fftwf_forget_wisdom();
        FFTWHandler fft;
        const Clock::duration took = MakePlan(fft, length, count);
        if (!fft.HasPlan()) {
            state.SkipWithError("no plan");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        planMs += Ms(took);
        float* in = nullptr;
        const uint32_t values = fft.GetRealInput(in);
        for (uint32_t i = 0; i < values; ++i) {
            in[i] = static_cast<float>(i % 97);
        }
        fft.Execute();  // the first run pages the arrays in
        const auto start = Clock::now();
        fft.Execute();
        execMs += Ms(Clock::now() - start);
    }
    const double plans = static_cast<double>(state.iterations());
    state.counters["plan_ms"] = planMs / plans;
    state.counters["exec_ms"] = execMs / plans;
}
BENCHMARK(BM_CreatePlan)
    ->ArgNames({"length", "count"})
    ->Args({512, 1})
    ->Args({4096, 1})
    ->Args({16384, 1})
    ->Args({65536, 1})
    ->Args({1 << 18, 1})
    ->Args({1024, 256})
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 4})
    ->Args({1 << 20, 5})
    ->Args({16, 1 << 18})
    ->Args({16, (1 << 18) + 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The plan of another computation (512 points, as a typical range profile) made while a plan of
// 2^20 points is in the making.
void BM_SmallPlanBehindHugePlan(benchmark::State& state) {
    double waitMs = 0.0;
    for (auto _ : state) {
        fftwf_forget_wisdom();
        std::thread huge([] {
            FFTWHandler fft;
            MakePlan(fft, 1 << 20, 1);
        });
        // Time enough for the huge plan to take the planner.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FFTWHandler small;
        const Clock::duration took = MakePlan(small, 512, 1);
        huge.join();
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        waitMs += Ms(took);
    }
    state.counters["plan_ms"] = waitMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SmallPlanBehindHugePlan)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Eight clients ask for different huge transforms at once (Range_NFFT 0x90000 to 0x100000 and
// the prime 999983), and another client's small plan is asked while they are planned: the time
// that plan takes is what the other client waits for its port.
void BM_SmallPlanBehindHugePlans(benchmark::State& state) {
    const uint32_t lengths[] = {0x90000, 0xA0000, 0xB0000,  0xC0000,
                                0xD0000, 0xE0000, 0x100000, 999983};
    double waitMs = 0.0;
    double allMs = 0.0;
    for (auto _ : state) {
        fftwf_forget_wisdom();
        const auto start = Clock::now();
        std::vector<std::thread> huge;
        for (const uint32_t length : lengths) {
            huge.emplace_back([length] {
                FFTWHandler fft;
                MakePlan(fft, length, 1);
            });
        }
        // Time enough for the huge plans to be asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FFTWHandler small;
        const Clock::duration took = MakePlan(small, 512, 1);
        for (std::thread& thread : huge) {
            thread.join();
        }
        allMs += Ms(Clock::now() - start);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        waitMs += Ms(took);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["plan_ms"] = waitMs / runs;
    state.counters["all_ms"] = allMs / runs;
}
BENCHMARK(BM_SmallPlanBehindHugePlans)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchMain::Run(argc, argv);
}
