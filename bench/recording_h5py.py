#!/usr/bin/python3
"""h5py writing the recording layout of bench_recording with the same chunks.

Each frame: one direct chunk per channel (Mult rows of N int16, the deflate filter marked as
not applied) and one 8-byte timestamp chunk; sizes grow in steps of 1000 frames and every 1000
frames the sizes are set to the rows written and the file is flushed, as the C++ writer does.

Usage: recording_h5py.py [FOLDER_ON_DISK] [SECONDS]
Prints MB/s for 32 KiB and 1 MiB frames on the folder given (default: build/bench-recording)
and on /dev/shm.

Usage: recording_h5py.py --frames N NRCHN MULT FRAMES FILE
Records FRAMES frames of that geometry into FILE (removed afterwards) and prints one line,
"<MB/s> MB/s", timed from the file's creation to its close: the reference bench_recording_e2e
runs beside each of its recordings.
"""
import os
import sys
import tempfile
import time

import h5py
import numpy as np

GEOMETRIES = {"32 KiB": (256, 4, 16), "1 MiB": (512, 8, 128)}


def record(path, n, nrchn, mult, seconds=None, count=None):
    """Frames until `seconds` have passed (at a multiple of 1000 frames) or `count` frames."""
    frame = (np.arange(n * nrchn * mult, dtype=np.uint64) * 7 + 3).astype(np.uint16).view(np.int16)
    frame = frame.reshape(mult, nrchn, n)
    start = time.perf_counter()
    f = h5py.File(path, "w", libver="earliest")
    channels = [f.create_dataset(f"Chn{c + 1}", shape=(1000 * mult, n), maxshape=(None, n),
                                 chunks=(mult, n), dtype="<i2", compression="gzip",
                                 compression_opts=0, fillvalue=0) for c in range(nrchn)]
    times = f.create_dataset("ChnTime", shape=(0,), maxshape=(None,), chunks=(1,), dtype="<u8",
                             compression="gzip", compression_opts=0)
    if count is None:
        start = time.perf_counter()
    size, tsize = 1000 * mult, 0
    frames = 0
    while count is None or frames < count:
        rows = frames * mult
        if rows + mult > size:
            size += 1000 * mult
            for d in channels:
                d.resize((size, n))
        if frames + 1 > tsize:
            tsize += 1000
            times.resize((tsize,))
        for c, d in enumerate(channels):
            d.id.write_direct_chunk((rows, 0), np.ascontiguousarray(frame[:, c, :]).tobytes(),
                                    filter_mask=1)
        times.id.write_direct_chunk((frames,), np.uint64(frames).tobytes(), filter_mask=1)
        frames += 1
        if frames % 1000 == 0:
            size, tsize = frames * mult, frames
            for d in channels:
                d.resize((size, n))
            times.resize((tsize,))
            f.flush()
            if count is None and time.perf_counter() - start >= seconds:
                break
    for d in channels:
        d.resize((frames * mult, n))
    times.resize((frames,))
    f.close()
    took = time.perf_counter() - start
    os.remove(path)
    return frames * n * 2 * nrchn * mult / took / 1e6


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "--frames":
        n, nrchn, mult, count = (int(value) for value in sys.argv[2:6])
        print(f"{record(sys.argv[6], n, nrchn, mult, count=count):.1f} MB/s")
        return
    here = os.path.dirname(os.path.abspath(__file__))
    disk = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench-recording")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    os.makedirs(disk, exist_ok=True)
    # A folder of this run's own: another user's run may have left one of the same kind.
    with tempfile.TemporaryDirectory(prefix="korvante-bench-", dir="/dev/shm") as shm:
        for place, folder in (("disk", disk), ("tmpfs", shm)):
            for name, (n, nrchn, mult) in GEOMETRIES.items():
                rate = record(os.path.join(folder, "h5py.h5"), n, nrchn, mult, seconds)
                print(f"h5py {name} frames on {place}: {rate:.0f} MB/s")


if __name__ == "__main__":
    main()
