#!/usr/bin/python3
"""Changes a recording's "Korvante_Version" as an engineer might with h5py.

Usage: set_version.py drop FILE   deletes it
       set_version.py text FILE   writes it as h5py writes a Python text: variable length
"""
import sys

import h5py

with h5py.File(sys.argv[2], "r+") as f:
    del f.attrs["Korvante_Version"]
    if sys.argv[1] == "text":
        f.attrs["Korvante_Version"] = "3.0.0"
