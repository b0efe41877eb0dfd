#pragma once
// The windowed transpose of a tile of chirp rows into the range-Doppler transforms, in a plain
// form and an AVX2 form; both give identical values. Separate so that tests can compare them.
#include <complex>
#include <cstddef>

namespace RangeDopplerFill {

// Transform j of the tile receives, at position p < used, chirp p's column j times window[p].
// block: the tile's first column of chirp 0; chirps lie chirpStride values apart.
void Plain(const std::complex<float>* block, std::complex<float>* transforms, const float* window,
           size_t width, size_t chirpStride, size_t used, size_t nfft);

// Only on processors with AVX2. nextWidth: columns of the next tile, fetched ahead.
void Avx2(const std::complex<float>* block, std::complex<float>* transforms, const float* window,
          size_t width, size_t chirpStride, size_t used, size_t nfft, size_t nextWidth);

}  // namespace RangeDopplerFill
