#pragma once
// A simulated FMCW radar front end: raw frames (Mult chirps x NrChn channels x N samples, signed
// 16 bit, chirp-major) holding beat tones of point targets placed on the FFT grids, plus noise.
// Single-threaded; one instance per test or benchmark.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

struct FmcwTarget {
    double rangeBin = 0.0;    // bin of the range FFT (length rangeNfft)
    double dopplerBin = 0.0;  // bin of the velocity FFT (length velNfft), signed
    double angleBin = 0.0;    // bin j of the angle FFT (length angNfft): sin(angle) = 2j / angNfft
    double amplitude = 0.0;   // peak amplitude of the tone in raw counts
    double phase = 0.0;       // phase at chirp 0, channel 0, middle of the chirp (radians)
    double rangeRate = 0.0;   // range bins it moves from one chirp to the next
};

class FmcwFrameSimulator {
public:
    FmcwFrameSimulator(int n, int nrChn, int mult, int rangeNfft, int velNfft, int angNfft);

    void AddTarget(const FmcwTarget& target);
    void ClearTargets();
    // Gaussian noise of this standard deviation in raw counts, from a fixed seed.
    void SetNoise(double sigma, uint32_t seed);
    // Restarts the chirp counter that drives the Doppler phase.
    void Restart();

    size_t FrameSamples() const;
    // Writes the next frame; the chirp counter goes on across frames.
    void NextFrame(int16_t* frame);
    std::vector<int16_t> NextFrame();

private:
    int m_n;
    int m_nrChn;
    int m_mult;
    int m_rangeNfft;
    int m_velNfft;
    int m_angNfft;
    double m_noise = 0.0;
    int64_t m_chirp = 0;
    std::vector<FmcwTarget> m_targets;
    std::mt19937 m_random;
    std::vector<double> m_work;
};
