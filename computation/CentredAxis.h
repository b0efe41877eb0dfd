#pragma once
// The one order in which the levels lay out a transform's bins around zero (the velocity axis of
// the maps, the angle axis of the detection lists): numpy's fftshift, for even and odd lengths
// alike. Position p of an axis of n bins holds the bin of signed frequency p - n / 2, so zero
// lies at position n / 2, an odd axis runs as many bins above zero as below and an even one one
// fewer above. Every transform bin is shown exactly once.
namespace CentredAxis {

// Position of frequency 0.
template <typename Int>
constexpr Int Zero(Int n) {
    return n / 2;
}

// Signed frequency, in bins, at position p.
template <typename Int>
constexpr Int Offset(Int p, Int n) {
    return p - n / 2;
}

// Transform bin of the most negative frequency, shown at position 0: positions 0 .. Zero(n) - 1
// take bins FirstNegative(n) .. n - 1, positions Zero(n) .. n - 1 take bins 0 .. n - 1 - Zero(n).
template <typename Int>
constexpr Int FirstNegative(Int n) {
    return n - n / 2;
}

// Transform bin shown at position p (0 <= p < n).
template <typename Int>
constexpr Int Bin(Int p, Int n) {
    return p < Zero(n) ? p + FirstNegative(n) : p - Zero(n);
}

// Visits every position of an axis of n bins with the transform bin it shows: take(p, Bin(p, n)),
// in two runs of consecutive positions and bins, so that a loop over them vectorises.
template <typename Int, typename Take>
inline void Arrange(Int n, Take take) {
    const Int zero = Zero(n);
    const Int negative = FirstNegative(n);
    for (Int p = zero; p < n; ++p) {
        take(p, p - zero);
    }
    for (Int p = 0; p < zero; ++p) {
        take(p, p + negative);
    }
}

}  // namespace CentredAxis
