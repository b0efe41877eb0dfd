#!/usr/bin/python3
"""Recordings for the edit tests, and what h5py reads of them.

Usage: edited_recordings.py make PATH
         writes a small recording in the library's newest format (superblock version 3), with the
         root attributes our writer stores (Gain a double, CalRe four doubles as 64-bit integers,
         Operator a text of signed characters)
       edited_recordings.py heavy PATH
         writes a recording whose four datasets hold 3,360,000 bytes of attribute values (14 texts
         of 60,000 bytes each): within the server's bounds, with room for less than 1 MB more
       edited_recordings.py dump PATH...
         prints one line per file: its path, a digest of every dataset's samples and its root
         attributes ("name=dtype:hex" joined by ";"), tab-separated; or its path, "unreadable"
         and why
"""
import hashlib
import sys

import h5py
import numpy as np

FRAMES = 20
N = 8
MULT = 2


def make(path):
    with h5py.File(path, "w", libver="latest") as f:
        f.attrs["Gain"] = np.array([1.5], "f8")
        calre = np.array([0.5, -0.25, 1.0 / 3.0, 7.0], "f8")
        f.attrs["CalRe"] = np.frombuffer(calre.tobytes(), "i8")
        f.attrs["Operator"] = np.frombuffer(b"night shift", "i1")
        for c in range(2):
            rows = np.arange(FRAMES * MULT * N, dtype="i2").reshape(FRAMES * MULT, N) * (c + 3)
            f.create_dataset(f"Chn{c + 1}", data=rows, maxshape=(None, N), chunks=(MULT, N))


def heavy(path):
    with h5py.File(path, "w") as f:
        for c in range(4):
            rows = f.create_dataset(f"Chn{c + 1}", data=np.zeros((MULT, N), "i2"),
                                    maxshape=(None, N), chunks=(MULT, N))
            for k in range(14):
                rows.attrs[f"Note{k:02d}"] = np.full(60000, ord("n"), "i1")


def dump(path):
    try:
        with h5py.File(path, "r") as f:
            samples = hashlib.sha256()

            def visit(name, item):
                if isinstance(item, h5py.Dataset):
                    samples.update(name.encode() + b"\0" + item[()].tobytes())

            f.visititems(visit)
            attributes = []
            for name in sorted(f.attrs):
                value = np.asarray(f.attrs[name])
                attributes.append(f"{name}={value.dtype.str}:{value.tobytes().hex()}")
            return f"{path}\t{samples.hexdigest()}\t{';'.join(attributes)}"
    except Exception as error:  # noqa: BLE001 - any failure to read is the finding
        return f"{path}\tunreadable\t{type(error).__name__}: {error}"


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "heavy":
        heavy(sys.argv[2])
    else:
        for path in sys.argv[2:]:
            print(dump(path))


if __name__ == "__main__":
    main()
