#!/usr/bin/python3
"""Checks a recording written by the tests against the whole layout, with h5py.

Usage: check_recording.py RECORDING EXPECTATIONS.json
The frame contents follow tests/support/RecordingFolder.h (RecordingPattern), or with
"pattern": "board" the frames of the board simulator (tests/sim/BoardSim.h) from counter
"firstCounter"; "frames": "file" takes the frame count from the file (at least "minFrames").
Timestamps: the RecordingPattern ones, or with "stampsBetween": [low, high] non-decreasing
values in that range, or with "stamps" exactly that list; "stampTail" (a list) says the
last 8 bytes of every frame hold that frame's timestamp instead of samples. Computed rows follow a
pattern, or with "rowsFile" the int16 rows in that file ("floats": compared as 32-bit floats;
"frames": "file" accepts the first rows the recording holds; "measurementStart": "ifRows" expects
the start attribute only when it holds rows). "measurementStart": "ifFrames" expects it only
when the recording holds raw frames (the writer stores it with the first). "anyProperties"
accepts whatever property attributes the file holds, checking only their byte-wise order. Prints
OK (and the frame count) and exits 0 when everything matches; prints each mismatch and exits 1
otherwise.
"""
import json
import re
import sys

import h5py
import numpy as np

problems = []


def expect(condition, text):
    if not condition:
        problems.append(text)
    return condition


