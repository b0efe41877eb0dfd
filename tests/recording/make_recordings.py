#!/usr/bin/python3
"""Writes recordings of the older format versions and damaged or foreign recordings, with h5py.

Usage: make_recordings.py FOLDER [NAME ...]
Writes FOLDER/NAME.h5 for every name given (all of them without names) and prints the names.
Frame contents follow tests/support/RecordingFolder.h (RecordingPattern): sample s of channel c
in chirp m of frame f is (f * 7919 + m * 131 + c * 1009 + s * 3) mod 65536, as int16; frame f has
the timestamp 1600000000000 + 3 f.

Names "mangled_<k>" (k = 0, 1, ...) write copies of good recordings, the current layout among them,
truncated or with bytes overwritten, the same bytes for the same k.

Made only when named:
- "<good>_smallk" for the good recordings of SMALL_K: written with small B-tree nodes (a group
  node of 2 children, a group leaf of 4 links, a chunk index node of 4 children, 16 for the 36
  one-row chunks of version 1), so that every tree has several leaves under one parent;
- "continued", "latest_continued": the current layout whose "Chn1" header goes on in a
  continuation block (attributes added after the dataset), in the oldest and the newest format;
- "huge_chunk": the current layout whose "Chn1" has chunks of 2^25 rows (1 GiB): its one chunk,
  deflated, inflates to that, the recording's rows first and zeros after them;
- "users_own": the current layout with a camera stream "Front", a dataset "analysis" and a group
  "my_results" of the user's own; "users_note" the same with a note of h5py's default string.

Layouts as the reader takes them:
- version 1 (no "Korvante_Version"): "Chn<i>" one-dimensional tables, one entry per chirp, each
  an array of N int16; no "ChnTime", no stored results.
- version 2 ("Korvante_Version" "2.0.0"): "Chn<i>" int16 {rows, N} with chunk {Mult, N};
  "ChnTime" a one-dimensional table of uint64; stored results "Extension_<name>" {frames, cols};
  camera streams as tables.
- version 3 (the current writer's layout, made here as the base of the damaged files, and as
  "latest" in the library's newest format: 12 channels, links and attributes stored the new way).
"""
import ctypes
import os
import random
import sys
import zlib

import h5py
import numpy as np

N, NRCHN, MULT, FRAMES = 16, 3, 4, 9


