#pragma once
// One state of one file on disk: its device and inode, its size and its modification and change
// times. A change to the file (or another file at its path) is another state: whatever was learnt
// of one state (a verdict on a recording, what a menu offers) holds for that state alone.
#include <sys/types.h>

#include <cstdint>
#include <string>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // ns
    int64_t changed = 0;   // ns

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    bool operator<(const FileIdentity& other) const;

    // The state of the regular file open as `descriptor`; false for any other kind of file.
    static bool Of(int descriptor, FileIdentity& identity);
    // The state of whatever `path` names (links followed); all zero where it names nothing.
    static FileIdentity OfPath(const std::string& path);
};
