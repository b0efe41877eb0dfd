#!/usr/bin/python3
"""Checks the angles of detection records against numpy, written from the angle axis's
definition: the angle of a record is that of the peak column of the Ang_NFFT-point transform of
its own NrChn channel values, the transform in numpy's order (numpy.fft.fftshift, straight ahead
at column Ang_NFFT // 2, odd lengths too), column k at sin = 2 (k - Ang_NFFT // 2) / Ang_NFFT;
with interpolation between columns by the parabola through the peak and its two neighbours
(not at the first or last column), with a flip its sign turned, with one channel 0.

  angle_records.py LAYOUT BLOCKS

LAYOUT is a JSON object: angNfft, nrChn, interpolate, flip, blockBytes, and where the records of
a block lie: first (byte of the first record), stride (bytes from record to record), values
(byte of the channel values within a record, complex64). A block's records end at the first one
whose range, velocity, magnitude and angle are 0. BLOCKS holds the blocks back to back.
Prints the records checked; fails on a record numpy places elsewhere, or on no record at all.
"""
import json
import sys

import numpy as np

TOLERANCE = 1e-4  # radians; half a column of 63 is 0.016 in sine


def numpy_angles(values, a, interpolate, flip):
    """The angles numpy gives a cell: one per column as high as the peak within float rounding."""
    if len(values) == 1:
        return [0.0]
    spectrum = np.abs(np.fft.fftshift(np.fft.fft(values.astype(np.complex128), a)))
    sines = 2.0 * np.fft.fftshift(np.fft.fftfreq(a))
    angles = []
    for k in np.nonzero(spectrum >= spectrum.max() * (1.0 - 1e-5))[0]:
        s = sines[k]
        if interpolate and 0 < k < a - 1:
            left, peak, right = spectrum[k - 1:k + 2]
            s += (left - right) / (left - 2.0 * peak + right) / a
        angle = float(np.arcsin(np.clip(s, -1.0, 1.0)))
        angles.append(-angle if flip else angle)
    return angles


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        c = json.load(f)
    data = np.fromfile(argv[2], dtype=np.uint8)
    size, first, stride, at = c["blockBytes"], c["first"], c["stride"], c["values"]
    nrchn, a = c["nrChn"], c["angNfft"]
    checked, wrong = 0, []
    for b in range(data.size // size):
        block = data[b * size:(b + 1) * size]
        for r in range(first, size - stride + 1, stride):
            head = block[r:r + 16].view("<f4")
            if (head == 0).all():
                break
            values = block[r + at:r + at + 8 * nrchn].view("<c8")
            want = numpy_angles(values, a, c["interpolate"], c["flip"])
            if min(abs(float(head[3]) - w) for w in want) > TOLERANCE:
                wrong.append("block %d record %d at %.3f m, %.3f m/s: angle %.6f, numpy %s"
                             % (b, (r - first) // stride, head[0], head[1], head[3],
                                ", ".join("%.6f" % w for w in want)))
            checked += 1
    print("%d records checked, %d at angles numpy does not give" % (checked, len(wrong)))
    for line in wrong[:20]:
        print(line)
    return 1 if wrong or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
