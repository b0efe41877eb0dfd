#!/usr/bin/python3
"""Independent numpy float32 reference of the two-dimensional range-Doppler map and the
three-dimensional detection list, written from their formulas. The 3-D cube is computed the
long way: the whole zero-padded (angle, velocity, range) array and one fftn.

  fmcw_variants.py rd2d   CONFIG RAW FRAMES OUT   raw frames -> maps (complex64 per frame)
  fmcw_variants.py cube3d CONFIG RAW FRAMES OUT   raw frames -> magnitude cubes (float32)
  fmcw_variants.py scan3d CONFIG CUBE FRAMES OUT  magnitude cubes -> 3-D detection-list frames

CONFIG is the JSON object of the chain reference (fmcw_chain.py): derived level settings with
axes, bins and segments as parsed.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fmcw_chain import range_of_bin, velocity_of_bin  # noqa: E402

F32 = np.float32
C64 = np.complex64
PI = 3.141592653589793


def modulus(z):
    """Single-precision modulus rounded from double precision, as the C library's hypotf."""
    re = z.real.astype(np.float64)
    im = z.imag.astype(np.float64)
    return np.sqrt(re * re + im * im).astype(F32)


def hanning(n):
    """Weights and their float32 running sum; the denominator is n, not n - 1."""
    x = (F32((1 - n) * 0.5) + np.arange(n, dtype=F32)).astype(np.float64)
    w = (0.5 * np.cos(6.283185307179586 * x / n) + 0.5).astype(F32)
    total = np.cumsum(w, dtype=F32)[-1] if n > 0 else F32(0)
    return w, F32(total)


def phases(count, factor, length, scale):
    """exp(i * theta) / scale with theta = k * pi * factor / length rounded to float32."""
    theta = (np.arange(count) * PI * factor / length).astype(F32)
    return (np.exp(1j * theta.astype(C64)).astype(C64) / scale).astype(C64)


def calibration(c):
    return (np.asarray(c["calRe"], F32) + 1j * np.asarray(c["calIm"], F32)).astype(C64)


