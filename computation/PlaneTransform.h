#pragma once
// What the computations that transform a frame's whole range-velocity plane at once (the 2-D
// range-Doppler map and the 3-D detection list) share: the refusals of settings both check, the
// complex product of their inner loops and the windowing of one chirp.
#include <complex>
#include <cstdint>

namespace PlaneTransform {

constexpr const char* kNotConfigured = "Not configured.";
constexpr const char* kBadIniN = "Range_IniN must lie below the smaller of N and Range_NFFT.";
constexpr const char* kMultBeyondNp = "RP_Mult is larger than Np.";
constexpr const char* kMultBeyondVelNfft = "RP_Mult is larger than Vel_NFFT.";
constexpr const char* kBadCut = "The range cut lies outside the range FFT.";
constexpr const char* kNoPlan = "The FFT buffers or plan could not be made.";

// Plain complex product; the library operator's NaN recovery keeps loops from vectorising.
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Windowed samples of one chirp into its row of the plane.
void WindowRow(const int16_t* samples, const float* window, float* row, int32_t count);

}  // namespace PlaneTransform
