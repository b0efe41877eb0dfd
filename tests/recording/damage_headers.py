#!/usr/bin/python3
"""Copies of a recording with one byte of one dataset's object header changed.

Usage: damage_headers.py SOURCE DATASET FOLDER PREFIX [STRIDE [--head N] [--alternate]]
                         [--byte MESSAGE OFFSET VALUE [--stale-checksum]]
Without --byte: for every message of the object header of DATASET in SOURCE (in every block of
the header, NIL messages aside, and the header's own prefix as a message of type -1), the bytes
of its message header (the 3 reserved bytes of a version 1 header aside) and of its first N data
bytes (24 by default), then every STRIDE-th data byte (1 by default: every byte), are set in
turn to 0xFF, to 0x00 and to the byte with its top bit flipped (values equal to the byte are left
out); with --alternate to the flipped byte and to 0xFF at even offsets, 0x00 at odd ones. Each
change goes into a file FOLDER/PREFIX_<k>.h5 of its own, and a line "PREFIX_<k> MESSAGE OFFSET
VALUE" is printed (MESSAGE the message type, OFFSET from the start of the message's data,
negative in its message header). With --byte only that one change is written, as
FOLDER/PREFIX.h5. Headers of version 2 get their block's checksum recomputed, so the library reads
the change; with --stale-checksum the checksum is left as it was, and the library refuses the
header.
"""
import struct
import sys

import h5py

HEAD_BYTES = 24
NIL, CONTINUATION = 0x0, 0x10
PREFIX = -1  # the object header's prefix (signature, version, counts, sizes), fuzzed as a message


def rot(x, k):
    return ((x << k) | (x >> (32 - k))) & 0xFFFFFFFF


def lookup3(data, initval=0):
    """Bob Jenkins' lookup3 hashlittle, the checksum of the library's metadata."""
    length = len(data)
    a = b = c = (0xDEADBEEF + length + initval) & 0xFFFFFFFF
    k = 0

    def word(at):
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24

    while length > 12:
        a = (a + word(k)) & 0xFFFFFFFF
        b = (b + word(k + 4)) & 0xFFFFFFFF
        c = (c + word(k + 8)) & 0xFFFFFFFF
        a = (a - c) & 0xFFFFFFFF; a ^= rot(c, 4); c = (c + b) & 0xFFFFFFFF
        b = (b - a) & 0xFFFFFFFF; b ^= rot(a, 6); a = (a + c) & 0xFFFFFFFF
        c = (c - b) & 0xFFFFFFFF; c ^= rot(b, 8); b = (b + a) & 0xFFFFFFFF
        a = (a - c) & 0xFFFFFFFF; a ^= rot(c, 16); c = (c + b) & 0xFFFFFFFF
        b = (b - a) & 0xFFFFFFFF; b ^= rot(a, 19); a = (a + c) & 0xFFFFFFFF
        c = (c - b) & 0xFFFFFFFF; c ^= rot(b, 4); b = (b + a) & 0xFFFFFFFF
        length -= 12
        k += 12
    if length == 0:
        return c
    tail = bytes(data[k:k + length]) + bytes(12 - length)
    a = (a + struct.unpack_from("<I", tail, 0)[0]) & 0xFFFFFFFF
    b = (b + struct.unpack_from("<I", tail, 4)[0]) & 0xFFFFFFFF
    c = (c + struct.unpack_from("<I", tail, 8)[0]) & 0xFFFFFFFF
    c ^= b; c = (c - rot(b, 14)) & 0xFFFFFFFF
    a ^= c; a = (a - rot(c, 11)) & 0xFFFFFFFF
    b ^= a; b = (b - rot(a, 25)) & 0xFFFFFFFF
    c ^= b; c = (c - rot(b, 16)) & 0xFFFFFFFF
    a ^= c; a = (a - rot(c, 4)) & 0xFFFFFFFF
    b ^= a; b = (b - rot(a, 14)) & 0xFFFFFFFF
    c ^= b; c = (c - rot(b, 24)) & 0xFFFFFFFF
    return c


class Message:
    def __init__(self, kind, head, data, size, block):
        self.kind, self.head, self.data, self.size, self.block = kind, head, data, size, block


