#!/usr/bin/python3
"""Independent numpy float32 reference of the range profile, range-Doppler map and detection
list, written from their formulas. Used by the computation tests and timed for the benchmark.

  fmcw_chain.py chain  CONFIG RAW FRAMES OUTDIR   raw frames -> rp.bin, rd.bin, dl.bin, cells.txt
  fmcw_chain.py detect CONFIG RD MAPS OUTDIR      range-Doppler maps -> dl.bin, cells.txt
  fmcw_chain.py bench  typical|large [FRAMES]     prints the chain's time per frame
  fmcw_chain.py profile RECORDING PROFILES ...     checks a replay's range profiles

CONFIG is a JSON object with the derived level settings (axes, bins and segments as parsed).
`profile` recomputes the range profiles of a recording's first frames from its raw data and
attributes (h5py) with the README's formula, in double precision, and compares them with
PROFILES, the level-2 blocks a replay of it sent (whole frames, complex64, no range cut set);
it prints the largest deviation relative to the largest value and fails above 1e-5.
"""
import json
import math
import sys
import time

import numpy as np

F32 = np.float32
C64 = np.complex64


C0 = 299863380.46612763  # the speed of light the server's axes use


def range_of_bin(c, row):
    """Range of row `row` of the cut: its FFT bin times the beat frequency's range per bin."""
    slope2 = 2.0 * (c["fStop"] - c["fStrt"]) / c["TRampUp"]
    return (c["minBin"] + row) * c["fs"] / c["RangeNFFT"] * C0 / slope2


