#!/usr/bin/python3
"""Checks a recording of what the test extension program computed, with h5py.

Usage: check_extension_recording.py RECORDING SAMPLES MIN_ROWS
The file holds only "Extension_Extension" (int16, SAMPLES values per row, chunk of one row),
with at least MIN_ROWS rows; every row is one block of the extension (tests/sim/ExtensionSim.h):
its counter counts up by one from row to row, and its frame-bytes word is 2 * (SAMPLES - 8).
Prints OK and the row count and exits 0; prints each mismatch and exits 1 otherwise.
"""
import sys

import h5py
import numpy as np

path, samples, min_rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
problems = []
f = h5py.File(path, "r")
names = sorted(f.keys())
if names != ["Extension_Extension"]:
    problems.append(f"objects {names}, expected ['Extension_Extension']")
else:
    ds = f["Extension_Extension"]
    rows = ds.shape[0]
    if ds.dtype != np.dtype("int16") or ds.shape[1:] != (samples,) or ds.chunks != (1, samples):
        problems.append(f"dataset {ds.dtype} {ds.shape} chunks {ds.chunks}")
    if rows < min_rows:
        problems.append(f"{rows} rows, expected at least {min_rows}")
    words = ds[...].view(np.uint16).astype(np.uint32)
    counters = words[:, 0] | (words[:, 1] << 16)
    sizes = words[:, 6] | (words[:, 7] << 16)
    if rows and not (np.diff(counters.astype(np.int64)) == 1).all():
        problems.append(f"counters not consecutive: {counters[:10]}")
    if rows and not (sizes == 2 * (samples - 8)).all():
        problems.append(f"frame sizes {sizes[:4]}, expected {2 * (samples - 8)}")
    print("OK", rows) if not problems else None
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
