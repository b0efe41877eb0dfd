#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <tuple>

namespace {

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity From(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = Nanoseconds(info.st_mtim);
    identity.changed = Nanoseconds(info.st_ctim);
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

bool FileIdentity::Of(int descriptor, FileIdentity& identity) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    identity = From(info);
    return true;
}

FileIdentity FileIdentity::OfPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? From(info) : FileIdentity{};
}