def velocity_of_bin(c, column):
    """Radial velocity of map column `column`: column VelNFFT // 2 stands still."""
    fc = 0.5 * (c["fStrt"] + c["fStop"])
    return (column - c["VelNFFT"] // 2) / c["VelNFFT"] / c["Tp"] * C0 / (2.0 * fc)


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


class RangeProfileRef:
    def __init__(self, c):
        self.c = c
        n, ini = c["N"], c["iniN"]
        w, s = hanning(n - ini)
        self.win = (w * F32(0.0625)).astype(F32)
        scale = F32(float(s) / c["FuSca"])
        k = np.arange(c["RangeNFFT"] // 2 + 1)
        theta = (k * 3.141592653589793 * n / c["RangeNFFT"]).astype(F32)
        phase = (np.exp(1j * theta.astype(C64)).astype(C64) / scale).astype(C64)
        cal = (np.asarray(c["calRe"], F32) + 1j * np.asarray(c["calIm"], F32)).astype(C64)
        self.weights = (cal[:, None] * phase[None, :]).astype(C64)

    def compute(self, raw):
        """raw: Mult*NrChn*N int16 -> rows (Mult*NrChn) x binCount complex64 (frame order)."""
        c = self.c
        n, ch, mult, nfft, ini = c["N"], c["NrChn"], c["Mult"], c["RangeNFFT"], c["iniN"]
        x = raw.reshape(mult, ch, n).astype(F32)
        used = min(nfft, n) - ini
        buf = np.zeros((mult, ch, nfft), F32)
        buf[:, :, :used] = x[:, :, ini:ini + used] * self.win[:used]
        spec = np.fft.rfft(buf, axis=2).astype(C64)
        lo, cnt = c["minBin"], c["binCount"]
        out = spec[:, :, lo:lo + cnt] * self.weights[None, :, lo:lo + cnt]
        return out.reshape(mult * ch, cnt).astype(C64)


class RangeDopplerRef:
    def __init__(self, c):
        self.c = c
        np_ = c["Np"]
        self.win, s = hanning(np_)
        q = np.arange(c["VelNFFT"])
        theta = (q * 3.141592653589793 * np_ / c["VelNFFT"]).astype(F32)
        self.phase = (np.exp(1j * theta.astype(C64)).astype(C64) / s).astype(C64)

    def compute(self, block):
        """block: Np rows of (NrChn, R) in frame order -> NrChn x R x VelNFFT complex64."""
        c = self.c
        np_, ch, r, m = c["Np"], c["NrChn"], c["binCount"], c["VelNFFT"]
        x = block.reshape(np_, ch, r).astype(C64)
        if c["subtractMean"]:
            x = (x - (x.sum(axis=0, dtype=C64) / C64(np_))[None]).astype(C64)
        used = min(np_, m)
        buf = np.zeros((ch, r, m), C64)
        buf[:, :, :used] = np.transpose(x[:used] * self.win[:used, None, None], (1, 2, 0))
        spec = np.fft.fft(buf, axis=2).astype(C64)
        out = np.fft.fftshift(spec, axes=2)  # zero velocity at column m // 2, odd m too
        return (out * self.phase[None, None, :]).astype(C64)


class DetectionListRef:
    def __init__(self, c):
        self.c = c
        self.first = True
        r, v, a = c["binCount"], c["velCount"], c["AngNFFT"]
        self.mean = np.zeros((r, v), F32)
        mult = np.full((r, v), F32(c["mult"]), F32)
        g1, g2 = c["range1Bin"], c["range2Bin"]
        if g2 - g1 > 0:
            for row in range(g1, g2):
                if 0 <= row < r:
                    mult[row, :] = F32(c["mult"] + (row - g1) * (c["mult2"] - c["mult"]) / g2)
            mult[max(g2, 0):, :] = F32(c["mult2"])
        self.multMap = mult
        # The angle transform's columns in numpy's order: fftshift of its frequencies in bins.
        self.bins = (np.fft.fftshift(np.fft.fftfreq(a)) * a).round().astype(F32)
        self.angles = np.arcsin(F32(2.0) * self.bins / F32(a)).astype(F32)
        searched = []
        for start, length in c["segments"]:
            searched.extend(range(start, start + length))
        if c["touchesFirst"]:
            searched.append(0)
        if c["touchesLast"]:
            searched.append(v - 1)
        self.searched = np.array(sorted(set(b for b in searched if 0 <= b < v)), dtype=int)

    def compute(self, rd):
        """rd: NrChn x R x V complex64 -> list of detection dicts in output order."""
        c = self.c
        ch, r, v = c["NrChn"], c["binCount"], c["velCount"]
        a, num = c["AngNFFT"], c["NumDetections"]
        mag = modulus(rd)
        s = mag[0].copy()
        for k in range(1, ch):
            s = (s + mag[k]).astype(F32)
        if self.first:
            self.mean = (s * F32(2.0)).astype(F32)
            self.first = False
        else:
            self.mean = (F32(c["oldMult"]) * self.mean + F32(1.0 - c["oldMult"]) * s).astype(F32)
        p = (self.mean * self.multMap).astype(F32)
        cells = []
        if r > 2 and len(self.searched):
            mid = s[1:-1]
            ok = ((mid > np.roll(s, -1, axis=1)[1:-1]) & (mid > np.roll(s, 1, axis=1)[1:-1])
                  & (mid > s[2:]) & (mid > s[:-2]) & ((mid - p[1:-1]) > F32(0)))
            mask = np.zeros_like(ok)
            mask[:, self.searched] = ok[:, self.searched]
            rows, cols = np.nonzero(mask)
            cells = list(zip((rows + 1).tolist(), cols.tolist()))
        n = min(len(cells), num)
        chosen = cells[:n] if c["sortAsc"] else cells[len(cells) - n:]
        if n == 0:
            return []
        vals = np.array([rd[:, rr, vv] for rr, vv in chosen], C64)
        spec = np.fft.fft(vals, n=a, axis=1).astype(C64)
        mod = modulus(np.fft.fftshift(spec, axes=1))  # straight ahead at column a // 2, odd a too
        order = range(n) if c["sortAsc"] else range(n - 1, -1, -1)
        out = []
        for j in order:
            rr, vv = chosen[j]
            k = int(np.argmax(mod[j]))
            ang = self.angles[k]
            if c["interpolate"] and 0 < k < a - 1:
                am, bm, cm = mod[j, k - 1], mod[j, k], mod[j, k + 1]
                delta = F32((cm - am) / (F32(2.0) * (am - F32(2.0) * bm + cm)))
                ang = F32(math.asin(2.0 * (float(self.bins[k]) - float(delta)) / a))
            if c["flip"]:
                ang = F32(-ang)
            if ch == 1:
                ang = F32(0.0)  # one channel carries no angle: straight ahead, never flipped
            out.append({
                "r": rr, "v": vv, "range": F32(range_of_bin(c, rr)),
                "velocity": F32(velocity_of_bin(c, vv)),
                "magnitude": F32(s[rr, vv] / F32(ch)),
                "angle": F32(ang), "mean": F32(self.mean[rr, vv] / F32(ch)),
                "values": rd[:, rr, vv], "column": k})
        return out


def write_frame(dets, c, out):
    """Detection-list frame: NumDetections records of 8*NrChn + 20 bytes, zero padded."""
    ch, num = c["NrChn"], c["NumDetections"]
    rec = 8 * ch + 20
    frame = bytearray(num * rec)
    for i, d in enumerate(dets[:num]):
        head = np.array([d["range"], d["velocity"], d["magnitude"], d["angle"], d["mean"]], F32)
        frame[i * rec:i * rec + 20] = head.astype("<f4").tobytes()
        frame[i * rec + 20:(i + 1) * rec] = np.asarray(d["values"], C64).astype("<c8").tobytes()
    out.write(frame)


def write_cells(dets, out):
    out.write(" ".join("%d,%d,%d" % (d["r"], d["v"], d["column"]) for d in dets) + "\n")


def run_chain(c, raw_frames, outdir=None):
    rp, rd, dl = RangeProfileRef(c), RangeDopplerRef(c), DetectionListRef(c)
    per_map = c["Np"] // c["Mult"]
    files = None
    if outdir:
        files = [open("%s/%s" % (outdir, n), "wb") for n in ("rp.bin", "rd.bin", "dl.bin")]
        files.append(open("%s/cells.txt" % outdir, "w"))
    rows = []
    for raw in raw_frames:
        prof = rp.compute(raw)
        if files:
            files[0].write(prof.astype("<c8").tobytes())
        rows.append(prof)
        if len(rows) == per_map:
            m = rd.compute(np.concatenate(rows))
            rows = []
            dets = dl.compute(m)
            if files:
                files[1].write(m.astype("<c8").tobytes())
                write_frame(dets, c, files[2])
                write_cells(dets, files[3])
    if files:
        for f in files:
            f.close()


def run_detect(c, maps, outdir):
    dl = DetectionListRef(c)
    with open(outdir + "/dl.bin", "wb") as fdl, open(outdir + "/cells.txt", "w") as fc:
        for m in maps:
            dets = dl.compute(m)
            write_frame(dets, c, fdl)
            write_cells(dets, fc)


BENCH_SETS = {
    "typical": dict(N=256, NrChn=8, Mult=64, Np=64, RangeNFFT=512, VelNFFT=128, AngNFFT=512,
                    NumDetections=100),
    "large": dict(N=512, NrChn=16, Mult=128, Np=128, RangeNFFT=1024, VelNFFT=256, AngNFFT=512,
                  NumDetections=100),
}


def bench_config(name):
    b = BENCH_SETS[name]
    r, v = b["RangeNFFT"] // 2 + 1, b["VelNFFT"]
    return dict(b, FuSca=1.0 / 4096, calRe=[1.0] * b["NrChn"], calIm=[0.0] * b["NrChn"], iniN=0,
                minBin=0, binCount=r, fStrt=76e9, fStop=77e9, TRampUp=25.6e-6, fs=10e6, Tp=40e-6,
                subtractMean=0, velCount=v, sortAsc=0, mult=2.0,
                oldMult=0.95, mult2=0.0, range1Bin=0, range2Bin=0, segments=[[1, v - 2]],
                touchesFirst=1, touchesLast=1, interpolate=1, flip=0)


def bench_frames(c, count):
    """Frames like the C++ benchmark's: twelve targets that move from frame to frame, in noise."""
    rng = np.random.default_rng(11)
    n, ch, mult = c["N"], c["NrChn"], c["Mult"]
    i = np.arange(n) - 0.5 * n
    frames = []
    for f in range(count):
        x = rng.normal(0.0, 200.0, (mult, ch, n))
        chirps = np.arange(mult)[:, None, None] + f * mult
        chans = np.arange(ch)[None, :, None]
        for t in range(12):
            k0, d0 = 20.0 + 17.0 * t + 3.0 * f, float((t + f) % 9) - 4.0
            j = float((t + f) * 13 % 40) - 20.0
            x += (800.0 + 100.0 * t) * np.cos(2 * np.pi * k0 * i / c["RangeNFFT"] + 0.1 * t
                                              + 2 * np.pi * d0 * chirps / c["VelNFFT"]
                                              + 2 * np.pi * j * chans / c["AngNFFT"])
        frames.append(np.clip(np.round(x), -32768, 32767).astype(np.int16).ravel())
    return frames


def readme_profiles(path, blocks):
    """The range profiles of a recording's first frames, as the README's formula gives them."""
    import h5py

    with h5py.File(path, "r") as f:
        def number(name, default):
            return int(f.attrs[name][0]) if name in f.attrs else default

        def doubles(name):  # stored as the bits of int64 values
            return np.asarray(f.attrs[name]).view(np.float64)

        n, ch, mult = (number("Korvante_" + k, 0) for k in ("N", "NrChn", "Mult"))
        nfft, ini = number("Range_NFFT", 2 * n), number("Range_IniN", 0)
        by_channel = number("RP_SortOutput", 0) != 0
        fusca, cal = doubles("FuSca")[0], doubles("CalRe") + 1j * doubles("CalIm")
        bins = nfft // 2 + 1  # Range_RMin and Range_RMax not set: every bin up to NFFT / 2
        frames = blocks.size // (ch * mult * bins)
        s = np.stack([f["Chn%d" % (c + 1)][:frames * mult] for c in range(ch)], axis=1)
    length, used = n - ini, min(n, nfft) - ini
    w = np.sin(np.pi * (np.arange(length) + 0.5) / length) ** 2
    x = np.zeros((frames * mult, ch, nfft))
    x[..., :used] = s[..., ini:ini + used] * w[:used]
    k = np.arange(bins)
    p = (cal[:, None] * np.exp(1j * np.pi * k * n / nfft) * fusca / (16 * w.sum())
         * np.fft.rfft(x)[..., :bins])
    p = p.reshape(frames, mult, ch, bins)
    if by_channel:
        p = p.transpose(0, 2, 1, 3)
    return p.ravel()


def main(argv):
    if len(argv) >= 4 and len(argv) % 2 == 0 and argv[1] == "profile":
        failed = 0
        for recording, profiles in zip(argv[2::2], argv[3::2]):
            got = np.fromfile(profiles, dtype="<c8").astype(np.complex128)
            want = readme_profiles(recording, got)
            if want.size != got.size:
                print("%s: %d values, its frames give %d" % (recording, got.size, want.size))
                failed = 1
                continue
            deviation = np.abs(got - want).max() / np.abs(want).max()
            print("%s: largest deviation %.3g of the largest value" % (recording, deviation))
            failed |= int(deviation >= 1e-5)
        return failed
    if len(argv) >= 2 and argv[1] == "bench":
        name = argv[2] if len(argv) > 2 else "typical"
        c = bench_config(name)
        count = int(argv[3]) if len(argv) > 3 else 12
        distinct = bench_frames(c, 4)
        frames = [distinct[k % 4] for k in range(count)]
        run_chain(c, distinct)
        times = []
        for _ in range(3):
            start = time.perf_counter()
            run_chain(c, frames)
            times.append((time.perf_counter() - start) / count)
        per = sorted(times)[1]
        print("reference %s: %.3f ms per frame, %.1f frames/s (median of 3 runs of %d frames)"
              % (name, per * 1e3, 1.0 / per, count))
        return 0
    if len(argv) != 6 or argv[1] not in ("chain", "detect"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2]) as f:
        c = json.load(f)
    count = int(argv[4])
    if argv[1] == "chain":
        raw = np.fromfile(argv[3], dtype="<i2")
        frames = raw.reshape(count, -1)
        start = time.perf_counter()
        run_chain(c, frames, argv[5])
        print("chain: %.3f ms per frame" % ((time.perf_counter() - start) / count * 1e3))
    else:
        maps = np.fromfile(argv[3], dtype="<c8").reshape(count, c["NrChn"], c["binCount"],
                                                         c["VelNFFT"])
        run_detect(c, maps, argv[5])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
