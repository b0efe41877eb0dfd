#!/usr/bin/python3
"""Prints what a dataset of a recording holds on disk while the server may still write it (the
writer puts every frame there at least once a second): its row count and, for a one-dimensional
dataset such as "ChnTime", the last value ("ROWS LAST"); "-1 0" when it cannot be read (yet).

Usage: recording_rows.py RECORDING DATASET
"""
import os
import sys

# The writer holds the file open: read it without HDF5's file lock, as it stands.
os.environ["HDF5_USE_FILE_LOCKING"] = "FALSE"

import h5py  # noqa: E402
import numpy as np  # noqa: E402

try:
    with h5py.File(sys.argv[1], "r") as f:
        ds = f[sys.argv[2]]
        rows = ds.shape[0]
        # A time table's entry may be an array of one value.
        last = int(np.asarray(ds[rows - 1]).reshape(-1)[0]) if rows and ds.ndim == 1 else 0
        print(rows, last)
except Exception:  # a file being created or flushed is read again later
    print(-1, 0)
