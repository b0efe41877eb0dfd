#!/usr/bin/python3
"""Says with h5py what each recording holds, for the tests of recordings whose writer was killed.

Usage: checkpoint_states.py N NRCHN MULT RECORDING...
Prints one line per recording: its path, a tab, then "unreadable: <why>" where h5py cannot open
or read it, "wrong: <what>" where a dataset's contents, or its count beside the others', are not
what the writer wrote, else "holds" and each dataset's count of whole items in name order (raw
frames as "raw=<frames>", each stored result "<name>=<rows>", each camera stream
"<name>=<images>"). The contents follow tests/support/RecordingFolder.h (RecordingPattern) and
tests/recording/make_recordings.py: samples, timestamps, computed rows, camera images.
"""
import re
import sys

import h5py
import numpy as np


def samples(frames, n, mult, channel):
    rows = np.arange(frames * mult, dtype=np.uint64)
    f, m = rows // np.uint64(mult), rows % np.uint64(mult)
    base = f * np.uint64(7919) + m * np.uint64(131) + np.uint64(channel * 1009)
    s = np.arange(n, dtype=np.uint64) * np.uint64(3)
    return ((base[:, None] + s[None, :]) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def stamps(count):
    return 1600000000000 + 3 * np.arange(count, dtype=np.uint64)


def computed(rows, count):
    f = np.arange(rows, dtype=np.uint64)[:, None]
    i = np.arange(count, dtype=np.uint64)[None, :]
    return ((f * np.uint64(31) + i * np.uint64(7)) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def images(count, size):
    k = np.arange(count, dtype=np.uint64)[:, None]
    j = np.arange(size, dtype=np.uint64)[None, :]
    return ((k * np.uint64(13) + j * np.uint64(7)) % np.uint64(256)).astype(np.uint8)


def number(f, name):
    return int(np.asarray(f.attrs[name]).reshape(-1)[0])


def raw(f, n, nrchn, mult):
    if "Chn1" not in f:
        return None
    frames = f["ChnTime"].shape[0]
    if not (f["ChnTime"][:] == stamps(frames)).all():
        raise ValueError("ChnTime holds other timestamps")
    for c in range(nrchn):
        ds = f[f"Chn{c + 1}"]
        if ds.shape != (frames * mult, n):
            raise ValueError(f"Chn{c + 1} has shape {ds.shape} beside {frames} timestamps")
        if not (ds[:] == samples(frames, n, mult, c)).all():
            raise ValueError(f"Chn{c + 1} holds other samples")
    return frames


def results(f):
    held = {}
    for key in f.attrs:
        found = re.fullmatch(r"(Extension_\w+?)_Size", key)
        if not found:
            continue
        name = found.group(1)
        size = number(f, key)
        split = number(f, name + "_Split") if name + "_Split" in f.attrs else 1
        if split > 1:
            parts = [f[f"{name}{i + 1}"] for i in range(split)]
            rows = parts[0].shape[0]
            if any(part.shape[0] != rows for part in parts):
                raise ValueError(f"{name}'s parts hold different counts of rows")
            data = np.concatenate([part[:] for part in parts], axis=1)
        elif name in f:
            data = f[name][:]
            rows = data.shape[0]
        else:
            continue
        if not (data == computed(rows, size)[:, :data.shape[1]]).all():
            raise ValueError(f"{name} holds other rows")
        held[name] = rows
    return held


def cameras(f):
    held = {}
    for key in f.attrs:
        found = re.fullmatch(r"(\w+?)_Cols", key)
        if not found or found.group(1).startswith("Extension_"):
            continue
        name = found.group(1)
        columns = number(f, key) * number(f, name + "_Channels")
        ds = f[name]
        count = ds.shape[0] // columns
        size = columns * ds.shape[1] * ds.dtype.itemsize
        data = ds[:count * columns].reshape(count, size // ds.dtype.itemsize).view(np.uint8)
        if count * columns != ds.shape[0] or not (data == images(count, size)).all():
            raise ValueError(f"{name} holds other images")
        times = np.asarray(f[name + "Time_ms"][:]).reshape(-1)
        if times.shape[0] != count or not (times == stamps(count)).all():
            raise ValueError(f"{name}Time_ms holds {times.shape[0]} times beside {count} images")
        held[name] = count
    return held


def main():
    n, nrchn, mult = (int(value) for value in sys.argv[1:4])
    for path in sys.argv[4:]:
        try:
            with h5py.File(path, "r") as f:
                held = {}
                try:
                    frames = raw(f, n, nrchn, mult)
                    if frames is not None:
                        held["raw"] = frames
                    held.update(results(f))
                    held.update(cameras(f))
                except (ValueError, KeyError) as wrong:
                    print(f"{path}\twrong: {wrong}")
                    continue
                print(f"{path}\tholds " + " ".join(f"{k}={held[k]}" for k in sorted(held)))
        except Exception as error:  # h5py says why in its own exceptions
            print(f"{path}\tunreadable: {type(error).__name__}: {error}".replace("\n", " "))


if __name__ == "__main__":
    main()
