#!/usr/bin/python3
"""Copies of a recording with one node of one of its version-1 B-trees changed.

Usage: damage_trees.py SOURCE FOLDER PREFIX [--tree NAME ...] [--slots N] [--stride S]
                       [--children C] [--list]
       damage_trees.py SOURCE FOLDER NAME --fault FAULT [--tree NAME] [--in-place]
The trees are found in the file's bytes: the root group's symbol table B-tree (tree "/"), from the
symbol table message of the root group's object header, and the chunk index of every chunked
dataset (tree = the dataset's path without its leading "/"), from the layout message (version 3,
class 2) of its object header, for every object the group's symbol table nodes name. Every node
of every tree (of the trees named with --tree, when given) has in turn one field changed, each
change into a file FOLDER/PREFIX_<k>.h5 of its own, and a line "PREFIX_<k> TREE NODE FIELD
VALUE" is printed (NODE the node's address, VALUE what was written, with the name of the address
it stands for where it is one):
- "level": a leaf made level 1, a node above the leaves made level 0 and one level higher; 255;
- "entries": 0, one more (within the node's capacity), capacity + 1, 65535;
- "left", "right" (siblings) and "child<i>" (children 0, the middle one and the last, or N of them
  spread evenly with --slots N): the node itself, its parent, 0, the end of file, undefined;
- "key<i>.<part>" (keys 0, the middle one and the last, or N of them with --slots N): of a chunk
  key its stored size (0, all bits set), its filter mask (bit 0 flipped, all bits set), its first
  offset (all bits set, the neighbouring key's: keys that do not rise) and its second (one chunk
  on); of a group key its name's offset (all bits set, the size of the heap's data, the
  neighbouring key's);
- "loop", "loop_parent": the node made a level above the leaves (when it is a leaf) with child 0
  the node itself, or the node made its parent's level with child 0 its parent.
Sampling: the loops are always made; of the children's changes every C-th (--children C), of the
others (level, entries, siblings, keys) every S-th (--stride S), counted over all nodes from the
first change on, so that the nodes get different fields and values. With --list only the trees
and their nodes are printed ("TREE NODE LEVEL ENTRIES").

With --fault one hand-made fault of the tree named with --tree (default "Chn1") goes into
FOLDER/NAME.h5:
- "loop": the tree's first leaf made level 1 (when it is a leaf) with child 0 itself;
- "loop_parent": the first leaf that has a parent made its parent's level, child 0 the parent;
- "loop_last": the tree's last leaf made level 1 with child 0 itself (a leaf a reader meets last);
- "chunks_zero": every child of the tree's last leaf pointing to address 0;
- "chunk0_beyond", "chunk0_superblock": child 0 of the tree's first leaf pointing past the file's
  end, or into the superblock (address 8);
- "layout_other": the layout message of dataset TREE naming the chunk index of another dataset
  ("Chn2", or "Chn1" for the tree "Chn2");
- "chunks_shared": every child of the tree's leaves pointing to the chunk at the same place in the
  leaves of another dataset's tree ("Chn2", or "Chn1" for the tree "Chn2"): chunks shared;
- "continuation_zero", "continuation_superblock": the first continuation message of the object
  header of dataset TREE pointing to address 0, or into the superblock (address 8); a version 2
  header gets its block's checksum recomputed;
- "eof_beyond": the file cut to three quarters of its size, its end-of-file address left as it was;
- "eof_truncated": the file cut so and its end-of-file address set to the new size;
- "eof_below": the end-of-file address set to three quarters of the file's size, the bytes kept.
Superblocks of version 2 and 3 get their checksum recomputed. Files of 8-byte addresses and
lengths without a user block. With --in-place the fault is written into SOURCE itself, byte for
byte where it differs, at the same size, and SOURCE keeps its modification and access times: a
file changed under a reader that has it open.
"""
import os
import struct
import sys

import h5py

from damage_headers import lookup3, messages_v1, messages_v2

