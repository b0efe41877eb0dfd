#!/usr/bin/python3
"""Recordings and plain files in the layouts other writers produce, with h5py.

Usage: other_layouts.py FOLDER
Writes FOLDER/<name>.h5 for every layout below and prints the names, one a line. The recordings
("recording_*") hold the fixtures' frames (tests/recording/make_recordings.py, RecordingPattern)
with RECORDING_FRAMES frames, so that their chunk indexes have many blocks; the others are plain
files whose structures the server must walk without refusing anything.
"""
import ctypes
import os
import sys

import h5py
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_recordings as fixtures  # noqa: E402

RECORDING_FRAMES = 2000


def recording(f, compression=None):
    fixtures.standard(f, "3.0.0")
    fixtures.parameters(f)
    for c in range(fixtures.NRCHN):
        f.create_dataset(f"Chn{c + 1}",
                         data=fixtures.samples(RECORDING_FRAMES, fixtures.N, fixtures.NRCHN,
                                               fixtures.MULT, c),
                         maxshape=(None, fixtures.N), chunks=(fixtures.MULT, fixtures.N),
                         compression=compression)
    fixtures.table(f, "ChnTime", fixtures.stamps(RECORDING_FRAMES))


def fixed_arrays(f):
    # No unlimited dimension: fixed arrays, paged beyond 1024 chunks.
    f.create_dataset("small", data=np.ones((1000, 16), "i2"), chunks=(1, 16))
    f.create_dataset("paged", data=np.ones((5000, 4), "i2"), chunks=(1, 4))
    f.create_dataset("deflated", data=np.ones((3000, 4), "i2"), chunks=(1, 4), compression="gzip")


def single_chunks(f):
    f.create_dataset("whole", data=np.ones((10, 4), "i2"), chunks=(10, 4))
    f.create_dataset("deflated", data=np.ones((10, 4), "i2"), chunks=(10, 4), compression="gzip")


def btree2(f):
    # Two unlimited dimensions: a version-2 B-tree of chunks.
    plain = f.create_dataset("plain", shape=(0, 0), maxshape=(None, None), chunks=(2, 2), dtype="i2")
    plain.resize((400, 400))
    plain[:] = 3
    deflated = f.create_dataset("deflated", shape=(0, 0), maxshape=(None, None), chunks=(2, 2),
                                dtype="i2", compression="gzip")
    deflated.resize((100, 100))
    deflated[:] = 3


def implicit(f):
    # Fixed size, allocated when created: chunks one after the other, no index.
    plist = h5py.h5p.create(h5py.h5p.DATASET_CREATE)
    plist.set_chunk((4, 4))
    plist.set_alloc_time(h5py.h5d.ALLOC_TIME_EARLY)
    h5py.h5d.create(f.id, b"early", h5py.h5t.NATIVE_INT16, h5py.h5s.create_simple((40, 40)), plist)


def dense(f):
    # Links and attributes beyond what an object's header keeps: fractal heaps and their trees,
    # one attribute beyond a heap's managed size, groups in groups and a soft link.
    for i in range(300):
        f.create_dataset(f"D{i:03d}", data=np.ones(4, "i2"), chunks=(4,), maxshape=(None,))
    for i in range(500):
        f.attrs[f"a{i:03d}"] = np.arange(i % 7 + 1)
    f.attrs["large"] = np.ones(1000)
    inner = f.create_group("outer").create_group("inner")
    inner["values"] = np.ones(3)
    f["soft"] = h5py.SoftLink("/outer/inner")


def removed(f):
    # Links removed again: free space in the local heap of names.
    for i in range(50):
        f.create_dataset(f"X{i}", data=np.ones(3))
    for i in range(0, 50, 3):
        del f[f"X{i}"]
    shrunk = f.create_dataset("shrunk", shape=(0, 4), maxshape=(None, 4), chunks=(1, 4), dtype="i2")
    shrunk.resize((5000, 4))
    shrunk[:] = 1
    shrunk.resize((100, 4))


def hdf5_library():
    """The HDF5 library h5py has loaded, for a setting h5py does not offer."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if "/libhdf5" in path and "_hl" not in path:
                return ctypes.CDLL(path)
    raise RuntimeError("h5py's HDF5 library not found")


def small_k(path):
    # B-trees of groups and chunks with few entries a node: trees of several levels.
    library = hdf5_library()
    plist = h5py.h5p.create(h5py.h5p.FILE_CREATE)
    library.H5Pset_sym_k(ctypes.c_int64(plist.id), ctypes.c_uint(2), ctypes.c_uint(2))
    library.H5Pset_istore_k(ctypes.c_int64(plist.id), ctypes.c_uint(2))
    with h5py.File(h5py.h5f.create(path.encode(), h5py.h5f.ACC_TRUNC, fcpl=plist)) as f:
        for i in range(200):
            rows = f.create_dataset(f"Chn{i}", shape=(0, 4), maxshape=(None, 4), chunks=(1, 4),
                                    dtype="i2")
            rows.resize((60, 4))
            rows[:] = i
        f.create_group("group")["values"] = np.ones(5)


LAYOUTS = {
    "recording_latest": ("latest", recording, {}),
    "recording_latest_deflated": ("latest", recording, {"compression": "gzip"}),
    "fixed_arrays": ("latest", fixed_arrays, {}),
    "single_chunks": ("latest", single_chunks, {}),
    "btree2": ("latest", btree2, {}),
    "implicit": ("latest", implicit, {}),
    "dense": ("latest", dense, {}),
    "dense_v110": ("v110", dense, {}),
    "removed": ("earliest", removed, {}),
    "removed_latest": ("latest", removed, {}),
}


def main():
    folder = sys.argv[1]
    for name, (libver, write, options) in LAYOUTS.items():
        with h5py.File(f"{folder}/{name}.h5", "w", libver=libver) as f:
            write(f, **options)
        print(name)
    small_k(f"{folder}/small_k.h5")
    print("small_k")
    with h5py.File(f"{folder}/user_block.h5", "w", userblock_size=512) as f:
        fixed_arrays(f)
    print("user_block")


if __name__ == "__main__":
    main()
