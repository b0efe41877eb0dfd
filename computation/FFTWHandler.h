#pragma once
// Owner of one single-precision FFTW plan with its aligned input and output arrays. Plan
// creation is serialised process-wide (the FFTW planner is not thread-safe); Execute runs
// without a lock on the one thread of the owning computation.
#include <fftw3.h>

#include <cstdint>

class FFTWHandler {
public:
    static constexpr uint32_t kRealToComplex = 0;     // many 1-D real-to-complex
    static constexpr uint32_t kComplexForward = 1;    // many 1-D complex forward
    static constexpr uint32_t kComplexBackward = 2;   // many 1-D complex backward
    static constexpr uint32_t kRealToComplexND = 3;   // N-D real-to-complex, count arrays
    static constexpr uint32_t kComplexForwardND = 4;  // N-D complex forward, count arrays

    FFTWHandler();
    virtual ~FFTWHandler();
    FFTWHandler(const FFTWHandler&) = delete;
    FFTWHandler& operator=(const FFTWHandler&) = delete;

    // 1-D kinds 0, 1, 2: count transforms of length points.
    void Configure(uint32_t kind, uint32_t length, uint32_t count);
    // N-dimensional kinds 3, 4: count arrays of rank dimensions (slowest first). Returns the
    // owned copy of the dimensions, or null when it could not be made.
    uint32_t* ConfigureND(uint32_t kind, int32_t rank, const uint32_t* dimensions, uint32_t count);

    // Buffer creation per kind family; false (and everything released) on a kind mismatch,
    // an impossible size or an allocation failure.
    bool CreateRealBuffers();
    bool CreateRealBuffersND();
    bool CreateComplexBuffers();
    bool CreateComplexBuffersND();

    // Makes the plan in a turn at the process's planner: measured (FFTW_MEASURE, which
    // overwrites the arrays) with a bounded search, or estimated when the batch is too large to
    // time quickly, or when it is huge and other plans are being made or waited for.
    bool CreatePlan();
    void Execute();

    // Input and output arrays with their lengths in elements; 0 and no pointer when absent.
    uint32_t GetRealInput(float*& input) const;
    uint32_t GetComplexInput(fftwf_complex*& input) const;
    uint32_t GetOutput(fftwf_complex*& output) const;

    uint32_t GetKind() const { return m_kind; }
    bool HasPlan() const { return m_plan != nullptr; }

    // Frees dimensions, arrays and plan; safe to call again.
    void Release();

private:
    // Destroys the plan and frees the arrays; keeps kind, sizes and dimensions.
    void FreeArrays();
    // Frees the previous arrays and allocates an input of the kind's type and a complex output.
    bool AllocateArrays(uint64_t inputLength, uint64_t outputLength, bool complexInput);

    uint32_t m_kind = 0;
    uint32_t m_length = 0;
    uint32_t m_count = 0;
    int32_t m_rank = 0;
    uint32_t* m_dimensions = nullptr;
    bool m_inputOwned = false;
    uint32_t m_inputLength = 0;
    float* m_realInput = nullptr;
    fftwf_complex* m_complexInput = nullptr;
    bool m_outputOwned = false;
    uint32_t m_outputLength = 0;
    fftwf_complex* m_output = nullptr;
    fftwf_plan m_plan = nullptr;
};