def samples(frames, n, nrchn, mult, channel):
    rows = np.arange(frames * mult, dtype=np.uint64)
    f, m = rows // np.uint64(mult), rows % np.uint64(mult)
    base = f * np.uint64(7919) + m * np.uint64(131) + np.uint64(channel * 1009)
    s = np.arange(n, dtype=np.uint64) * np.uint64(3)
    return ((base[:, None] + s[None, :]) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def stamps(frames):
    return 1600000000000 + 3 * np.arange(frames, dtype=np.uint64)


def computed(frames, count):
    f = np.arange(frames, dtype=np.uint64)[:, None]
    i = np.arange(count, dtype=np.uint64)[None, :]
    return ((f * np.uint64(31) + i * np.uint64(7)) % np.uint64(65536)).astype(np.uint16).view(np.int16)


def images(frames, size):
    k = np.arange(frames, dtype=np.uint64)[:, None]
    j = np.arange(size, dtype=np.uint64)[None, :]
    return ((k * np.uint64(13) + j * np.uint64(7)) % np.uint64(256)).astype(np.uint8)


def camera(f, name, data, cols, rows, channels, kind, rate, times=True):
    """A camera stream of the current layout with its attributes and, with times, its table."""
    f.create_dataset(name, data=data, maxshape=(None, data.shape[1]),
                     chunks=(max(1, min(cols * channels, data.shape[0])), data.shape[1]))
    for key, value in (("Cols", cols), ("Rows", rows), ("Channels", channels), ("Type", kind),
                       ("Rate", rate)):
        int32(f, f"{name}_{key}", value)
    if times:
        table(f, f"{name}Time_ms", stamps(data.shape[0] // max(1, cols * channels)))


def text(f, name, value):
    f.attrs.create(name, np.frombuffer(value.encode(), dtype=np.int8))


def int32(f, name, value):
    f.attrs.create(name, np.array([value], dtype=np.int32))


def doubles(f, name, values):
    # Arrays of doubles are stored as the bit patterns in 64-bit integers.
    f.attrs.create(name, np.asarray(values, dtype=np.float64).view(np.int64))


def table(f, name, data):
    f.create_dataset(name, data=data, maxshape=(None,), chunks=(1,))


def packets(f, name, rows, base=h5py.h5t.NATIVE_INT16):
    """A one-dimensional table whose entries are arrays of one row's values each."""
    rows = np.ascontiguousarray(rows)
    kind = h5py.h5t.array_create(base, (rows.shape[1],))
    space = h5py.h5s.create_simple((rows.shape[0],), (h5py.h5s.UNLIMITED,))
    plist = h5py.h5p.create(h5py.h5p.DATASET_CREATE)
    plist.set_chunk((1,))
    dataset = h5py.h5d.create(f.id, name.encode(), kind, space, plist)
    dataset.write(h5py.h5s.ALL, h5py.h5s.ALL, rows, mtype=kind)


def standard(f, version, n=N, nrchn=NRCHN, mult=MULT):
    text(f, "Korvante_Filename", "fixture.h5")
    text(f, "Korvante_Time", "2019-05-03 14:05:09")
    if version is not None:
        text(f, "Korvante_Version", version)
    int32(f, "Korvante_N", n)
    int32(f, "Korvante_NrChn", nrchn)
    if mult is not None:
        int32(f, "Korvante_Mult", mult)


def parameters(f, nrchn=NRCHN):
    f.attrs.create("FuSca", np.array([0.25]))
    f.attrs.create("fStrt", np.array([76e9]))
    f.attrs.create("fStop", np.array([77e9]))
    f.attrs.create("TRampUp", np.array([128e-6]))
    f.attrs.create("fs", np.array([2e6]))
    doubles(f, "CalRe", [1.0] * nrchn)
    doubles(f, "CalIm", [0.0] * nrchn)


def channels(f, frames=FRAMES, n=N, nrchn=NRCHN, mult=MULT):
    for c in range(nrchn):
        f.create_dataset(f"Chn{c + 1}", data=samples(frames, n, nrchn, mult, c),
                         maxshape=(None, n), chunks=(mult, n))
    table(f, "ChnTime", stamps(frames))


def version3(f, **kw):
    standard(f, "3.0.0", **{k: v for k, v in kw.items() if k in ("n", "nrchn", "mult")})
    channels(f, **kw)


# Older versions, read as they were written.
def version1(f):
    standard(f, None, mult=None)
    text(f, "Operator", "bench 4")
    for c in range(NRCHN):
        packets(f, f"Chn{c + 1}", samples(FRAMES, N, NRCHN, MULT, c))


def version2(f):
    standard(f, "2.0.0")
    parameters(f)
    channels(f)
    f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40), maxshape=(None, 40),
                     chunks=(1, 40))
    int32(f, "Extension_RangeProfile_Size", 40)
    int32(f, "Extension_RangeProfile_Split", 1)
    text(f, "Extension_RangeProfile_Path", "lib/rp")
    # A camera stream of the older layout: one packet per image, byte j of image k being
    # (k * 13 + j * 7) mod 256.
    packets(f, "Front", images(FRAMES, 12), h5py.h5t.NATIVE_UINT8)
    table(f, "FrontTime_ms", stamps(FRAMES))
    for key, value in (("Cols", 2), ("Rows", 2), ("Channels", 3), ("Type", 16), ("Rate", 1)):
        int32(f, f"Front_{key}", value)


def version2_split(f):
    standard(f, "2.0.0")
    channels(f)
    whole = computed(FRAMES, 30)
    for i in range(3):
        f.create_dataset(f"Extension_DetectionList{i + 1}", data=whole[:, i * 10:(i + 1) * 10],
                         maxshape=(None, 10), chunks=(1, 10))
    int32(f, "Extension_DetectionList_Size", 30)
    int32(f, "Extension_DetectionList_Split", 3)


def version2_results(f):
    # Two stored results, one of them split, with their parameters.
    version2(f)
    doubles(f, "Extension_RangeProfile_Param", [0.5, 1.5, 2.5])
    whole = computed(FRAMES, 30)
    for i in range(3):
        f.create_dataset(f"Extension_DetectionList{i + 1}", data=whole[:, i * 10:(i + 1) * 10],
                         maxshape=(None, 10), chunks=(1, 10))
    int32(f, "Extension_DetectionList_Size", 30)
    int32(f, "Extension_DetectionList_Split", 3)
    text(f, "Extension_DetectionList_Path", "lib/dl")


def version2_corrupt(f):
    # Compressed channels whose chunk of frame 5 in "Chn2" is damaged: reading stops there.
    standard(f, "2.0.0")
    for c in range(NRCHN):
        f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES, N, NRCHN, MULT, c),
                         maxshape=(None, N), chunks=(MULT, N), compression="gzip")
    table(f, "ChnTime", stamps(FRAMES))


# Chunks overwritten with junk after the file is closed: fixture name -> (dataset, chunk index).
DAMAGED_CHUNKS = {"version2_corrupt": ("Chn2", 5)}


