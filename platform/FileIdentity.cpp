#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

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
    return inode == other.inode && (!born || !other.born || birth == other.birth);
}

bool FileIdentity::Of(int descriptor, FileIdentity& identity) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    identity = From(info);
    struct statx extended {};
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        identity.born = true;
        identity.birth = Nanoseconds(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
    }
    return true;
}

FileIdentity FileIdentity::OfPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? From(info) : FileIdentity{};
}