SIGNATURE = b"\x89HDF\r\n\x1a\n"
UNDEFINED = 0xFFFFFFFFFFFFFFFF
CHUNKS = 1  # the node type of a chunk index; 0: a group's
SYMBOL_TABLE, LAYOUT, CONTINUATION = 0x11, 0x08, 0x10
NODE_HEAD = 24  # signature, type, level, entries used, left and right siblings


class Superblock:
    def __init__(self, image):
        if image[:8] != SIGNATURE:
            raise SystemExit("no superblock at the file's start")
        self.version = image[8]
        self.checksum_at = None
        if self.version in (0, 1):
            if image[13] != 8 or image[14] != 8:
                raise SystemExit("addresses and lengths are not of 8 bytes")
            self.group_k = struct.unpack_from("<H", image, 18)[0]
            at = 24
            self.chunk_k = 32
            if self.version == 1:
                self.chunk_k = struct.unpack_from("<H", image, at)[0]
                at += 4
            self.base, _, self.eof, _ = struct.unpack_from("<QQQQ", image, at)
            self.eof_at = at + 16
            self.root_header = struct.unpack_from("<Q", image, at + 32 + 8)[0]
        else:
            if image[9] != 8 or image[10] != 8:
                raise SystemExit("addresses and lengths are not of 8 bytes")
            self.base, _, self.eof, self.root_header = struct.unpack_from("<QQQQ", image, 12)
            self.group_k, self.chunk_k = 16, 32
            self.eof_at = 28
            self.checksum_at = 44
        if self.base != 0:
            raise SystemExit("files with a user block are not handled")

    def seal(self, image):
        """Recomputes the checksum of a version 2 or 3 superblock after a change."""
        if self.checksum_at is not None:
            struct.pack_into("<I", image, self.checksum_at, lookup3(image[:self.checksum_at]))


class Tree:
    """What the nodes of one tree share: its name, key size and node capacity, and the chunk's
    dimensions (a chunk index) or the size of the names' heap (a group)."""

    def __init__(self, name, key_size, capacity, chunk=None, heap_size=None):
        self.name, self.key_size, self.capacity = name, key_size, capacity
        self.chunk, self.heap_size = chunk, heap_size


class Node:
    """One TREE node: where its fields lie, and its parent (None at the root)."""

    def __init__(self, image, tree, addr, parent):
        if image[addr:addr + 4] != b"TREE":
            raise SystemExit(f"{tree.name}: no B-tree node at {addr:#x}")
        self.tree, self.addr, self.parent = tree, addr, parent
        self.kind, self.level = image[addr + 4], image[addr + 5]
        self.entries = struct.unpack_from("<H", image, addr + 6)[0]
        self.left, self.right = struct.unpack_from("<QQ", image, addr + 8)
        self.key_size, self.capacity = tree.key_size, tree.capacity

    def key_at(self, i):
        return self.addr + NODE_HEAD + i * (self.key_size + 8)

    def child_at(self, i):
        return self.key_at(i) + self.key_size

    def child(self, image, i):
        return struct.unpack_from("<Q", image, self.child_at(i))[0]


def header_messages(image, addr):
    if image[addr:addr + 4] == b"OHDR":
        return messages_v2(image, addr)
    return messages_v1(image, addr)


def walk_tree(image, tree, root):
    """Every node of a tree, parents before children; each address once."""
    nodes, seen, pending = [], set(), [(root, None)]
    while pending:
        addr, parent = pending.pop(0)
        if addr in seen or addr == UNDEFINED or addr + 4 > len(image):
            continue
        seen.add(addr)
        node = Node(image, tree, addr, parent)
        nodes.append(node)
        if node.level > 0:
            pending += [(node.child(image, i), node) for i in range(node.entries)]
    return nodes


def heap_name(image, heap, offset):
    data = struct.unpack_from("<Q", image, heap + 24)[0]
    end = image.index(b"\0", data + offset)
    return image[data + offset:end].decode(errors="replace")