def unclosed(f):
    # What a writer leaves that never closed: datasets at their grown size, zeros beyond the rows
    # written; the timestamps count the frames written.
    standard(f, "3.0.0")
    for c in range(NRCHN):
        rows = np.zeros((1000 * MULT, N), dtype=np.int16)
        rows[:FRAMES * MULT] = samples(FRAMES, N, NRCHN, MULT, c)
        f.create_dataset(f"Chn{c + 1}", data=rows, maxshape=(None, N), chunks=(MULT, N))
    table(f, "ChnTime", stamps(FRAMES))


LATEST_NRCHN = 12


def latest(f):
    # The current layout written in the library's newest format (links and attributes stored
    # the new way, with more of them than fit the object's header).
    version3(f, nrchn=LATEST_NRCHN)
    parameters(f, nrchn=LATEST_NRCHN)
    for k in range(12):
        int32(f, f"Extra{k:02d}", k)


# Files the fixtures below place beside the recordings: data that is not part of a recording.
OUTSIDE_BYTES = "outside.bin"
OUTSIDE_FILE = "outside_source.h5"


def outside(f):
    """The folder of the recording being written, with the outside files in it."""
    folder = os.path.dirname(os.path.abspath(f.filename))
    with open(os.path.join(folder, OUTSIDE_BYTES), "wb") as out:
        out.write(bytes(range(256)) * 64)
    with h5py.File(os.path.join(folder, OUTSIDE_FILE), "w") as source:
        source.create_dataset("data", data=samples(FRAMES, N, NRCHN, MULT, 0))
    return folder


def damage_byte(path, marker, offset):
    """Overwrites the byte at offset from the only occurrence of marker in the file."""
    with open(path, "rb") as read:
        data = bytearray(read.read())
    at = data.find(marker)
    if at < 0 or data.find(marker, at + 1) >= 0:
        raise SystemExit(f"{path}: marker {marker!r} not found once")
    data[at + offset] = 0xFF
    with open(path, "wb") as out:
        out.write(data)


