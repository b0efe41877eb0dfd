#include "computation/FFTWHandler.h"

#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The one planner of the process: the FFTW planner must not run on two threads at once, so
// plans are made (and destroyed) one at a time, each in a turn of its own. A plan of the sizes
// radars use, and a destruction, go before huge plans that wait.
struct Planner {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    bool busy = false;     // a turn is taken
    int plans = 0;         // plans being made or waited for
    int firstWaiting = 0;  // turns waiting that go before huge plans
};

Planner& ThePlanner() {
    static Planner planner;
    return planner;
}

// One turn at the planner, held for its scope.
class PlannerTurn {
public:
    enum class Use { kPlan, kHugePlan, kDestroy };

    explicit PlannerTurn(Use use) : m_use(use), m_planner(ThePlanner()) {
        std::unique_lock<std::mutex> lock(m_planner.mutex);
        const bool first = use != Use::kHugePlan;
        m_othersAsking = m_planner.plans > 0;
        m_planner.plans += use == Use::kDestroy ? 0 : 1;
        m_planner.firstWaiting += first ? 1 : 0;
        m_planner.changed.wait(
            lock, [&] { return !m_planner.busy && (first || m_planner.firstWaiting == 0); });
        m_planner.firstWaiting -= first ? 1 : 0;
        m_planner.busy = true;
    }
    ~PlannerTurn() {
        {
            std::lock_guard<std::mutex> lock(m_planner.mutex);
            m_planner.busy = false;
            m_planner.plans -= m_use == Use::kDestroy ? 0 : 1;
        }
        m_planner.changed.notify_all();
    }
    PlannerTurn(const PlannerTurn&) = delete;
    PlannerTurn& operator=(const PlannerTurn&) = delete;

    // Another plan was being made or waited for when this turn was asked for.
    bool OthersAsking() const { return m_othersAsking; }

private:
    Use m_use;
    Planner& m_planner;
    bool m_othersAsking = false;
};

// Sizes handed to FFTW are ints; everything is checked in 64 bits first.
constexpr uint64_t kMaxElements = INT_MAX;

// A measured plan searches while it holds the planner's turn, and every other computation that
// needs a plan waits for it: a search that takes longer than this gives the estimated plan
// instead. What it measured so far stays known to the planner for the next plan of that size.
constexpr double kPlanningSeconds = 0.25;

// Beyond this many points in one plan (all its transforms together) a single timing run of the
// batch would by itself outlast that bound, so such plans are estimated instead of measured.
// Both compute the same transform; an estimated plan may only run slower.
constexpr uint64_t kMostMeasuredPoints = uint64_t(1) << 22;

// Plans up to this many points (the tiles of the levels, the maps radars use) are always
// measured, and go before huge plans that wait. A larger plan asked while another plan is being
// made or waited for is estimated at once. So a plan of radar size waits for at most one huge
// plan (the one being made when it was asked) and the other radar-size plans that wait.
constexpr uint64_t kRadarPoints = uint64_t(1) << 18;

}  // namespace

FFTWHandler::FFTWHandler() = default;

FFTWHandler::~FFTWHandler() {
    Release();
}

void FFTWHandler::Configure(uint32_t kind, uint32_t length, uint32_t count) {
    m_kind = kind;
    m_length = length;
    m_count = count;
}

uint32_t* FFTWHandler::ConfigureND(uint32_t kind, int32_t rank, const uint32_t* dimensions,
                                   uint32_t count) {
    delete[] m_dimensions;
    m_dimensions = nullptr;
    m_kind = kind;
    m_count = count;
    m_rank = 0;
    if (rank < 1 || dimensions == nullptr) {
        return nullptr;
    }
    m_dimensions = new (std::nothrow) uint32_t[rank];
    if (m_dimensions == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < rank; ++i) {
        m_dimensions[i] = dimensions[i];
    }
    m_rank = rank;
    return m_dimensions;
}