def find_trees(image, sb):
    """(tree name, its nodes) of the root group's tree and of every chunk index below it."""
    trees, groups, seen = [], [("", sb.root_header)], set()
    while groups:
        path, header = groups.pop(0)
        if header in seen:
            continue
        seen.add(header)
        table = next((m for m in header_messages(image, header) if m.kind == SYMBOL_TABLE), None)
        if table is None:
            continue
        btree, heap = struct.unpack_from("<QQ", image, table.data)
        heap_size = struct.unpack_from("<Q", image, heap + 8)[0]
        nodes = walk_tree(image, Tree(path or "/", 8, 2 * sb.group_k, heap_size=heap_size), btree)
        trees.append((path or "/", nodes))
        for node in (n for n in nodes if n.level == 0):
            for i in range(node.entries):
                snod = node.child(image, i)
                if image[snod:snod + 4] != b"SNOD":
                    raise SystemExit(f"{path or '/'}: no symbol table node at {snod:#x}")
                for e in range(struct.unpack_from("<H", image, snod + 6)[0]):
                    name_offset, obj = struct.unpack_from("<QQ", image, snod + 8 + 40 * e)
                    name = (path + "/" if path else "") + heap_name(image, heap, name_offset)
                    messages = header_messages(image, obj)
                    if any(m.kind == SYMBOL_TABLE for m in messages):
                        groups.append((name, obj))
                        continue
                    layout = next((m for m in messages if m.kind == LAYOUT), None)
                    if layout is None or image[layout.data] != 3 or image[layout.data + 1] != 2:
                        continue
                    dimensionality = image[layout.data + 2]
                    root = struct.unpack_from("<Q", image, layout.data + 3)[0]
                    chunk = struct.unpack_from(f"<{dimensionality}I", image, layout.data + 11)
                    tree = Tree(name, 8 + 8 * dimensionality, 2 * sb.chunk_k, chunk=chunk)
                    if root != UNDEFINED:
                        trees.append((name, walk_tree(image, tree, root)))
    return trees