# Damaged and foreign files: each is refused with an error, or read without the damaged part.
def damaged(fault):
    def write(f):
        if fault == "chn_rank3":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=np.zeros((FRAMES * MULT, N, 2), np.int16))
        elif fault == "chn_wrong_width":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES, N + 4, NRCHN, MULT, c))
        elif fault == "chn_float":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=np.zeros((FRAMES * MULT, N), np.float32))
        elif fault == "chn_text":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=np.array([b"abc"] * (FRAMES * MULT)))
        elif fault == "chn_rows_differ":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES - c, N, NRCHN, MULT, c))
        elif fault == "chn_missing":
            standard(f, "3.0.0", nrchn=NRCHN + 2)
            channels(f)
        elif fault == "chn_group":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f.create_group(f"Chn{c + 1}")
        elif fault == "chn_dangling_link":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f[f"Chn{c + 1}"] = h5py.SoftLink("/nowhere")
        elif fault == "v1_table_rank2":
            # An older recording whose channel "table" has two dimensions.
            standard(f, None, mult=None)
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES, N, NRCHN, MULT, c),
                                 maxshape=(None, N), chunks=(1, N))
        elif fault == "v1_packet_short":
            standard(f, None, mult=None)
            for c in range(NRCHN):
                packets(f, f"Chn{c + 1}", samples(FRAMES * MULT, N - 1, NRCHN, 1, c))
        elif fault == "v1_packet_long":
            standard(f, None, mult=None)
            for c in range(NRCHN):
                packets(f, f"Chn{c + 1}", samples(FRAMES * MULT, 2 * N, NRCHN, 1, c))
        elif fault == "v1_bare":
            for c in range(NRCHN):
                packets(f, f"Chn{c + 1}", samples(FRAMES * MULT, N, NRCHN, 1, c))
        elif fault == "n_text":
            version3(f)
            del f.attrs["Korvante_N"]
            text(f, "Korvante_N", "sixteen")
        elif fault == "n_negative":
            version3(f)
            int32(f, "Korvante_N", -16)
        elif fault == "n_array":
            version3(f)
            f.attrs.create("Korvante_N", np.array([16, 16], dtype=np.int32))
        elif fault == "nrchn_zero":
            version3(f)
            int32(f, "Korvante_NrChn", 0)
        elif fault == "mult_zero":
            version3(f)
            int32(f, "Korvante_Mult", 0)
        elif fault == "frame_over_4gib":
            # N * NrChn * Mult * 2 bytes beyond 32 bits; the datasets themselves are small.
            version3(f)
            int32(f, "Korvante_Mult", 1 << 27)
        elif fault == "frame_wraps_64_bits":
            # 2 * N * NrChn * Mult is 2**64 + 4: a frame of 4 bytes where the product wraps.
            version3(f)
            int32(f, "Korvante_N", 55810)
            int32(f, "Korvante_NrChn", 429509837)
            int32(f, "Korvante_Mult", 384773)
        elif fault == "version_long_int_array":
            version3(f)
            del f.attrs["Korvante_Version"]
            f.attrs.create("Korvante_Version", np.full(5000, 51, dtype=np.int32))
        elif fault == "chntime_rank2":
            standard(f, "3.0.0")
            channels(f)
            del f["ChnTime"]
            f.create_dataset("ChnTime", data=np.zeros((FRAMES, 2), np.uint64))
        elif fault == "chntime_text":
            standard(f, "3.0.0")
            channels(f)
            del f["ChnTime"]
            f.create_dataset("ChnTime", data=np.array([b"1600000000000"] * FRAMES))
        elif fault == "empty":
            pass
        elif fault == "split_zero":
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40))
            int32(f, "Extension_RangeProfile_Size", 40)
            int32(f, "Extension_RangeProfile_Split", 0)
        elif fault == "split_beyond_size":
            version3(f)
            f.create_dataset("Extension_RangeProfile1", data=computed(FRAMES, 0))
            int32(f, "Extension_RangeProfile_Size", 2)
            int32(f, "Extension_RangeProfile_Split", 3)
        elif fault == "size_beyond_columns":
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40))
            int32(f, "Extension_RangeProfile_Size", 4000)
        elif fault == "size_huge":
            # A 2 GiB-sample frame claimed by the attribute; the dataset holds 40 per row.
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40))
            int32(f, "Extension_RangeProfile_Size", 0x7FFFFFFF)
        elif fault == "n_huge":
            # N * NrChn * Mult * 2 still within 32 bits, but far beyond the channels' rows.
            version3(f)
            int32(f, "Korvante_N", 1 << 27)
        elif fault == "size_negative":
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40))
            int32(f, "Extension_RangeProfile_Size", -40)
        elif fault == "stored_rank1":
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=np.zeros(40, np.int16))
            int32(f, "Extension_RangeProfile_Size", 40)
        elif fault == "camera_geometry":
            # Camera streams whose attributes do not describe their dataset.
            version3(f)
            # Rows * Cols is 2^32 + 12 bytes: 12 when counted in 32 bits. The dataset claims one
            # image of that size (no data is stored).
            f.create_dataset("Huge", shape=((1 << 30) + 3, 4), dtype=np.uint8,
                             maxshape=(None, 4), chunks=(1024, 4))
            for key, value in (("Cols", (1 << 30) + 3), ("Rows", 4), ("Channels", 1),
                               ("Type", 0), ("Rate", 1)):
                int32(f, f"Huge_{key}", value)
            table(f, "HugeTime_ms", stamps(1))
            # Rows 3, but every dataset row holds 4 values.
            camera(f, "Skewed", images(FRAMES * 2, 4), 2, 3, 1, 0, 1)
            # No time table.
            camera(f, "Untimed", images(FRAMES * 2, 3), 2, 3, 1, 0, 1, times=False)
        elif fault == "split_rows_differ":
            version3(f)
            whole = computed(FRAMES, 20)
            f.create_dataset("Extension_RangeProfile1", data=whole[:, :10])
            f.create_dataset("Extension_RangeProfile2", data=whole[:FRAMES - 2, 10:])
            int32(f, "Extension_RangeProfile_Size", 20)
            int32(f, "Extension_RangeProfile_Split", 2)
        elif fault == "chn_external":
            # The samples live in a file beside the recording (HDF5 external storage).
            folder = outside(f)
            standard(f, "3.0.0")
            parameters(f)
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", shape=(FRAMES * MULT, N), dtype=np.int16,
                                 external=[(os.path.join(folder, OUTSIDE_BYTES), 0,
                                            FRAMES * MULT * N * 2)])
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "chn_virtual":
            folder = outside(f)
            standard(f, "3.0.0")
            parameters(f)
            for c in range(NRCHN):
                layout = h5py.VirtualLayout(shape=(FRAMES * MULT, N), dtype=np.int16)
                layout[:] = h5py.VirtualSource(os.path.join(folder, OUTSIDE_FILE), "data",
                                               shape=(FRAMES * MULT, N))
                f.create_virtual_dataset(f"Chn{c + 1}", layout)
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "chn_external_link":
            folder = outside(f)
            standard(f, "3.0.0")
            parameters(f)
            for c in range(NRCHN):
                f[f"Chn{c + 1}"] = h5py.ExternalLink(os.path.join(folder, OUTSIDE_FILE), "data")
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "chn_soft_to_external":
            # Soft links inside the recording that lead on through a link into another file.
            folder = outside(f)
            standard(f, "3.0.0")
            parameters(f)
            f.create_group("Elsewhere")["data"] = h5py.ExternalLink(
                os.path.join(folder, OUTSIDE_FILE), "data")
            for c in range(NRCHN):
                f[f"Chn{c + 1}"] = h5py.SoftLink("/Elsewhere/data")
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "chn_lzf":
            # Compressed with a filter the reader's HDF5 library does not have.
            standard(f, "3.0.0")
            parameters(f)
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES, N, NRCHN, MULT, c),
                                 maxshape=(None, N), chunks=(MULT, N), compression="lzf")
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "stored_lzf":
            version3(f)
            f.create_dataset("Extension_RangeProfile", data=computed(FRAMES, 40),
                             maxshape=(None, 40), chunks=(1, 40), compression="lzf")
            int32(f, "Extension_RangeProfile_Size", 40)
        elif fault == "n_huge_unwritten":
            # N of 2^24 that the channel datasets declare but never store: a few KiB of file.
            standard(f, "3.0.0", n=1 << 24)
            parameters(f)
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", shape=(FRAMES * MULT, 1 << 24), dtype=np.int16,
                                 maxshape=(None, 1 << 24), chunks=(MULT, 1 << 24))
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "stored_unwritten":
            version3(f)
            f.create_dataset("Extension_RangeProfile", shape=(FRAMES, 1 << 28), dtype=np.int16,
                             maxshape=(None, 1 << 28), chunks=(1, 1 << 28))
            int32(f, "Extension_RangeProfile_Size", 1 << 28)
        elif fault == "mult_beyond_rows":
            # Mult claims frames of 2^25 chirps; the channels hold 36.
            version3(f)
            int32(f, "Korvante_Mult", 1 << 25)
        # As h5py writes by default: a version of variable length, channels not in chunks or in
        # chunks of its own choosing (rows cut in two), a time table not in chunks.
        elif fault == "h5py_version":
            version3(f)
            del f.attrs["Korvante_Version"]
            f.attrs["Korvante_Version"] = "3.0.0"
        elif fault == "h5py_contiguous":
            standard(f, "3.0.0")
            for c in range(NRCHN):
                f[f"Chn{c + 1}"] = samples(FRAMES, N, NRCHN, MULT, c)
            table(f, "ChnTime", stamps(FRAMES))
        elif fault == "h5py_chunked":
            wide = 512
            standard(f, "3.0.0", n=wide)
            for c in range(NRCHN):
                f.create_dataset(f"Chn{c + 1}", data=samples(200, wide, NRCHN, MULT, c),
                                 chunks=True)
            table(f, "ChnTime", stamps(200))
        elif fault == "chntime_contiguous":
            standard(f, "3.0.0")
            channels(f)
            del f["ChnTime"]
            f["ChnTime"] = stamps(FRAMES)
        elif fault == "camera_unanswered":
            # A stream "Front" as the writers write it, and a dataset "Camera" with a time table
            # "CameraTime_ms" beside it but none of the attributes of its images.
            version3(f)
            camera(f, "Front", images(FRAMES * 2, 3), 2, 3, 1, 0, 1)
            f.create_dataset("Camera", data=images(FRAMES * 2, 3), maxshape=(None, 3),
                             chunks=(2, 3))
            table(f, "CameraTime_ms", stamps(FRAMES))
        elif fault == "root_attribute_damaged":
            # One root attribute whose type does not decode (damaged after the file is closed).
            version3(f)
            int32(f, "DamagedAttribute", 7)
        else:
            raise SystemExit(f"unknown fixture {fault}")
    return write


