#pragma once
// One state of one file on disk: its device and inode, its size and its modification and change
// times. A change to the file (or another file at its path) is another state: whatever was learnt
// of one state (a verdict on a recording, what a menu offers) holds for that state alone.
// Which file it is, beyond its state: its inode and, where its file system keeps one, its birth
// time, which no reboot changes (a device number may: LVM, btrfs subvolumes, NFS, USB disks);
// and, where it is the file system's own, the identity of its file system (statfs' f_fsid):
// ext2, ext3 and ext4 make it of their UUID, btrfs of its UUID and subvolume; others (xfs, tmpfs,
// vfat, NFS) of the device's number or nothing, which a reboot may change, so it counts for
// nothing there.
#include <sys/types.h>

#include <cstdint>
#include <string>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // ns
    int64_t changed = 0;   // ns
    bool born = false;     // its file system keeps birth times (Of only)
    int64_t birth = 0;     // ns, where born
    bool systemKnown = false;  // its file system's identity is its own (Of only)
    uint64_t system = 0;       // that identity, where systemKnown

    // The same state: device, inode, size and times.
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    bool operator<(const FileIdentity& other) const;
    // Whether `other` is the very file this is, also across a reboot that numbered its device
    // anew: the same inode, and the same birth time where both know one. Where either knows
    // none, files of one inode count as one whatever their devices: whoever relies on it judges
    // their contents too.
    bool SameFile(const FileIdentity& other) const;
    // Whether `other` is known to be the very file this is, also across a reboot: the same inode,
    // with birth times or file system identities that both know and that agree, and none that
    // both know and that differ. Where neither is known to both, files of one inode on two file
    // systems cannot be told apart: false.
    bool KnownSameFile(const FileIdentity& other) const;

    // The state of the regular file open as `descriptor`, with its birth time and its file
    // system's identity; false for any other kind of file.
    static bool Of(int descriptor, FileIdentity& identity);
    // The state of whatever `path` names (links followed); all zero where it names nothing.
    static FileIdentity OfPath(const std::string& path);
};
