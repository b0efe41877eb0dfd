/*
 * Fills a FileIdentity from fstat or stat, and for Of only from statx's birth time and statfs'
 * file system identity, then compares such values. Equality and order look at only the five stat
 * fields, so born, birth and system never split two equal states. SameFile and KnownSameFile weigh
 * the inode against the birth time and the file system identity instead, and never look at the
 * device.
 */
#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstring>
#include <tuple>

namespace {

int64_t Nanoseconds(int64_t seconds, int64_t nanoseconds) {
    return seconds * 1000000000 + nanoseconds;
}

FileIdentity From(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = Nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    identity.changed = Nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    return identity;
}

// File systems whose f_fsid is made of their own UUID, not of the device's number.
constexpr long kExtMagic = 0xEF53;  // ext2, ext3, ext4
constexpr long kBtrfsMagic = 0x9123683E;

// The identity of the file system of `descriptor`, where it is its own: false where not.
bool SystemOf(int descriptor, uint64_t& system) {
    struct statfs info {};
    if (::fstatfs(descriptor, &info) != 0 ||
        (info.f_type != kExtMagic && info.f_type != kBtrfsMagic)) {
        return false;
    }
    uint32_t words[2] = {};
    static_assert(sizeof info.f_fsid == sizeof words, "f_fsid is two 32-bit words");
    std::memcpy(words, &info.f_fsid, sizeof words);
    // Word 1 goes high and word 0 low to make one 64-bit value. An all-zero identity returns
    // false, as unknown.
    system = (static_cast<uint64_t>(words[1]) << 32) | words[0];
    return system != 0;
}

auto Tie(const FileIdentity& identity) {
    return std::tie(identity.device, identity.inode, identity.size, identity.modified,
                    identity.changed);
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return Tie(*this) == Tie(other);
}

bool FileIdentity::operator<(const FileIdentity& other) const {
    return Tie(*this) < Tie(other);
}

bool FileIdentity::SameFile(const FileIdentity& other) const {
    // Example: inode 7 on both, with a birth time known to only one: true. Both born, with births
    // 100 and 200: false.
    return inode == other.inode && (!born || !other.born || birth == other.birth);
}

bool FileIdentity::KnownSameFile(const FileIdentity& other) const {
    const bool systems = systemKnown && other.systemKnown;
    const bool births = born && other.born;
    // Example: inode 7 on both, file systems known to both and equal, birth unknown to one: true.
    // File systems known to both but differing: false, even when the births agree.
    return inode == other.inode && (systems || births) && (!systems || system == other.system) &&
           (!births || birth == other.birth);
}

bool FileIdentity::Of(int descriptor, FileIdentity& identity) {
    struct stat info {};
    // A non-regular file returns false before identity is written, so the caller's value stays as
    // it was.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    identity = From(info);
    struct statx extended {};
    // AT_EMPTY_PATH with "" makes statx describe the descriptor itself. The mask check matters
    // because a file system without birth times leaves STATX_BTIME out, and born stays false.
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        identity.born = true;
        identity.birth = Nanoseconds(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
    }
    identity.systemKnown = SystemOf(descriptor, identity.system);
    return true;
}

FileIdentity FileIdentity::OfPath(const std::string& path) {
    struct stat info {};
    // A failed stat, a dangling link included, gives the all-zero state with born and systemKnown
    // false.
    return ::stat(path.c_str(), &info) == 0 ? From(info) : FileIdentity{};
}