def spread(count, slots):
    """Indices 0..count-1: the first, the middle and the last, or `slots` of them spread evenly."""
    if count <= 0:
        return []
    if slots is None:
        return sorted({0, (count - 1) // 2, count - 1})
    if slots >= count:
        return list(range(count))
    return sorted({round(i * (count - 1) / max(1, slots - 1)) for i in range(slots)})


def addresses(node, eof):
    """Addresses a pointer of the node is set to, by name."""
    named = [("self", node.addr)]
    if node.parent is not None:
        named.append(("parent", node.parent.addr))
    return named + [("zero", 0), ("eof", eof), ("undefined", UNDEFINED)]


def changes(image, node, eof, slots):
    """(field, [(offset, format, value)], label) for every change of the node."""
    at = node.addr
    out = []
    levels = [1, 255] if node.level == 0 else [0, node.level + 1, 255]
    out += [("level", [(at + 5, "<B", v)], str(v)) for v in levels]
    counts = [0, node.capacity + 1, 0xFFFF]
    if node.entries < node.capacity:
        counts.insert(1, node.entries + 1)
    out += [("entries", [(at + 6, "<H", v)], str(v)) for v in counts if v != node.entries]
    for side, offset, now in (("left", 8, node.left), ("right", 16, node.right)):
        out += [(side, [(at + offset, "<Q", v)], f"{v:#x}({name})")
                for name, v in addresses(node, eof) if v != now]
    for i in spread(node.entries + 1, slots):
        key = node.key_at(i)
        neighbour = node.key_at(i - 1 if i > 0 else 1)
        if node.kind == CHUNKS:
            mask = struct.unpack_from("<I", image, key + 4)[0]
            width = struct.unpack_from("<Q", image, key + 16)[0]
            parts = [("size", key, "<I", v) for v in (0, 0xFFFFFFFF)]
            parts += [("mask", key + 4, "<I", v) for v in (mask ^ 1, 0xFFFFFFFF)]
            parts += [("offset0", key + 8, "<Q", v) for v in
                      (UNDEFINED, struct.unpack_from("<Q", image, neighbour + 8)[0])]
            if len(node.tree.chunk) > 2:
                # One chunk on in the second dimension, where the dataset's rows hold none.
                parts.append(("offset1", key + 16, "<Q", width + node.tree.chunk[1]))
        else:
            parts = [("name", key, "<Q", v) for v in
                     (UNDEFINED, struct.unpack_from("<Q", image, neighbour)[0],
                      node.tree.heap_size)]
        for part, offset, fmt, v in parts:
            if struct.unpack_from(fmt, image, offset)[0] != v:
                out.append((f"key{i}.{part}", [(offset, fmt, v)], f"{v:#x}"))
    for i in spread(node.entries, slots):
        now = node.child(image, i)
        out += [(f"child{i}", [(node.child_at(i), "<Q", v)], f"{v:#x}({name})")
                for name, v in addresses(node, eof) if v != now]
    if node.entries > 0:
        out.append(loop(node, node))
        if node.parent is not None:
            out.append(loop(node, node.parent))
    return out


class Sampler:
    """Keeps the loops, every children_stride-th change of the children and every stride-th of
    the others, counting across the nodes so that each node gets other fields and values."""

    def __init__(self, stride, children_stride):
        self.strides = {"child": children_stride, "other": stride}
        self.seen = {"child": 0, "other": 0}

    def __call__(self, found):
        kept = []
        for change in found:
            if change[0].startswith("loop"):
                kept.append(change)
                continue
            kind = "child" if change[0].startswith("child") else "other"
            if self.seen[kind] % self.strides[kind] == 0:
                kept.append(change)
            self.seen[kind] += 1
        return kept


def loop(node, target):
    """The node's child 0 pointing to target, the node at a level that makes it a parent."""
    level = max(node.level, 1) if target is node else target.level
    field = "loop" if target is node else "loop_parent"
    return (field, [(node.addr + 5, "<B", level), (node.child_at(0), "<Q", target.addr)],
            f"{target.addr:#x}(level{level})")


def applied(image, writes):
    out = bytearray(image)
    for offset, fmt, value in writes:
        struct.pack_into(fmt, out, offset, value)
    return out


def last_leaf(nodes):
    leaves = [node for node in nodes if node.level == 0]
    if not leaves:
        raise SystemExit("the tree has no leaf")
    return max(leaves, key=lambda node: node.addr)


def first_leaf(nodes, with_parent=False):
    for node in nodes:
        if node.level == 0 and (node.parent is not None or not with_parent):
            return node
    raise SystemExit("the tree has no leaf" + (" below a parent" if with_parent else ""))


def continuation(image, dataset_header):
    messages = header_messages(image, dataset_header)
    found = next((m for m in messages if m.kind == CONTINUATION), None)
    if found is None:
        raise SystemExit("the dataset's object header has no continuation")
    return found


def header_address(path, name):
    """Where the object header of a dataset lies (found by h5py, as damage_headers.py does)."""
    with h5py.File(path, "r") as f:
        return h5py.h5o.get_info(f[name].id).addr


def fault(path, image, sb, trees, name, tree):
    """The bytes of the file with one hand-made fault."""
    nodes = dict(trees).get(tree)
    if name in ("loop", "loop_parent"):
        if nodes is None:
            raise SystemExit(f"no tree {tree}")
        node = first_leaf(nodes, name == "loop_parent")
        field, writes, _ = loop(node, node if name == "loop" else node.parent)
        return applied(image, writes)
    if name in ("loop_last", "chunks_zero"):
        if nodes is None:
            raise SystemExit(f"no tree {tree}")
        node = last_leaf(nodes)
        if name == "loop_last":
            return applied(image, loop(node, node)[1])
        return applied(image, [(node.child_at(i), "<Q", 0) for i in range(node.entries)])
    if name in ("chunk0_beyond", "chunk0_superblock"):
        if nodes is None:
            raise SystemExit(f"no tree {tree}")
        address = len(image) + 4096 if name == "chunk0_beyond" else 8
        return applied(image, [(first_leaf(nodes).child_at(0), "<Q", address)])
    if name == "layout_other":
        other = "Chn2" if tree != "Chn2" else "Chn1"
        layouts = [next(m for m in header_messages(image, header_address(path, dataset))
                        if m.kind == LAYOUT) for dataset in (tree, other)]
        ours, theirs = layouts
        if ours.block is not None:
            raise SystemExit("only headers of the oldest format are handled")
        root = struct.unpack_from("<Q", image, theirs.data + 3)[0]
        return applied(image, [(ours.data + 3, "<Q", root)])
    if name == "chunks_shared":
        other = dict(trees).get("Chn2" if tree != "Chn2" else "Chn1")
        if nodes is None or other is None:
            raise SystemExit(f"no tree {tree} or none to share its chunks with")
        ours = [(node, i) for node in nodes if node.level == 0 for i in range(node.entries)]
        theirs = [node.child(image, i) for node in other if node.level == 0
                  for i in range(node.entries)]
        return applied(image, [(node.child_at(i), "<Q", address)
                               for (node, i), address in zip(ours, theirs)])
    if name in ("continuation_zero", "continuation_superblock"):
        message = continuation(image, header_address(path, tree))
        out = applied(image, [(message.data, "<Q", 0 if name == "continuation_zero" else 8)])
        if message.block is not None:
            start, end = message.block
            struct.pack_into("<I", out, end, lookup3(out[start:end]))
        return out
    cut = len(image) * 3 // 4
    if name == "eof_beyond":
        return bytearray(image[:cut])
    if name in ("eof_truncated", "eof_below"):
        out = bytearray(image[:cut] if name == "eof_truncated" else image)
        struct.pack_into("<Q", out, sb.eof_at, cut - sb.base)
        sb.seal(out)
        return out
    raise SystemExit(f"unknown fault {name}")


def main():
    args = sys.argv[1:]
    source, folder, prefix = args[:3]
    with open(source, "rb") as read:
        image = bytearray(read.read())
    sb = Superblock(image)
    trees = find_trees(image, sb)
    wanted = [args[i + 1] for i, a in enumerate(args) if a == "--tree"]
    if "--fault" in args:
        name = args[args.index("--fault") + 1]
        out = fault(source, image, sb, trees, name, wanted[0] if wanted else "Chn1")
        if "--in-place" in args:
            if len(out) != len(image):
                raise SystemExit(f"{name} changes the file's size")
            times = os.stat(source)
            with open(source, "r+b") as write:
                for at in range(0, len(image), 4096):
                    if out[at:at + 4096] != image[at:at + 4096]:
                        write.seek(at)
                        write.write(out[at:at + 4096])
            os.utime(source, ns=(times.st_atime_ns, times.st_mtime_ns))
        else:
            with open(f"{folder}/{prefix}.h5", "wb") as write:
                write.write(out)
        print(prefix)
        return
    trees = [(t, nodes) for t, nodes in trees if not wanted or t in wanted]
    missing = set(wanted) - {t for t, _ in trees}
    if missing:
        raise SystemExit(f"no tree {', '.join(sorted(missing))} in {source}")
    if "--list" in args:
        for tree, nodes in trees:
            for node in nodes:
                print(tree, f"{node.addr:#x}", node.level, node.entries)
        return
    slots = int(args[args.index("--slots") + 1]) if "--slots" in args else None
    stride = int(args[args.index("--stride") + 1]) if "--stride" in args else 1
    children = int(args[args.index("--children") + 1]) if "--children" in args else 1
    sampled = Sampler(stride, children)
    k = 0
    for tree, nodes in trees:
        for node in nodes:
            for field, writes, label in sampled(changes(image, node, sb.eof, slots)):
                name = f"{prefix}_{k}"
                with open(f"{folder}/{name}.h5", "wb") as write:
                    write.write(applied(image, writes))
                print(name, tree, f"{node.addr:#x}", field, label)
                k += 1


if __name__ == "__main__":
    main()