# Bytes overwritten after the file is closed: fixture name -> (marker, offset from it). The
# attribute's type follows its name, padded to 8 bytes.
DAMAGED_BYTES = {"root_attribute_damaged": (b"DamagedAttribute\x00", 24),
                 "attribute_unterminated": (b"UnterminatedName\x00", 16)}
MANGLED_BASES = ["version1", "version2", "version2_results", "version2_split", "latest"]


def mangled(folder, name):
    """A copy of a good recording, truncated or with runs of bytes overwritten."""
    k = int(name[len("mangled_"):])
    rnd = random.Random(k)
    base = MANGLED_BASES[k % len(MANGLED_BASES)]
    path = os.path.join(folder, name + ".h5")
    with h5py.File(path, "w", libver="latest" if base == "latest" else "earliest") as f:
        (GOOD.get(base) or latest)(f)
    with open(path, "rb") as read:
        data = bytearray(read.read())
    if rnd.randrange(3) == 0:
        data = data[:rnd.randrange(64, len(data))]
    else:
        for _ in range(rnd.randrange(1, 8)):
            at = rnd.randrange(len(data))
            for j in range(at, min(len(data), at + rnd.randrange(1, 32))):
                data[j] = rnd.randrange(256)
    with open(path, "wb") as out:
        out.write(data)