def sample_rows(frames, n, nrchn, mult, channel):
    rows = np.arange(frames * mult, dtype=np.uint64)
    f, m = rows // np.uint64(mult), rows % np.uint64(mult)
    base = f * np.uint64(7919) + m * np.uint64(131) + np.uint64(channel * 1009)
    s = np.arange(n, dtype=np.uint64) * np.uint64(3)
    return ((base[:, None] + s[None, :]) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def board_rows(frames, n, nrchn, mult, channel, first):
    rows = np.arange(frames * mult, dtype=np.uint64)
    f, m = rows // np.uint64(mult), rows % np.uint64(mult)
    counter = np.uint64(first) + f * np.uint64(mult)
    base = counter + (m * np.uint64(nrchn) + np.uint64(channel)) * np.uint64(n)
    s = np.arange(n, dtype=np.uint64)
    return ((base[:, None] + s[None, :]) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def computed_rows(frames, samples):
    f = np.arange(frames, dtype=np.uint64)[:, None]
    i = np.arange(samples, dtype=np.uint64)[None, :]
    return ((f * np.uint64(31) + i * np.uint64(7)) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def same_floats(got, want):
    """Rows of 32-bit words equal word by word: the same bits, or for float values within 1e-4
    of the row's largest value (FFT plans are measured per run, so the last bits may differ)."""
    tiny = np.finfo(np.float32).tiny
    for g, w in zip(np.ascontiguousarray(got), np.ascontiguousarray(want)):
        a, b = g.view(np.float32), w.view(np.float32)
        finite = np.isfinite(b)
        largest = np.abs(b[finite]).max() if finite.any() else 0.0
        with np.errstate(invalid="ignore", over="ignore"):
            numbers = (np.isfinite(a) & (np.abs(a) >= tiny)) | (np.isfinite(b) & (np.abs(b) >= tiny))
            close = numbers & (np.abs(a.astype(np.float64) - b) <= 1e-4 * largest)
        if not ((g.view(np.uint32) == w.view(np.uint32)) | close).all():
            return False
    return True


def check_chunked(name, ds, dtype, shape, chunks, filled_chunks):
    expect(ds.dtype == np.dtype(dtype), f"{name}: type {ds.dtype}, expected {dtype}")
    expect(ds.shape == shape, f"{name}: shape {ds.shape}, expected {shape}")
    expect(ds.maxshape == (None,) + shape[1:], f"{name}: maximum shape {ds.maxshape}")
    expect(ds.chunks == chunks, f"{name}: chunks {ds.chunks}, expected {chunks}")
    expect(ds.compression == "gzip" and ds.compression_opts == 0,
           f"{name}: pipeline {ds.compression} {ds.compression_opts}, expected deflate level 0")
    # Every chunk went in directly, the deflate filter marked as not applied.
    count = ds.id.get_num_chunks()
    expect(count == filled_chunks, f"{name}: {count} chunks stored, expected {filled_chunks}")
    step = max(1, count // 200)
    for index in range(0, count, step):
        info = ds.id.get_chunk_info(index)
        if not expect(info.filter_mask == 1, f"{name}: chunk {index} filter mask {info.filter_mask}"):
            break


def attribute_kind(attrs, name, kind, value):
    if not expect(name in attrs, f"attribute {name} missing"):
        return
    raw = attrs[name]
    shape = np.shape(raw)
    kinds = {"text": "int8", "int32": "int32", "double": "float64", "uint64": "uint64",
             "int32array": "int32", "doublearray": "int64"}
    expect(raw.dtype == np.dtype(kinds[kind]), f"attribute {name}: type {raw.dtype}, expected {kind}")
    if kind == "text":
        expect(shape == (len(value.encode()),), f"attribute {name}: shape {shape}")
        expect(np.asarray(raw).astype(np.int8).tobytes() == value.encode(),
               f"attribute {name}: {np.asarray(raw).tobytes()!r}, expected {value!r}")
    elif kind in ("int32", "double", "uint64"):
        expect(shape == (1,), f"attribute {name}: shape {shape}, expected (1,)")
        expect(value is None or raw[0] == value, f"attribute {name}: {raw}, expected {value}")
    elif kind == "int32array":
        expect(list(raw) == value, f"attribute {name}: {list(raw)}, expected {value}")
    elif kind == "doublearray":
        bits = np.asarray(value, dtype=np.float64).view(np.int64)
        expect(shape == (len(value),) and (np.asarray(raw) == bits).all(),
               f"attribute {name}: {list(raw)}, expected the bit patterns of {value}")


def main():
    path, expectations = sys.argv[1], sys.argv[2]
    with open(expectations) as text:
        e = json.load(text)
    f = h5py.File(path, "r")
    n, nrchn, mult, frames = e["n"], e["nrChn"], e["mult"], e["frames"]
    if frames == "file":
        frames = f["ChnTime"].shape[0] if "ChnTime" in f else 0
        expect(frames >= e.get("minFrames", 0), f"{frames} frames, expected at least {e.get('minFrames')}")
    if e.get("measurementStart") == "ifFrames":
        e["measurementStart"] = frames > 0
    board = e.get("pattern") == "board"

    names = set()
    if e["raw"]:
        names |= {f"Chn{i}" for i in range(1, nrchn + 1)} | {"ChnTime"}
    ext = e.get("extension")
    if ext:
        names |= ({f"Extension_{ext['name']}{i}" for i in range(1, ext["count"] + 1)}
                  if ext["split"] else {f"Extension_{ext['name']}"})
    expect(set(f.keys()) == names, f"objects {sorted(f.keys())}, expected {sorted(names)}")

    if e["raw"]:
        for c in range(nrchn):
            name = f"Chn{c + 1}"
            if name not in f:
                continue
            ds = f[name]
            check_chunked(name, ds, "int16", (frames * mult, n), (mult, n), frames)
            expect(ds.fillvalue == 0, f"{name}: fill value {ds.fillvalue}")
            if ds.shape == (frames * mult, n):
                wanted = (board_rows(frames, n, nrchn, mult, c, e.get("firstCounter", 1)) if board
                          else sample_rows(frames, n, nrchn, mult, c))
                if "stampTail" in e and c == nrchn - 1 and frames > 0:
                    # The port put each frame's timestamp over the frame's last 8 bytes.
                    tail = np.asarray(e["stampTail"][:frames], dtype="<u8").view(np.int16)
                    wanted[mult - 1::mult, n - 4:] = tail.reshape(frames, 4)
                expect((ds[...] == wanted).all(),
                       f"{name}: samples differ from the frames written")
        if "ChnTime" in f:
            t = f["ChnTime"]
            check_chunked("ChnTime", t, "uint64", (frames,), (1,), frames)
            if "stamps" in e:
                stamps = np.asarray(e["stamps"], dtype=np.uint64)
                expect(t.shape == stamps.shape and (t[...] == stamps).all(),
                       "ChnTime: timestamps differ from the expected list")
            elif "stampsBetween" in e:
                low, high = e["stampsBetween"]
                v = t[...].astype(np.int64)
                expect(len(v) == 0 or ((np.diff(v) >= 0).all() and v.min() >= low and v.max() <= high),
                       f"ChnTime: timestamps not rising within [{low}, {high}]")
            else:
                stamps = 1600000000000 + 3 * np.arange(frames, dtype=np.uint64)
                expect(t.shape == (frames,) and (t[...] == stamps).all(), "ChnTime: timestamps differ")

    if ext:
        sets = ([f"Extension_{ext['name']}{i}" for i in range(1, ext["count"] + 1)]
                if ext["split"] else [f"Extension_{ext['name']}"])
        cols = ext["cols"]
        if "rowsFile" in ext:
            whole = np.fromfile(ext["rowsFile"], dtype=np.int16).reshape(-1, ext["samples"])
            if ext["frames"] == "file":
                # A recording closed early holds the first rows of the expected ones.
                ext["frames"] = f[sets[0]].shape[0] if sets[0] in f else 0
                expect(ext["frames"] <= whole.shape[0], f"{ext['frames']} rows, more than expected")
            whole = whole[:ext["frames"]]
            if e["measurementStart"] == "ifRows":
                e["measurementStart"] = ext["frames"] > 0
        else:
            whole = computed_rows(ext["frames"], ext["samples"])
        for i, name in enumerate(sets):
            if name not in f:
                continue
            ds = f[name]
            check_chunked(name, ds, "int16", (ext["frames"], cols), (1, cols), ext["frames"])
            if ds.shape == (ext["frames"], cols):
                same = (same_floats(ds[...], whole[:, i * cols:(i + 1) * cols]) if ext.get("floats")
                        else (ds[...] == whole[:, i * cols:(i + 1) * cols]).all())
                expect(same, f"{name}: values differ from the frames written")

    # Root attributes: names in the order they were written, then each one's type and value.
    order = []
    h5py.h5a.iterate(f.id, lambda name: order.append(name.decode()) and None,
                     index_type=h5py.h5.INDEX_NAME, order=h5py.h5.ITER_NATIVE)
    expected = []
    if e["standard"]:
        expected += ["Korvante_Filename", "Korvante_Time", "Korvante_Version", "Korvante_N",
                     "Korvante_NrChn", "Korvante_Mult"]
    if e.get("anyProperties"):
        known = set(expected) | {"Korvante_MeasurementStart_ms"}
        if ext:
            known |= {f"Extension_{ext['name']}_{s}" for s in ("Path", "Size", "Split")}
        e["properties"] = [{"name": a, "skipped": True} for a in order if a not in known]
    props = [p["name"] for p in e["properties"]]
    expect(props == sorted(props, key=lambda p: p.encode()), "properties not in byte-wise order")
    expected += [p for p in props if p not in expected]
    if ext:
        expected += [f"Extension_{ext['name']}_{s}" for s in ("Path", "Size", "Split")]
    if e["measurementStart"]:
        expected.append("Korvante_MeasurementStart_ms")
    expect(order == expected, f"attribute order {order}, expected {expected}")

    attrs = f.attrs
    if e["standard"]:
        attribute_kind(attrs, "Korvante_Filename", "text", e["fileName"])
        attribute_kind(attrs, "Korvante_Version", "text", "3.0.0")
        attribute_kind(attrs, "Korvante_N", "int32", n)
        attribute_kind(attrs, "Korvante_NrChn", "int32", nrchn)
        attribute_kind(attrs, "Korvante_Mult", "int32", mult)
        created = np.asarray(attrs["Korvante_Time"]).astype(np.int8).tobytes().decode()
        expect(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", created) is not None,
               f"Korvante_Time {created!r}")
    if e["measurementStart"]:
        attribute_kind(attrs, "Korvante_MeasurementStart_ms", "uint64", None)
        if "Korvante_MeasurementStart_ms" in attrs:
            expect(attrs["Korvante_MeasurementStart_ms"][0] > 1500000000000, "measurement start")
    for p in e["properties"]:
        if p.get("skipped"):
            continue
        attribute_kind(attrs, p["name"], p["kind"], p["value"])
    if ext:
        attribute_kind(attrs, f"Extension_{ext['name']}_Path", "text", ext["path"])
        attribute_kind(attrs, f"Extension_{ext['name']}_Size", "int32", ext["samples"])
        attribute_kind(attrs, f"Extension_{ext['name']}_Split", "int32",
                       ext["count"] if ext["split"] else 1)

    if problems:
        print("\n".join(problems))
        return 1
    print(f"OK {frames}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
