#!/usr/bin/env python3
"""Reference of the target tracker's rules in numpy float32, written independently of the C++
code: filters, gates with velocity wrap, association, clustering, track start, the Kalman step,
history, removal and the output frame.

Usage: tracker_ref.py CONFIG INPUT FRAMES_OUT STATE_OUT

CONFIG    lines "key value..." (see read_config).
INPUT     u32 frame count; per frame u32 detection count, then per detection
          f32 range, velocity, magnitude, angle, mean level, x, y and i32 range-bin index.
FRAMES_OUT the output frames back to back.
STATE_OUT per frame a line "frame K N", then per track
          "id score best x y vx vy px py vel magnitude xw yw hlen hx... hy...".
"""
import struct
import sys

import numpy as np

F32 = np.float32
NO_TRACK = 0xFFFFFFFF


def read_config(path):
    cfg = {}
    with open(path) as fh:
        for line in fh:
            parts = line.split()
            if parts:
                cfg[parts[0]] = parts[1:]
    ints = ["NrChn", "numDetections", "numTracks", "histLen", "maxHist", "remCnt",
            "rangeCount", "excludeVel", "useVel", "hasMinVar", "outputCluster", "useAreas"]
    floats = ["sigmaX", "sigmaY", "dT", "velMin", "velMax", "varX", "varY", "varVel",
              "minVarX", "minVarY"]
    out = {k: int(cfg[k][0]) for k in ints}
    out.update({k: F32(float(cfg[k][0])) for k in floats})
    out["velLast"] = float(cfg["velLast"][0])
    out["areas"] = [F32(float(v)) for v in cfg.get("areas", [])]
    return out


def mm(a, b):
    """Matrix product with float32 sums in index order."""
    rows, inner = a.shape
    cols = b.shape[1]
    out = np.zeros((rows, cols), dtype=F32)
    for i in range(rows):
        for j in range(cols):
            acc = F32(a[i, 0] * b[0, j])
            for k in range(1, inner):
                acc = F32(acc + F32(a[i, k] * b[k, j]))
            out[i, j] = acc
    return out


class Kalman:
    def __init__(self, sx, sy, dt):
        self.F = np.eye(4, dtype=F32)
        self.F[0, 2] = dt
        self.F[1, 3] = dt
        self.H = np.array([[1, 0, dt, 0], [0, 1, 0, dt]], dtype=F32)
        self.R = np.array([[sx * sx, 0], [0, sy * sy]], dtype=F32)
        self.Q = np.eye(4, dtype=F32) * F32(2.0 ** -10)

    def _gain(self, P):
        Pp = (mm(mm(self.F, P), self.F.T) + self.Q).astype(F32)
        S = (mm(mm(self.H, Pp), self.H.T) + self.R).astype(F32)
        d = F32(F32(S[0, 0] * S[1, 1]) - F32(S[1, 0] * S[0, 1]))
        if d == 0:
            return None
        r = F32(F32(1.0) / d)
        Si = np.array([[S[1, 1], -S[0, 1]], [-S[1, 0], S[0, 0]]], dtype=F32) * r
        K = mm(mm(Pp, self.H.T), Si.astype(F32))
        return Pp, S, K

    def update(self, s, P, z):
        g = self._gain(P)
        if g is not None:
            Pp, S, K = g
            p = mm(self.F, s)
            h = mm(self.H, s)
            s = (p + mm(K, (z - h).astype(F32))).astype(F32)
            P = (Pp - mm(mm(K, S), K.T)).astype(F32)
        return s, P, mm(self.F, s)

    def predict(self, s, P):
        g = self._gain(P)
        if g is not None:
            Pp, S, K = g
            s = mm(self.F, s)
            P = (Pp - mm(mm(K, S), K.T)).astype(F32)
        return s, P, mm(self.F, s)


class Det:
    def __init__(self, values, rbin):
        (self.range, self.vel, self.mag, self.angle, self.mean, self.x, self.y) = [
            F32(v) for v in values]
        self.rbin = rbin
        self.track_id = NO_TRACK


class TrackRec:
    pass