def deflated(f):
    # Channels of the current layout passed through the deflate filter.
    standard(f, "3.0.0")
    parameters(f)
    for c in range(NRCHN):
        f.create_dataset(f"Chn{c + 1}", data=samples(FRAMES, N, NRCHN, MULT, c),
                         maxshape=(None, N), chunks=(MULT, N), compression="gzip")
    table(f, "ChnTime", stamps(FRAMES))


def continued(f):
    version3(f)
    parameters(f)
    for k in range(6):
        int32(f["Chn1"], f"Note{k}", k)


HUGE_ROWS = 1 << 25


def huge_chunk(f):
    # A chunk as large as the library lets a chunk be, made without holding it: after a full
    # flush the deflate stream of 1 MiB of zeros is the same bytes each time, so it is made once
    # and repeated.
    version3(f)
    parameters(f)
    del f["Chn1"]
    first = samples(FRAMES, N, NRCHN, MULT, 0).tobytes()
    dataset = f.create_dataset("Chn1", shape=(FRAMES * MULT, N), dtype=np.int16,
                               maxshape=(None, N), chunks=(HUGE_ROWS, N), compression="gzip")
    block = bytes(1 << 20)
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = first + block[len(first):]
    pieces = [raw.compress(head), raw.flush(zlib.Z_FULL_FLUSH)]
    repeated = raw.compress(block) + raw.flush(zlib.Z_FULL_FLUSH)
    blocks = HUGE_ROWS * N * 2 // len(block) - 1
    pieces += [repeated * blocks, raw.flush()]
    check = zlib.adler32(head)
    for _ in range(blocks):
        check = zlib.adler32(block, check)
    stream = b"\x78\xda" + b"".join(pieces) + check.to_bytes(4, "big")
    dataset.id.write_direct_chunk((0, 0), stream)


# Fixtures written with small tree nodes, by their name without "_smallk": the chunk index's K.
SMALL_K = {"version1": 8, "version2": 2, "version2_results": 2, "deflated": 2}
def linked(count):
    """A recording whose root holds `count` more hard links to Chn1: every reader's scan of the
    root visits each of them."""
    def write(f):
        version3(f)
        parameters(f)
        for i in range(count):
            f.id.links.create_hard(f"Link{i:06d}".encode(), f.id, b"Chn1")
    return write


def heavy(objects, count, values):
    """A recording with `count` int64 array attributes of `values` values each (every value the
    bits of -DBL_MAX) on the root (objects 0) or on each of `objects` extra datasets. A small
    dataset after each attribute keeps the header's blocks apart (else the library grows one
    block at the end of the file for all of them)."""
    def write(f):
        version3(f)
        parameters(f)
        value = np.full(values, -np.finfo(np.float64).max).view(np.int64)
        owners = [f] if objects == 0 else [
            f.create_dataset(f"Extra{o}", data=np.zeros(4, np.int16), chunks=(4,))
            for o in range(objects)]
        for o, owner in enumerate(owners):
            for k in range(count):
                owner.attrs.create(f"Heavy{k:03d}", value)
                f.create_dataset(f"Spacer{o}_{k:03d}", data=np.zeros(1, np.int8))
    return write


def unterminated(f):
    version3(f)
    int32(f, "UnterminatedName", 7)


def users_own(f):
    """The current layout with one camera stream, and a dataset and a group (holding a dataset)
    of the user's own beside them, as an engineer adds them with h5py; its ramp and scale are
    numbers far below 1."""
    version3(f)
    parameters(f)
    f.attrs.create("TRampUp", np.array([2.56e-5]))
    f.attrs.create("FuSca", np.array([0.0009765625]))
    f.attrs.create("Tp", np.array([4e-5]))
    camera(f, "Front", images(FRAMES * 2, 3), 2, 3, 1, 0, 1)
    f["analysis"] = np.linspace(0.0, 1.0, 5)
    f.create_group("my_results")["peaks"] = np.arange(4, dtype=np.int32)


def users_note(f):
    """users_own with a note as h5py writes a string by default (of variable length)."""
    users_own(f)
    f.attrs["note"] = "calibrated on the yard, 2 corner reflectors"