def messages_v1(image, addr):
    """Messages of a version 1 header: (type, header offset, data offset, size, block)."""
    count, size = struct.unpack_from("<H", image, addr + 2)[0], struct.unpack_from("<I", image, addr + 8)[0]
    blocks, found = [(addr + 16, size)], []
    while blocks and len(found) < count:
        start, length = blocks.pop(0)
        at = start
        while at + 8 <= start + length and len(found) < count:
            kind, msize = struct.unpack_from("<HH", image, at)
            found.append(Message(kind, at, at + 8, msize, None))
            if kind == CONTINUATION:
                blocks.append(struct.unpack_from("<QQ", image, at + 8))
            at += 8 + msize
    return found


def messages_v2(image, addr):
    """Messages of a version 2 header, each with the block (start, checksum offset) holding it."""
    flags = image[addr + 5]
    at = addr + 6 + (16 if flags & 0x20 else 0) + (4 if flags & 0x10 else 0)
    width = 1 << (flags & 3)
    size = int.from_bytes(image[at:at + width], "little")
    at += width
    prefix = 6 if flags & 0x04 else 4
    blocks, found = [(addr, at, at + size)], []
    while blocks:
        block_start, start, end = blocks.pop(0)
        block = (block_start, end)
        at = start
        while at + prefix <= end:
            kind = image[at]
            msize = struct.unpack_from("<H", image, at + 1)[0]
            found.append(Message(kind, at, at + prefix, msize, block))
            if kind == CONTINUATION:
                offset, length = struct.unpack_from("<QQ", image, at + prefix)
                # "OCHK", the messages, the checksum.
                blocks.append((offset, offset + 4, offset + length - 4))
            at += prefix + msize
    return found


def header_messages(path, dataset):
    with h5py.File(path, "r") as f:
        addr = h5py.h5o.get_info(f[dataset].id).addr
    with open(path, "rb") as read:
        image = bytearray(read.read())
    if image[addr:addr + 4] == b"OHDR":
        found = [m for m in messages_v2(image, addr) if m.kind != NIL]
        first = found[0] if found else None
        # The header's own prefix, up to its first message, as a message of type PREFIX.
        length = (first.head if first else addr) - addr
        return image, [Message(PREFIX, addr, addr, length, first.block if first else None)] + found
    found = [m for m in messages_v1(image, addr) if m.kind != NIL]
    return image, [Message(PREFIX, addr, addr, 16, None)] + found


def changed(image, message, offset, value, checksum=True):
    out = bytearray(image)
    out[message.data + offset] = value
    if message.block is not None and checksum:
        start, end = message.block
        struct.pack_into("<I", out, end, lookup3(out[start:end]))
    return out


def positions(message, stride, head):
    """Offsets from the message's data: its message header (the 3 reserved bytes of version 1
    aside), its head, then every stride-th."""
    prefix = message.data - message.head
    kept = 5 if message.block is None and prefix else prefix
    offsets = list(range(-prefix, -prefix + kept)) + list(range(0, min(head, message.size)))
    offsets += list(range(head, message.size, stride))
    return offsets


def main():
    args = sys.argv[1:]
    source, dataset, folder, prefix = args[:4]
    image, messages = header_messages(source, dataset)
    if "--byte" in args:
        at = args.index("--byte")
        kind, offset, value = (int(v, 0) for v in args[at + 1:at + 4])
        message = next(m for m in messages if m.kind == kind)
        with open(f"{folder}/{prefix}.h5", "wb") as out:
            out.write(changed(image, message, offset, value, "--stale-checksum" not in args))
        print(prefix)
        return
    stride = int(args[4]) if len(args) > 4 and not args[4].startswith("--") else 1
    head = int(args[args.index("--head") + 1]) if "--head" in args else HEAD_BYTES
    alternate = "--alternate" in args
    k = 0
    for message in messages:
        for offset in positions(message, stride, head):
            original = image[message.data + offset]
            hostile = {0xFF if offset % 2 == 0 else 0x00} if alternate else {0xFF, 0x00}
            for value in sorted((hostile | {original ^ 0x80}) - {original}):
                name = f"{prefix}_{k}"
                with open(f"{folder}/{name}.h5", "wb") as out:
                    out.write(changed(image, message, offset, value))
                print(name, message.kind, offset, value)
                k += 1


if __name__ == "__main__":
    main()