class Tracker:
    def __init__(self, cfg):
        self.c = cfg
        self.kf = Kalman(cfg["sigmaX"], cfg["sigmaY"], cfg["dT"])
        self.tracks = []
        self.next_id = 1
        n = cfg["rangeCount"]
        self.wx = self._table(cfg["minVarX"], cfg["varX"], n)
        self.wy = self._table(cfg["minVarY"], cfg["varY"], n)
        words = 2 * cfg["NrChn"] + 6 if cfg["outputCluster"] else 2
        self.words = words
        self.record = 36 + 8 * cfg["histLen"]
        self.size = 12 + cfg["numTracks"] * self.record + cfg["numDetections"] * 4 * words
        mh = cfg["maxHist"] if cfg["maxHist"] > 0 else cfg["histLen"]
        self.max_hist = max(mh, 1)

    def _table(self, minvar, var, n):
        if n <= 0:
            return []
        if not self.c["hasMinVar"]:
            return [F32(var)] * n
        start = float(np.trunc(minvar))
        step = float(np.trunc(F32(F32(var - minvar) / F32(n))))
        return [F32(start + i * step) for i in range(n)]

    def weights(self, rbin):
        if 0 <= rbin < len(self.wx):
            return self.wx[rbin], self.wy[rbin], True
        return F32(0), F32(0), False

    def gate(self, rx, ry, rvel, d, wv):
        wx, wy, inside = self.weights(d.rbin)
        if not inside:
            return False
        dv = F32(abs(F32(rvel - d.vel)))
        if float(dv) > self.c["velLast"]:
            dv = F32(F32(F32(2.0) * F32(self.c["velLast"])) - dv)
        dx = F32(rx - d.x)
        dy = F32(ry - d.y)
        s = F32(F32(F32(wy * dy) * dy) + F32(F32(wx * dx) * dx))
        s = F32(s + F32(dv * F32(wv * dv)))
        return F32(np.sqrt(s)) < F32(1.0)

    def keep(self, d):
        c = self.c
        if c["excludeVel"]:
            if c["useVel"]:
                if not (c["velMin"] <= d.vel < c["velMax"]):
                    return False
            elif c["velMin"] <= d.vel <= c["velMax"]:
                return False
        a = c["areas"]
        inside = False
        for i in range(len(a) // 6):
            mnx, mxx, mny, mxy, mnv, mxv = a[6 * i:6 * i + 6]
            if mnx <= d.x <= mxx and mny <= d.y <= mxy and mnv <= d.vel <= mxv:
                inside = True
                break
        return inside if c["useAreas"] else not inside

    def step(self, dets):
        c = self.c
        out = bytearray(self.size)
        dets = [d for d in dets if self.keep(d)]
        nslots = c["numDetections"]
        section = 12 + c["numTracks"] * self.record
        if not c["outputCluster"]:
            for i, d in enumerate(dets[:max(nslots, 0)]):
                struct.pack_into("<ff", out, section + 8 * i, d.x, d.y)
        struct.pack_into("<III", out, 0, c["histLen"], c["numDetections"], self.words)
        for t in self.tracks:
            t.strong_mag = F32(0)
            t.strong = -1
        # association
        remaining = []
        for d in dets:
            owner = None
            for t in self.tracks:
                if self.gate(t.px, t.py, t.vel, d, t.wv) or any(
                        self.gate(f.x, f.y, f.vel, d, t.wv) for f in t.frame):
                    owner = t
                    break
            if owner is None:
                remaining.append(d)
                continue
            owner.frame.append(d)
            if owner.strong == -1 or d.mag > owner.strong_mag:
                owner.strong_mag = d.mag
                owner.strong = len(owner.frame) - 1
            if c["outputCluster"]:
                d.track_id = owner.id
                remaining.append(d)
        dets = remaining
        # clustering
        clusters = []
        for d in dets:
            if d.track_id != NO_TRACK:
                continue
            for cl in clusters:
                if any(self.gate(m.x, m.y, m.vel, d, c["varVel"]) for m in cl):
                    cl.append(d)
                    break
            else:
                clusters.append([d])
        for cl in clusters:
            t = TrackRec()
            t.id = self.next_id
            self.next_id += 1
            best = 0
            for i, m in enumerate(cl):
                if m.mag > cl[best].mag:
                    best = i
            b = cl[best]
            t.x, t.y, t.vel = b.x, b.y, b.vel
            t.vx = t.vy = F32(0)
            t.xw, t.yw, _ = self.weights(b.rbin)
            t.wv = c["varVel"]
            t.P = np.eye(4, dtype=F32)
            t.frame = list(cl)
            t.strong_mag = b.mag
            t.strong = best
            t.score = t.best = 0
            t.hx, t.hy = [], []
            t.px = t.py = F32(0)
            self.tracks.append(t)
        # advance
        for t in self.tracks:
            s = np.array([[t.x], [t.y], [t.vx], [t.vy]], dtype=F32)
            if t.strong == -1:
                t.score -= 1
                s, t.P, pred = self.kf.predict(s, t.P)
            else:
                d = t.frame[t.strong]
                t.vel = d.vel
                t.score += 1
                z = np.array([[d.x], [d.y]], dtype=F32)
                s, t.P, pred = self.kf.update(s, t.P, z)
                t.xw, t.yw, _ = self.weights(d.rbin)
            t.x, t.y, t.vx, t.vy = [F32(v) for v in s[:, 0]]
            t.px, t.py = F32(pred[0, 0]), F32(pred[1, 0])
            t.frame = []
            t.hx.append(t.x)
            t.hy.append(t.y)
            while len(t.hx) >= self.max_hist:
                t.hx.pop(0)
                t.hy.pop(0)
            if t.score > t.best:
                t.best = t.score
        self.tracks = [t for t in self.tracks
                       if not (t.score < -2 or t.score < t.best - c["remCnt"])]
        if c["outputCluster"]:
            for i, d in enumerate(dets[:max(nslots, 0)]):
                pos = section + 4 * self.words * i
                struct.pack_into("<fffffI", out, pos, d.range, d.vel, d.mag, d.angle, d.mean,
                                 d.track_id)
        slot = 0
        for t in self.tracks:
            if slot >= c["numTracks"]:
                break
            if t.score <= 5:
                continue
            pos = 12 + slot * self.record
            struct.pack_into("<fffffffff", out, pos, F32(t.id), t.x, t.y, t.vel, t.vx, t.vy,
                             t.strong_mag, t.xw, t.yw)
            n = min(c["histLen"], len(t.hx))
            for k in range(n):
                struct.pack_into("<ff", out, pos + 36 + 8 * k, t.hx[-1 - k], t.hy[-1 - k])
            slot += 1
        return bytes(out)


def read_input(path):
    data = open(path, "rb").read()
    (frames,) = struct.unpack_from("<I", data, 0)
    pos = 4
    result = []
    for _ in range(frames):
        (count,) = struct.unpack_from("<I", data, pos)
        pos += 4
        dets = []
        for _ in range(count):
            values = struct.unpack_from("<7f", data, pos)
            (rbin,) = struct.unpack_from("<i", data, pos + 28)
            pos += 32
            dets.append(Det(values, rbin))
        result.append(dets)
    return result


def main():
    cfg_path, in_path, frames_path, state_path = sys.argv[1:5]
    tracker = Tracker(read_config(cfg_path))
    with open(frames_path, "wb") as frames_out, open(state_path, "w") as state_out:
        for k, dets in enumerate(read_input(in_path)):
            frames_out.write(tracker.step(dets))
            state_out.write("frame %d %d\n" % (k, len(tracker.tracks)))
            for t in tracker.tracks:
                fields = [t.id, t.score, t.best]
                floats = [t.x, t.y, t.vx, t.vy, t.px, t.py, t.vel, t.strong_mag, t.xw, t.yw]
                hist = ["%.9g" % v for v in t.hx] + ["%.9g" % v for v in t.hy]
                state_out.write(" ".join([str(v) for v in fields] +
                                         ["%.9g" % v for v in floats] +
                                         [str(len(t.hx))] + hist) + "\n")


if __name__ == "__main__":
    main()
