#!/usr/bin/python3
"""Checks a converted recording against the recording it was made from, with h5py.

Usage: check_conversion.py SOURCE CONVERTED [--cameras]
The converted file must be format 3.0.0 with the same raw rows in "Chn<i>" (chunks of Mult rows),
the same frame timestamps in "ChnTime" (zeros where the source has none), every stored result
with equal values and its "_Path", "_Size", "_Split" and "_Param" attributes, every other source
attribute unchanged, "Korvante_Filename" the source's file name, and no "... (as double)" entry.
With --cameras every camera stream of the source must be there with equal images and timestamps.
Prints OK and exits 0 when everything matches; prints each mismatch and exits 1 otherwise.
"""
import os
import re
import sys

import h5py
import numpy as np

problems = []


def expect(condition, text):
    if not condition:
        problems.append(text)
    return condition


def rows_of(dataset):
    """Channel rows as {rows, N}: packet tables of arrays become two-dimensional."""
    data = dataset[()]
    if data.dtype.subdtype is not None or data.ndim == 1 and data.dtype.shape:
        data = np.asarray(data.tolist(), dtype=dataset.dtype.base)
    return np.asarray(data).reshape(len(data), -1)


def attribute(f, name):
    value = f.attrs[name]
    return np.asarray(value)


def main():
    source_path, converted_path = sys.argv[1], sys.argv[2]
    cameras = "--cameras" in sys.argv[3:]
    old = h5py.File(source_path, "r")
    new = h5py.File(converted_path, "r")

    version = bytes(attribute(new, "Korvante_Version").astype(np.int8)).decode()
    expect(version == "3.0.0", f"Korvante_Version {version!r}")
    name = bytes(attribute(new, "Korvante_Filename").astype(np.int8)).decode()
    expect(name == os.path.basename(source_path), f"Korvante_Filename {name!r}")
    expect(not any(a.endswith(" (as double)") for a in new.attrs), "an '(as double)' attribute")

    channels = sorted((k for k in old if re.fullmatch(r"Chn\d+", k)), key=lambda k: int(k[3:]))
    mult = int(attribute(new, "Korvante_Mult")[0]) if channels else 1
    for key in channels:
        if not expect(key in new, f"{key} missing"):
            continue
        want, got = rows_of(old[key]), new[key][()]
        expect(got.shape == want.shape, f"{key}: shape {got.shape}, expected {want.shape}")
        expect(got.shape == want.shape and np.array_equal(got, want), f"{key}: rows differ")
        expect(new[key].chunks == (mult, want.shape[1]), f"{key}: chunks {new[key].chunks}")
    if channels:
        frames = (len(rows_of(old[channels[0]])) + mult - 1) // mult
        want = old["ChnTime"][()] if "ChnTime" in old else np.zeros(frames, np.uint64)
        got = new["ChnTime"][()]
        expect(np.array_equal(got, want), f"ChnTime {got.tolist()}, expected {want.tolist()}")

    # Stored results: one dataset, or split ones whose columns side by side make the frame.
    results = {}
    for key in old:
        m = re.fullmatch(r"Extension_(.*?)(\d*)", key)
        if m and isinstance(old[key], h5py.Dataset):
            results.setdefault(m.group(1) if m.group(2) else key[10:], []).append(key)
    for kind, keys in results.items():
        keys.sort(key=lambda k: int(k[10 + len(kind):] or 0))
        want = np.hstack([old[k][()] for k in keys])
        new_keys = sorted((k for k in new if re.fullmatch(rf"Extension_{kind}\d*", k)),
                          key=lambda k: int(k[10 + len(kind):] or 0))
        if not expect(new_keys, f"result {kind} missing"):
            continue
        got = np.hstack([new[k][()] for k in new_keys])
        expect(got.shape == want.shape and np.array_equal(got, want), f"result {kind} differs")
        expect(len(new_keys) == len(keys), f"result {kind}: {len(new_keys)} datasets")

    # Every other attribute of the source, unchanged.
    geometry = {"Korvante_Filename", "Korvante_Version", "Korvante_Mult", "Korvante_N",
                "Korvante_NrChn"}
    streams = [k for k in old if k not in channels and k != "ChnTime" and k not in
               sum(results.values(), []) and not k.endswith("Time_ms")]
    for key in old.attrs:
        if key in geometry or any(key.startswith(s + "_") for s in streams):
            continue
        if not expect(key in new.attrs, f"attribute {key} missing"):
            continue
        expect(np.array_equal(attribute(old, key), attribute(new, key)), f"attribute {key} differs")
    for key in ("Korvante_N", "Korvante_NrChn"):
        if key in old.attrs and channels:
            expect(np.array_equal(attribute(old, key), attribute(new, key)), f"{key} differs")

    if cameras:
        for key in streams:
            if not expect(key in new, f"camera stream {key} missing"):
                continue
            want = np.asarray(old[key][()].tolist(), dtype=np.uint8).reshape(-1)
            got = new[key][()].reshape(-1)
            expect(np.array_equal(got, want), f"camera stream {key} differs")
            # The current format stores each stamp as a one-value array: compare the values.
            expect(np.array_equal(new[key + "Time_ms"][()].reshape(-1),
                                  old[key + "Time_ms"][()].reshape(-1)),
                   f"camera timestamps {key} differ")

    if problems:
        print("\n".join(problems))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
