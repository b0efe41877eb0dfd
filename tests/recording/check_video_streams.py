#!/usr/bin/python3
"""Checks the camera streams of a recording with h5py.

Usage: check_video_streams.py RECORDING EXPECTATIONS.json
Each stream S: the int32 attributes S_Cols, S_Rows, S_Channels, S_Type, S_Rate (shape 1), the
dataset S (unsigned type of the element size, chunk (Cols*Channels, Rows), maximum (None, Rows),
deflate level 0, every chunk stored with filter mask 1) holding image k as its k-th chunk, byte j
of it being (k*13 + j*7 + seed) mod 256 (or, for pattern camera images, its first two bytes giving
numbers[k], or with "risingNumbers" numbers that never go back), and the time table STime_ms of
one packet per image (an array of one unsigned 64-bit value), packet k = first + k*step (or,
without "first", rising times in milliseconds since 1970, within "stampsBetween" when given).
"frames": "file" takes the image count from the dataset, at least "minFrames".
"absent" lists names that must not exist. Prints OK and exits 0 when everything matches.
"""
import json
import sys

import h5py
import numpy as np

problems = []


def expect(condition, text):
    if not condition:
        problems.append(text)
    return condition


def check_stream(f, s):
    name = s["name"]
    cols, rows, channels = s["cols"], s["rows"], s["channels"]
    for suffix, value in (("_Cols", cols), ("_Rows", rows), ("_Channels", channels),
                          ("_Type", s["type"]), ("_Rate", s["rate"])):
        if expect(name + suffix in f.attrs, f"attribute {name}{suffix} missing"):
            raw = f.attrs[name + suffix]
            expect(raw.dtype == np.dtype("int32") and np.shape(raw) == (1,),
                   f"{name}{suffix}: {raw.dtype} {np.shape(raw)}")
            expect(int(np.ravel(raw)[0]) == value, f"{name}{suffix}: {raw} != {value}")
    if not expect(name in f, f"dataset {name} missing"):
        return
    ds = f[name]
    cc = cols * channels
    frames = s["frames"]
    if frames == "file":
        frames = ds.shape[0] // cc if cc else 0
        expect(frames >= s.get("minFrames", 0), f"{name}: {frames} images")
    expect(ds.dtype == np.dtype(s["dtype"]), f"{name}: type {ds.dtype}, expected {s['dtype']}")
    expect(ds.shape == (frames * cc, rows), f"{name}: shape {ds.shape}")
    expect(ds.maxshape == (None, rows), f"{name}: maximum shape {ds.maxshape}")
    expect(ds.chunks == (cc, rows), f"{name}: chunks {ds.chunks}")
    expect(ds.compression == "gzip" and ds.compression_opts == 0,
           f"{name}: pipeline {ds.compression} {ds.compression_opts}")
    expect(ds.id.get_num_chunks() == frames, f"{name}: {ds.id.get_num_chunks()} chunks")
    for index in range(ds.id.get_num_chunks()):
        if not expect(ds.id.get_chunk_info(index).filter_mask == 1, f"{name}: chunk {index} mask"):
            break
    data = ds[...]
    size = cc * rows * ds.dtype.itemsize
    j = np.arange(size, dtype=np.uint64)
    previous = 0
    for k in range(frames):
        got = data[k * cc:(k + 1) * cc, :].tobytes()
        if "numbers" in s or s.get("risingNumbers"):
            number = got[0] | got[1] << 8
            want = s["numbers"][k] if "numbers" in s else max(number, previous)
            if not expect(number == want, f"{name}: image {k} is {number}"):
                break
            previous = number
            continue
        want = ((np.uint64(k * 13 + s["seed"]) + j * np.uint64(7)) % np.uint64(256)).astype(np.uint8)
        if not expect(got == want.tobytes(), f"{name}: image {k} differs"):
            break
    table = name + "Time_ms"
    if not expect(table in f, f"time table {table} missing"):
        return
    t = f[table]
    expect(t.dtype == np.dtype(("<u8", (1,))), f"{table}: type {t.dtype}")
    expect(t.shape == (frames,) and t.maxshape == (None,), f"{table}: shape {t.shape} {t.maxshape}")
    expect(t.chunks == (1,), f"{table}: chunks {t.chunks}")
    stamps = np.ravel(t[...]).tolist()
    if "first" in s:
        want = [s["first"] + k * s["step"] for k in range(frames)]
        expect(stamps == want, f"{table}: {stamps[:5]}... expected {want[:5]}...")
    else:
        low, high = s.get("stampsBetween", [1600000000000, 2**64 - 1])
        expect(stamps == sorted(stamps) and all(low <= t <= high for t in stamps),
               f"{table}: {stamps} not rising between {low} and {high}")


def main():
    with open(sys.argv[2]) as handle:
        expectations = json.load(handle)
    with h5py.File(sys.argv[1], "r") as f:
        for stream in expectations.get("streams", []):
            check_stream(f, stream)
        for name in expectations.get("absent", []):
            expect(name not in f, f"{name} should not exist")
    if problems:
        print("\n".join(problems))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