bool FFTWHandler::AllocateArrays(uint64_t inputLength, uint64_t outputLength, bool complexInput) {
    // A repeated Init replaces the arrays and plan of the previous one.
    FreeArrays();
    if (complexInput) {
        m_complexInput = fftwf_alloc_complex(inputLength);
    } else {
        m_realInput = fftwf_alloc_real(inputLength);
    }
    m_output = fftwf_alloc_complex(outputLength);
    const bool inputMissing = complexInput ? m_complexInput == nullptr : m_realInput == nullptr;
    if (inputMissing || m_output == nullptr) {
        Release();
        return false;
    }
    m_inputOwned = true;
    m_outputOwned = true;
    m_inputLength = static_cast<uint32_t>(inputLength);
    m_outputLength = static_cast<uint32_t>(outputLength);
    return true;
}

bool FFTWHandler::CreateRealBuffers() {
    if (m_kind != kRealToComplex || m_length == 0 || m_count == 0) {
        Release();
        return false;
    }
    const uint64_t inputLength = static_cast<uint64_t>(m_length) * m_count;
    const uint64_t outputLength = static_cast<uint64_t>(m_length * 0.5 + 1) * m_count;
    if (inputLength > kMaxElements || outputLength > kMaxElements) {
        Release();
        return false;
    }
    return AllocateArrays(inputLength, outputLength, false);
}

bool FFTWHandler::CreateRealBuffersND() {
    if (m_kind != kRealToComplexND || m_rank < 1 || m_dimensions == nullptr || m_count == 0) {
        Release();
        return false;
    }
    uint64_t plane = 1;
    uint64_t outPlane = 1;
    for (int32_t i = 0; i < m_rank; ++i) {
        const uint64_t dim = m_dimensions[i];
        plane *= dim;
        outPlane *= (i == m_rank - 1) ? dim / 2 + 1 : dim;
        if (dim == 0 || plane > kMaxElements) {
            Release();
            return false;
        }
    }
    const uint64_t inputLength = plane * m_count;
    const uint64_t outputLength = outPlane * m_count;
    if (inputLength > kMaxElements || outputLength > kMaxElements) {
        Release();
        return false;
    }
    return AllocateArrays(inputLength, outputLength, false);
}