def h5py_parameters(f):
    """A recording whose detection-list parameters an engineer set the h5py way: Thres_Mult a
    Python float (a scalar double) and Ang_NFFT a list of one Python int (an int64 array)."""
    version3(f)
    parameters(f)
    f.attrs["Tp"] = np.array([150e-6])
    f.attrs["Np"] = np.array([8], dtype=np.int32)
    f.attrs["Thres_Mult"] = 3.0
    f.attrs["Ang_NFFT"] = np.array([64])


def rewritten(f, name, data, **options):
    """The dataset `name` written anew with `data`, as a user's own tools write it."""
    del f[name]
    f.create_dataset(name, data=data, **options)


def stored(f, data):
    """A stored range-profile result holding `data` (frames of 40 values) as given."""
    f.create_dataset("Extension_RangeProfile", data=data, maxshape=(None, 40), chunks=(1, 40))
    int32(f, "Extension_RangeProfile_Size", 40)
    int32(f, "Extension_RangeProfile_Split", 1)


def without_channels(f):
    """Every raw channel and the time table removed."""
    for name in [name for name in f if name.startswith("Chn")]:
        del f[name]


def verdict(change):
    """The current layout with one thing in it that a user's own tools wrote otherwise."""
    def write(f):
        version3(f)
        parameters(f)
        change(f)
    return write


def replaced(name, value):
    def change(f):
        del f.attrs[name]
        if value is not None:
            f.attrs.create(name, value)
    return change


def channel(data, **options):
    return lambda f: rewritten(f, "Chn1", data, maxshape=(None, N), **options)


def result(data):
    return lambda f: stored(f, data)


FIRST = samples(FRAMES, N, NRCHN, MULT, 0)
RESULT = computed(FRAMES, 40)
# Files a user's own tools write with one thing otherwise, by name; each is refused, or replays
# (the last few), alike by the checker and every replay.
VERDICTS = {
    "verdict_version_abc": replaced("Korvante_Version", np.frombuffer(b"abc", np.int8)),
    "verdict_version_nul": replaced("Korvante_Version", np.frombuffer(b"\0", np.int8)),
    "verdict_version_9": replaced("Korvante_Version", np.frombuffer(b"9.0.0", np.int8)),
    "verdict_version_0": replaced("Korvante_Version", np.frombuffer(b"0.0.0", np.int8)),
    "verdict_version_blank": replaced("Korvante_Version", np.frombuffer(b" 3.0.0", np.int8)),
    "verdict_version_absent": replaced("Korvante_Version", None),
    # Fixed-length strings, as numpy's "S" types are written: one of 5 bytes, an array of 8.
    "verdict_version_fixed": replaced("Korvante_Version", np.array(b"3.0.0", "S5")),
    "verdict_version_fixed_array": replaced("Korvante_Version", np.array([b"3.0.0"], "S8")),
    "verdict_n_absent": replaced("Korvante_N", None),
    "verdict_n_int16": replaced("Korvante_N", np.array([N], np.int16)),
    "verdict_n_two": replaced("Korvante_N", np.array([N, N], np.int32)),
    "verdict_n_unsigned": replaced("Korvante_N", np.array([N], np.uint32)),
    "verdict_nrchn_absent": replaced("Korvante_NrChn", None),
    "verdict_chn_float32": channel(FIRST.astype(np.float32), chunks=(MULT, N)),
    "verdict_chn_opaque": channel(FIRST.view(np.dtype("V2")), chunks=(MULT, N)),
    "verdict_chn_string": channel(FIRST.astype("S2"), chunks=(MULT, N)),
    "verdict_chn_int32": channel(FIRST.astype(np.int32), chunks=(MULT, N)),
    "verdict_chn_chunks_true": lambda f: [rewritten(f, f"Chn{c + 1}", samples(
        200, 512, NRCHN, MULT, c), chunks=True) for c in range(NRCHN)] and replaced(
        "Korvante_N", np.array([512], np.int32))(f),
    "verdict_result_float32": result(RESULT.astype(np.float32)),
    "verdict_result_string": result(RESULT.astype("S2")),
    "verdict_result_int32": result(RESULT.astype(np.int32)),
    "verdict_chn_missing": lambda f: f.__delitem__("Chn2"),
    "verdict_chn_none": without_channels,
    # Replays: chunks of two whole frames; N as a big-endian int32; a stored result as written.
    "verdict_chn_two_frames": lambda f: [rewritten(f, f"Chn{c + 1}", samples(
        FRAMES, N, NRCHN, MULT, c), maxshape=(None, N), chunks=(2 * MULT, N))
        for c in range(NRCHN)],
    "verdict_n_big_endian": replaced("Korvante_N", np.array([N], ">i4")),
    "verdict_result_int16": result(RESULT),
    # Its stored result in place of the raw data, as a recording made at a level holds it.
    "verdict_level_only": lambda f: [without_channels(f), stored(f, RESULT)],
}
VERDICTS = {name: verdict(change) for name, change in VERDICTS.items()}


