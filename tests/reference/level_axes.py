#!/usr/bin/env python3
"""Expected range/velocity axes and detection search windows for a table of parameter sets.

Reads one case per line from the file named on the command line:
  name fStrt fStop TRampUp fs N NFFT RMin RMax Tp Np VelNFFT VelMin VelMax UseVel Range1 Range2
and prints per case:
  name rFirst rLast rCount minBin maxBin rStep vFirst vLast vCount vStep
       minVelBin maxVelBin single touchesFirst touchesLast s1Start s1Len s2Start s2Len
       range1Bin range2Bin
Computed from the radar relations directly with numpy, independently of the server code.
"""
import sys

import numpy as np

C = np.float64(299863380.46612763)


def round_half_away(x):
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def trunc(x):
    return int(np.trunc(x))


def bins_below(steps):
    """Whole steps toward zero; a range on a bin (up to rounding) gives that bin."""
    whole = np.round(steps)
    return int(whole) if abs(steps - whole) < 1e-9 else trunc(steps)


def range_axis(f0, f1, t_ramp, fs, nfft, r_min, r_max):
    bandwidth_rate = np.float64(f1 - f0) / np.float64(t_ramp)  # Hz per second
    # One FFT bin spans fs / nfft of beat frequency; range = c * f_beat / (2 * rate).
    bin_width = np.float64(fs) / nfft * C / (2.0 * bandwidth_rate)
    last_usable = (nfft / 2.0 - 1.0) / nfft * np.float64(fs) * C / (2.0 * bandwidth_rate)
    lo, hi = sorted((np.float64(r_min), np.float64(r_max)))
    if lo < 0:
        if hi < 0:
            hi = hi - lo
        lo = 0.0
    if hi > last_usable:
        if lo > last_usable:
            lo = max(0.0, last_usable - (hi - lo))
        hi = last_usable
    half = nfft // 2
    first_bin = int(round_half_away(lo / bin_width))
    last_bin = int(round_half_away(hi / bin_width) + 1)
    if not 0 <= first_bin <= half:
        first_bin = 0
    if not first_bin <= last_bin <= half:
        last_bin = half
    count = last_bin - first_bin + 1
    first = first_bin * bin_width
    last = last_bin * bin_width
    # Bin k of the cut lies at first + k * bin_width.
    return first, last, count, first_bin, last_bin, bin_width


def velocity_axis(f0, f1, tp, nfft):
    wavelength_half = C / (2.0 * (np.float64(f0) + np.float64(f1)) * 0.5)
    # The map's columns in numpy's order: fftshift of the transform's frequencies in bins.
    bins = np.fft.fftshift(np.fft.fftfreq(nfft)) * nfft
    velocities = bins / nfft / np.float64(tp) * wavelength_half
    first, last = velocities[0], velocities[-1]
    # One velocity bin turns the phase by 2 pi / nfft from one chirp to the next.
    return first, last, nfft, wavelength_half / nfft / np.float64(tp)


def windows(v_first, v_last, v_count, v_step, v_min, v_max, use_vel):
    if v_first > v_min:
        if v_first > v_max:
            v_max = v_max - v_min + v_first
        v_min = v_first
    if v_max > v_last:
        if v_min > v_last:
            v_min = max(v_first, v_last - (v_max - v_min))
        v_max = v_last
    # Each edge to its nearest bin.
    lo = int(np.floor((v_min - v_first) / v_step + 0.5))
    hi = int(np.floor((v_max - v_first) / v_step + 0.5))
    top = hi == v_count - 1
    seg2 = (0, 0)
    tf = tl = False
    if use_vel:
        single = True
        seg1 = [lo, hi - lo + 1]
        if lo == 0:
            seg1 = [1, hi]
            tf = True
        if top:
            seg1[1] -= 1
            tl = True
    elif lo == 0 and top:
        single, tf, tl = True, True, True
        seg1 = [1, v_count - 2]
    elif lo == 0:
        single = True
        seg1 = [hi + 2, v_count - hi - 3]
    elif top:
        single = True
        seg1 = [1, lo - 2]
    else:
        single = False
        seg1 = [1, lo - 2]
        seg2 = (hi + 2, v_count - hi - 3)
    return lo, hi, single, tf, tl, seg1[0], seg1[1], seg2[0], seg2[1]


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            fields = line.split()
            if not fields:
                continue
            name = fields[0]
            (f0, f1, t_ramp, fs, n, nfft, r_min, r_max, tp, np_, vel_nfft, v_min, v_max,
             use_vel, range1, range2) = fields[1:]
            nfft = int(nfft)
            vel_nfft = int(vel_nfft)
            r_first, r_last, r_count, min_bin, max_bin, r_step = range_axis(
                float(f0), float(f1), float(t_ramp), float(fs), nfft, float(r_min), float(r_max))
            v_first, v_last, v_count, v_step = velocity_axis(float(f0), float(f1), float(tp),
                                                             vel_nfft)
            win = windows(v_first, v_last, v_count, v_step, float(v_min), float(v_max),
                          int(use_vel) != 0)
            thresholds = []
            for value in (float(range1), float(range2)):
                thresholds.append(value if 0.0 <= value < r_last else r_last)
            lo_r, hi_r = min(thresholds), max(thresholds)
            bin1 = bins_below((lo_r - r_first) / r_step)
            bin2 = bins_below((hi_r - r_first) / r_step)
            out = [name, repr(float(r_first)), repr(float(r_last)), r_count, min_bin, max_bin,
                   repr(float(r_step)), repr(float(v_first)), repr(float(v_last)), v_count,
                   repr(float(v_step))]
            out += [int(x) for x in win]
            out += [bin1, bin2]
            print(" ".join(str(x) for x in out))


if __name__ == "__main__":
    main()
