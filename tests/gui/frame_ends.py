#!/usr/bin/python3
"""Prints one line per frame of a recording (MULT rows of every "Chn<i>" dataset): the byte just
past the last of the frame's chunks in the file. A cut of the file to fewer bytes leaves that
frame unreadable.

Usage: frame_ends.py FILE MULT
"""
import sys

import h5py

path, mult = sys.argv[1], int(sys.argv[2])
with h5py.File(path, "r") as f:
    channels = [f[name] for name in f if name.startswith("Chn") and name[3:].isdigit()]
    for frame in range(channels[0].shape[0] // mult):
        end = 0
        for dataset in channels:
            rows = dataset.chunks[0]
            for row in range(frame * mult, (frame + 1) * mult, rows):
                info = dataset.id.get_chunk_info_by_coord((row - row % rows, 0))
                end = max(end, info.byte_offset + info.size)
        print(end)
