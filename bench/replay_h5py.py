#!/usr/bin/python3
"""h5py reading the rows bench_replay replays, in the layout the server's writer gives them:
64 frames of one 1 MiB chirp, 8 channel datasets "Chn1".."Chn8" of 65536 int16 samples per
row, one row per chunk with the deflate filter marked as not applied, on /dev/shm.

Usage: replay_h5py.py [SECONDS]
Prints the MB/s of reading every row of every channel, row by row, as the replay does.
"""
import os
import sys
import tempfile
import time

import h5py
import numpy as np

N, NRCHN, FRAMES = 65536, 8, 64


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    # A folder of this run's own: another user's run may have left one of the same kind.
    scratch = tempfile.TemporaryDirectory(prefix="korvante-bench-replay-h5py-", dir="/dev/shm")
    folder = scratch.name
    path = os.path.join(folder, "big.h5")
    with h5py.File(path, "w", libver="earliest") as f:
        for c in range(NRCHN):
            d = f.create_dataset(f"Chn{c + 1}", shape=(FRAMES, N), maxshape=(None, N),
                                 chunks=(1, N), dtype="<i2", compression="gzip",
                                 compression_opts=0, fillvalue=0)
            for r in range(FRAMES):
                row = (np.arange(N, dtype=np.uint64) * 7 + r + c).astype(np.uint16)
                d.id.write_direct_chunk((r, 0), row.tobytes(), filter_mask=1)
    row = np.empty((NRCHN, N), dtype=np.int16)
    done, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        with h5py.File(path, "r") as f:
            channels = [f[f"Chn{c + 1}"] for c in range(NRCHN)]
            for r in range(FRAMES):
                for c, d in enumerate(channels):
                    d.read_direct(row, np.s_[r, :], np.s_[c, :])
                done += row.nbytes
    took = time.perf_counter() - start
    print(f"h5py row reads: {done / took / 1e6:.0f} MB/s")
    scratch.cleanup()


if __name__ == "__main__":
    main()