def centred(n):
    """Transform bin shown at each position of a centred axis: position p holds bin p - n//2."""
    return (np.arange(n) - n // 2) % n


def rd2d(c, raw):
    """One raw frame -> NrChn x binCount x VelNFFT complex64."""
    n, ch, mult, nfft, ini = c["N"], c["NrChn"], c["Mult"], c["RangeNFFT"], c["iniN"]
    vel, np_ = c["VelNFFT"], c["Np"]
    h = nfft // 2 + 1
    wr, sr = hanning(h)
    wr = (wr * F32(0.0625)).astype(F32)
    r = phases(h, n, nfft, F32(float(sr) / c["FuSca"]))
    rc = (r[None, :] * calibration(c)[:, None]).astype(C64)  # rc(ch, k) = r[k] * cal[ch]
    wv, sv = hanning(np_)
    v = phases(vel, np_, vel, sv)
    win = (wr[:, None] * wv[None, :]).astype(F32)  # win(i, p)
    used = min(n, nfft) - ini
    x = raw.reshape(mult, ch, n).astype(F32)
    planes = np.zeros((ch, vel, nfft), F32)
    planes[:, :mult, :used] = (np.transpose(x[:, :, ini:ini + used], (1, 0, 2))
                               * win[:used, :mult].T[None]).astype(F32)
    spectrum = np.fft.rfft2(planes, axes=(1, 2)).astype(C64)  # ch x vel x h
    weights = (v[None, :, None] * rc[:, None, :]).astype(C64)  # W_ch(q, k) = v[q] * rc(ch, k)
    lo, cnt = c["minBin"], c["binCount"]
    out = (weights[:, :, lo:lo + cnt] * spectrum[:, centred(vel), lo:lo + cnt]).astype(C64)
    return np.ascontiguousarray(np.transpose(out, (0, 2, 1)))


def cube3d(c, raw):
    """One raw frame -> magnitude cube AngNFFT x VelNFFT x binCount (float32), angle and
    velocity axes centred, range rows the bins of the cut."""
    n, ch, mult, nfft, ini = c["N"], c["NrChn"], c["Mult"], c["RangeNFFT"], c["iniN"]
    vel, ang, np_ = c["VelNFFT"], c["AngNFFT"], c["Np"]
    wr, sr = hanning(nfft)
    wr = (wr * F32(0.0625)).astype(F32)
    p = phases(nfft, n, nfft, F32(float(sr) / c["FuSca"]))
    wv, sv = hanning(np_)
    q = phases(vel, np_, vel, sv)
    window = (wr[:, None] * wv[None, :]).astype(F32)  # W(k, j)
    wc = (window[None].astype(C64) * calibration(c)[:, None, None]).astype(C64)
    corr = (p[:, None] * q[None, :]).astype(C64)  # C(i, v)
    used = min(n, nfft) - ini
    x = raw.reshape(mult, ch, n).astype(F32)
    full = np.zeros((ang, vel, nfft), C64)
    for k in range(ch):
        for j in range(mult):
            full[k, j, :used] = x[j, k, ini:ini + used] * wc[k, :used, j]
    spectrum = np.fft.fftn(full).astype(C64)
    rows = c["minBin"] + np.arange(c["binCount"])
    sel = spectrum[centred(ang)][:, centred(vel)][:, :, rows]
    return modulus((sel * corr[rows].T[None]).astype(C64))


def scan3d(c, cube):
    """Magnitude cube -> detections (range, velocity, magnitude, angle) in scan order."""
    ang, vel, rows = c["AngNFFT"], c["VelNFFT"], c["binCount"]
    if ang <= 2 or rows <= 2:
        return []
    searched = np.zeros(vel, bool)
    for start, length in c["segments"]:
        for b in range(start, start + length):
            if 0 <= b < vel:
                searched[b] = True
    if c["touchesFirst"]:
        searched[0] = True
    if c["touchesLast"]:
        searched[vel - 1] = True
    angles = np.arcsin(F32(2.0) * (np.arange(ang) - ang // 2).astype(F32) / F32(ang)).astype(F32)
    if c["NrChn"] == 1:
        # One channel carries no angle: the peaks of one plane, between planes of zeros, at 0.
        zero = np.zeros_like(cube[0])
        cube, angles = np.stack([zero, cube[ang // 2], zero]), np.zeros(3, F32)
    m = cube[1:-1, :, 1:-1]
    ok = ((m > cube[1:-1, :, :-2]) & (m > cube[1:-1, :, 2:])
          & (m > np.roll(cube, 1, axis=1)[1:-1, :, 1:-1])
          & (m > np.roll(cube, -1, axis=1)[1:-1, :, 1:-1])
          & (m > cube[:-2, :, 1:-1]) & (m > cube[2:, :, 1:-1]))
    ok[:, ~searched, :] = False
    if not c["sortAsc"]:
        ok = ok[:, :, ::-1]
    planes, cols, idx = np.nonzero(ok)
    out = []
    for a0, v, i in zip(planes[:c["NumDetections"]], cols, idx):
        a = a0 + 1
        r = i + 1 if c["sortAsc"] else rows - 2 - i
        out.append((F32(range_of_bin(c, r)), F32(velocity_of_bin(c, v)), cube[a, v, r],
                    angles[a]))
    return out


def write_frame(dets, c, out):
    """NumDetections records of 8*NrChn + 16 bytes: four float32 values, then zeros."""
    rec = 8 * c["NrChn"] + 16
    frame = bytearray(c["NumDetections"] * rec)
    for i, d in enumerate(dets):
        frame[i * rec:i * rec + 16] = np.array(d, F32).astype("<f4").tobytes()
    out.write(frame)


def main(argv):
    if len(argv) != 6 or argv[1] not in ("rd2d", "cube3d", "scan3d"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2]) as f:
        c = json.load(f)
    count = int(argv[4])
    with open(argv[5], "wb") as out:
        if argv[1] == "scan3d":
            cubes = np.fromfile(argv[3], dtype="<f4").reshape(
                count, c["AngNFFT"], c["VelNFFT"], c["binCount"])
            for cube in cubes:
                write_frame(scan3d(c, cube), c, out)
            return 0
        frames = np.fromfile(argv[3], dtype="<i2").reshape(count, -1)
        for raw in frames:
            result = rd2d(c, raw) if argv[1] == "rd2d" else cube3d(c, raw)
            out.write(result.astype("<c8" if argv[1] == "rd2d" else "<f4").tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