bool FFTWHandler::CreateComplexBuffers() {
    if ((m_kind != kComplexForward && m_kind != kComplexBackward) || m_length == 0 ||
        m_count == 0) {
        Release();
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(m_length) * m_count;
    if (length > kMaxElements) {
        Release();
        return false;
    }
    return AllocateArrays(length, length, true);
}

bool FFTWHandler::CreateComplexBuffersND() {
    if (m_kind != kComplexForwardND || m_rank < 1 || m_dimensions == nullptr || m_count == 0) {
        Release();
        return false;
    }
    uint64_t plane = 1;
    for (int32_t i = 0; i < m_rank; ++i) {
        plane *= m_dimensions[i];
        if (m_dimensions[i] == 0 || plane > kMaxElements) {
            Release();
            return false;
        }
    }
    const uint64_t length = plane * m_count;
    if (length > kMaxElements) {
        Release();
        return false;
    }
    return AllocateArrays(length, length, true);
}

bool FFTWHandler::CreatePlan() {
    const bool radarSize = m_inputLength <= kRadarPoints;
    const PlannerTurn turn(radarSize ? PlannerTurn::Use::kPlan : PlannerTurn::Use::kHugePlan);
    if (m_plan != nullptr) {
        fftwf_destroy_plan(m_plan);
        m_plan = nullptr;
    }
    // The time limit is planner state shared by the whole process: set under the lock.
    fftwf_set_timelimit(kPlanningSeconds);
    const bool measured =
        m_inputLength <= kMostMeasuredPoints && (radarSize || !turn.OthersAsking());
    const unsigned flags = measured ? FFTW_MEASURE : FFTW_ESTIMATE;
    const int length = static_cast<int>(m_length);
    const int count = static_cast<int>(m_count);
    switch (m_kind) {
        case kRealToComplex: {
            if (m_realInput == nullptr || m_output == nullptr) {
                return false;
            }
            const int outDistance = static_cast<int>(m_length * 0.5 + 1);
            m_plan = fftwf_plan_many_dft_r2c(1, &length, count, m_realInput, nullptr, 1, length,
                                             m_output, nullptr, 1, outDistance, flags);
            break;
        }
        case kComplexForward:
        case kComplexBackward: {
            if (m_complexInput == nullptr || m_output == nullptr) {
                return false;
            }
            const int sign = m_kind == kComplexForward ? FFTW_FORWARD : FFTW_BACKWARD;
            m_plan = fftwf_plan_many_dft(1, &length, count, m_complexInput, nullptr, 1, length,
                                         m_output, nullptr, 1, length, sign, flags);
            break;
        }
        case kRealToComplexND:
        case kComplexForwardND: {
            const bool real = m_kind == kRealToComplexND;
            if ((real ? m_realInput == nullptr : m_complexInput == nullptr) ||
                m_output == nullptr || m_rank < 1 || m_count == 0) {
                return false;
            }
            // Every array the buffers hold is transformed: one batched plan over count arrays.
            std::vector<int> dims(m_rank);
            int inDistance = 1;
            int outDistance = 1;
            for (int32_t i = 0; i < m_rank; ++i) {
                dims[i] = static_cast<int>(m_dimensions[i]);
                inDistance *= dims[i];
                outDistance *= (real && i == m_rank - 1) ? dims[i] / 2 + 1 : dims[i];
            }
            if (real) {
                m_plan =
                    fftwf_plan_many_dft_r2c(m_rank, dims.data(), count, m_realInput, nullptr, 1,
                                            inDistance, m_output, nullptr, 1, outDistance, flags);
            } else {
                m_plan = fftwf_plan_many_dft(m_rank, dims.data(), count, m_complexInput, nullptr, 1,
                                             inDistance, m_output, nullptr, 1, outDistance,
                                             FFTW_FORWARD, flags);
            }
            break;
        }
        default:
            return false;
    }
    return m_plan != nullptr;
}

void FFTWHandler::Execute() {
    if (m_plan != nullptr) {
        fftwf_execute(m_plan);
    }
}

uint32_t FFTWHandler::GetRealInput(float*& input) const {
    if ((m_kind == kRealToComplex || m_kind == kRealToComplexND) && m_realInput != nullptr) {
        input = m_realInput;
        return m_inputLength;
    }
    input = nullptr;
    return 0;
}

uint32_t FFTWHandler::GetComplexInput(fftwf_complex*& input) const {
    if ((m_kind == kComplexForward || m_kind == kComplexBackward || m_kind == kComplexForwardND) &&
        m_complexInput != nullptr) {
        input = m_complexInput;
        return m_inputLength;
    }
    input = nullptr;
    return 0;
}

uint32_t FFTWHandler::GetOutput(fftwf_complex*& output) const {
    if (m_output != nullptr) {
        output = m_output;
        return m_outputLength;
    }
    output = nullptr;
    return 0;
}

void FFTWHandler::Release() {
    delete[] m_dimensions;
    m_dimensions = nullptr;
    m_rank = 0;
    FreeArrays();
}

void FFTWHandler::FreeArrays() {
    if (m_plan != nullptr) {
        // Destroying a plan touches planner state too.
        const PlannerTurn turn(PlannerTurn::Use::kDestroy);
        fftwf_destroy_plan(m_plan);
        m_plan = nullptr;
    }
    if (m_inputOwned) {
        fftwf_free(m_realInput);
        fftwf_free(m_complexInput);
    }
    if (m_outputOwned) {
        fftwf_free(m_output);
    }
    m_realInput = nullptr;
    m_complexInput = nullptr;
    m_output = nullptr;
    m_inputOwned = false;
    m_outputOwned = false;
    m_inputLength = 0;
    m_outputLength = 0;
}