ON_REQUEST = {**VERDICTS, "deflated": deflated, "users_own": users_own, "users_note": users_note,
              "h5py_parameters": h5py_parameters, "continued": continued, "latest_continued": continued,
              "huge_chunk": huge_chunk, "links_100000": linked(100000),
              "links_500": linked(500),
              # Attribute values: a root as heavy as the readers were once held up by, one
              # attribute beyond an object header's message (kept apart by the newest format),
              # an object's and a file's values beyond their bounds, and a root within them.
              "attributes_heavy": heavy(0, 125, 8000),
              "latest_attribute_large": heavy(0, 1, 8193),
              "attributes_object": heavy(0, 18, 7500),
              "attributes_file": heavy(5, 16, 7500),
              "attributes_within": heavy(0, 16, 7500),
              # A root attribute whose name has no NUL at the end of its stated size.
              "attribute_unterminated": unterminated}


def hdf5_library():
    """The HDF5 library h5py runs on, for the calls h5py does not offer."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if "/libhdf5" in path and "_hl" not in path and ".so" in path:
                return ctypes.CDLL(path)
    raise SystemExit("the HDF5 library is not loaded")


def small_k_file(path, chunk_k):
    fcpl = h5py.h5p.create(h5py.h5p.FILE_CREATE)
    library = hdf5_library()
    library.H5Pset_sym_k.argtypes = [ctypes.c_int64, ctypes.c_uint, ctypes.c_uint]
    library.H5Pset_istore_k.argtypes = [ctypes.c_int64, ctypes.c_uint]
    if library.H5Pset_sym_k(fcpl.id, 1, 2) < 0 or library.H5Pset_istore_k(fcpl.id, chunk_k) < 0:
        raise SystemExit("small B-tree nodes not set")
    return h5py.File(h5py.h5f.create(path.encode(), h5py.h5f.ACC_TRUNC, fcpl=fcpl))


GOOD = {"version1": version1, "version2": version2, "version2_split": version2_split,
        "version2_results": version2_results, "version2_corrupt": version2_corrupt,
        "unclosed": unclosed, "latest": latest}
FAULTS = ["chn_rank3", "chn_wrong_width", "chn_float", "chn_text", "chn_rows_differ",
          "chn_missing", "chn_group", "chn_dangling_link", "v1_table_rank2", "v1_packet_short",
          "v1_packet_long", "v1_bare", "n_text", "n_negative", "n_array", "nrchn_zero",
          "mult_zero", "frame_over_4gib", "frame_wraps_64_bits", "version_long_int_array", "chntime_rank2",
          "chntime_text", "empty", "split_zero",
          "split_beyond_size", "size_beyond_columns", "size_huge", "n_huge", "size_negative",
          "stored_rank1",
          "split_rows_differ", "camera_geometry", "chn_external", "chn_virtual",
          "chn_external_link", "chn_soft_to_external", "chn_lzf", "stored_lzf",
          "n_huge_unwritten", "stored_unwritten", "mult_beyond_rows", "root_attribute_damaged",
          "h5py_version", "h5py_contiguous", "h5py_chunked", "chntime_contiguous",
          "camera_unanswered"]


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(GOOD) + FAULTS + ["not_hdf5"]
    for name in names:
        path = os.path.join(folder, name + ".h5")
        if name == "not_hdf5":
            with open(path, "wb") as out:
                out.write(b"This is a text file, not a recording.\n" * 20)
        elif name.startswith("mangled_"):
            mangled(folder, name)
        elif name.endswith("_smallk") and name[:-len("_smallk")] in SMALL_K:
            base = name[:-len("_smallk")]
            with small_k_file(path, SMALL_K[base]) as f:
                (GOOD.get(base) or ON_REQUEST[base])(f)
        elif name in ON_REQUEST:
            with h5py.File(path, "w", libver="latest" if name.startswith("latest") else "earliest") as f:
                ON_REQUEST[name](f)
        else:
            with h5py.File(path, "w", libver="latest" if name == "latest" else "earliest") as f:
                (GOOD.get(name) or damaged(name))(f)
        if name in DAMAGED_BYTES:
            damage_byte(path, *DAMAGED_BYTES[name])
        if name in DAMAGED_CHUNKS:
            dataset, index = DAMAGED_CHUNKS[name]
            with h5py.File(path, "r") as f:
                info = f[dataset].id.get_chunk_info(index)
            with open(path, "r+b") as out:
                out.seek(info.byte_offset)
                out.write(b"\xff" * info.size)
        print(name)


if __name__ == "__main__":
    main()
