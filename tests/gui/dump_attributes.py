#!/usr/bin/python3
"""Prints the root attributes of a recording as h5py reads them, one per line, by name:
NAME|DTYPE|VALUE, VALUE being the text of an int8 array and the list of values otherwise (floats
with Python's shortest exact form, so a bit-exact check can compare the text).

Usage: dump_attributes.py FILE
"""
import sys

import h5py
import numpy as np

with h5py.File(sys.argv[1], "r") as f:
    for name in sorted(f.attrs):
        value = np.asarray(f.attrs[name])
        if value.dtype == np.int8:
            shown = value.tobytes().decode("utf-8", "replace")
        else:
            shown = repr(value.reshape(-1).tolist())
        print(f"{name}|{value.dtype}|{shown}")
