#include "platform/OwnerOnlyFile.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace OwnerOnlyFile {

namespace {

// The kernel's form of an access ACL: a version word, then entries of a tag, permissions and an
// id, all little-endian.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr uint32_t kAclVersion = 2;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kEntryBytes = 8;
// Far more entries than any file system keeps for one file.
constexpr size_t kMaxEntries = 1024;
enum Tag : uint16_t {
    kUserObject = 0x01,
    kUser = 0x02,
    kGroupObject = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};

uint32_t Little(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

bool NoAcls(int error) {
    return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether an ACL of these bytes grants anyone but the file's owner anything.
bool GrantsOthers(const uint8_t* acl, size_t size) {
    if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0 ||
        Little(acl, 4) != kAclVersion) {
        return true;  // not an ACL as the kernel writes one: not trusted
    }
    const size_t entries = (size - kHeaderBytes) / kEntryBytes;
    bool masked = false;
    uint32_t mask = 0;
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t* entry = acl + kHeaderBytes + e * kEntryBytes;
        if (Little(entry, 2) == kMask) {
            masked = true;
            mask = Little(entry + 2, 2);
        }
    }
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t* entry = acl + kHeaderBytes + e * kEntryBytes;
        const uint32_t permissions = Little(entry + 2, 2);
        switch (Little(entry, 2)) {
            case kUserObject:
            case kMask:
                break;
            case kUser:
            case kGroup:
            case kGroupObject:
                // The group class is bounded by the mask where there is one.
                if ((masked ? permissions & mask : permissions) != 0) {
                    return true;
                }
                break;
            case kOther:
                if (permissions != 0) {
                    return true;
                }
                break;
            default:
                return true;
        }
    }
    return false;
}

}  // namespace

Reach Of(int descriptor, const struct stat& status, int* error) {
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Reach::kOthers;
    }
    uint8_t acl[kHeaderBytes + kMaxEntries * kEntryBytes];
    const ssize_t size = ::fgetxattr(descriptor, kAccessAcl, acl, sizeof acl);
    if (size < 0 && NoAcls(errno)) {
        return Reach::kOwnerOnly;
    }
    if (size < 0 && errno != ERANGE) {
        if (error != nullptr) {
            *error = errno;
        }
        return Reach::kUnknown;
    }
    return size < 0 || GrantsOthers(acl, static_cast<size_t>(size)) ? Reach::kOthers
                                                                    : Reach::kOwnerOnly;
}

bool Make(int descriptor) {
    if (::fremovexattr(descriptor, kAccessAcl) != 0 && !NoAcls(errno)) {
        return false;
    }
    return ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0;
}

}  // namespace OwnerOnlyFile
