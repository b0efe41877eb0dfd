/*
 * Finds and checks a recording's superblock, then its extension. Read looks for the signature at 0
 * and then at each doubling from 512. At the first match it reads up to 100 bytes through the
 * checked image and takes the addresses, K values and root entry from whichever layout the version
 * byte selects. It then bounds the file by the end-of-file address and gives that layout to both
 * the walk's byte view and the image. The tree walk calls Read before reading any other structure.
 * ReadExtension runs once in each of the walk's passes, claims the extension header's blocks and
 * lets its K message replace the K values.
 */
#include "recording/guard/HdfSuperblock.h"

#include "public/ServerReasonText.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfObjectHeader.h"
#include "recording/guard/HdfWalk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The eight bytes compared at each place the search tries; the array's terminating NUL is not
// compared.
constexpr char kSignature[] = "\x89HDF\r\n\x1a\n";
constexpr uint64_t kUndefined = HdfFileBytes::kUndefined;

// Bytes before the structures' space is known, kept like every other.
bool ReadAt(HdfCheckedFile& checked, int descriptor, uint64_t at, size_t count,
            std::vector<uint8_t>& out) {
    out.assign(count, 0);
    return checked.Read(descriptor, at, count, out.data());
}

}  // namespace

bool HdfSuperblock::Read(int descriptor, HdfCheckedFile& checked, HdfWalk& walk,
                         HdfFileBytes& fileBytes) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return walk.Refuse(Reason::Of<ReasonId::kWalkNotRegular>(),
                           Reason::Of<ReasonId::kNotRegularFile>());
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // At 0, or after a user block of 512, 1024, 2048, ... bytes, as the library looks for it.
    std::vector<uint8_t> raw;
    uint64_t base = 0;
    // Tries 0, 512, 1024, 2048 and so on. For a 3000-byte file without the signature, 0, 512, 1024
    // and 2048 are tried; then 4096 + 8 exceeds the size and the file is refused. A failed read
    // counts as no signature here.
    for (;;) {
        if (base + 8 > size) {
            return walk.Refuse(Reason::Of<ReasonId::kWalkNoSuperblock>(),
                               Reason::Of<ReasonId::kNotHdf5>());
        }
        if (ReadAt(checked, descriptor, base, 8, raw) &&
            std::memcmp(raw.data(), kSignature, 8) == 0) {
            break;
        }
        base = base == 0 ? 512 : base * 2;
    }
    // Up to 100 bytes, the largest superblock read here (version 1: 28 + 32 + 40). Fewer than 48,
    // the size of versions 2 and 3, is a cut superblock.
    const size_t head = static_cast<size_t>(std::min<uint64_t>(100, size - base));
    if (!ReadAt(checked, descriptor, base, head, raw) || raw.size() < 48) {
        return walk.Refuse<ReasonId::kWalkSuperblockCut>();
    }
    HdfBytes bytes(raw);
    const uint64_t version = bytes.Get(8, 1);
    uint64_t superSize = 0;
    uint64_t stored = 0;
    uint64_t end = 0;
    if (version <= 1) {
        // Version 1 holds the storage K at 24, so its base address comes 4 bytes later. superSize
        // is four 8-byte addresses plus the 40-byte root entry: 96 bytes for version 0 and 100 for
        // version 1.
        const size_t at = version == 0 ? 24 : 28;
        superSize = at + 32 + 40;
        leafK = static_cast<unsigned>(bytes.Get(16, 2));
        internalK = static_cast<unsigned>(bytes.Get(18, 2));
        if (version == 1) {
            storageK = static_cast<unsigned>(bytes.Get(24, 2));
        }
        stored = bytes.Get(at, 8);
        end = bytes.Get(at + 16, 8);
        const uint64_t driver = bytes.Get(at + 24, 8);
        // The root entry starts at at + 32: its object header address is at +8 and its cache type
        // at +16. For type 1, the cached B-tree and heap addresses follow at +24 and +32.
        root = bytes.Get(at + 32 + 8, 8);
        if (bytes.Get(at + 32 + 16, 4) == 1) {
            cachedTree = bytes.Get(at + 32 + 24, 8);
            cachedHeap = bytes.Get(at + 32 + 32, 8);
        }
        // Bytes 9, 10 and 12 must be 0, and 13 and 14 (the sizes of offsets and lengths) 8. A
        // driver information address is refused.
        if (!bytes.Ok() || bytes.Get(9, 1) != 0 || bytes.Get(10, 1) != 0 ||
            bytes.Get(12, 1) != 0 || bytes.Get(13, 1) != 8 || bytes.Get(14, 1) != 8 ||
            driver != kUndefined) {
            return walk.Refuse<ReasonId::kWalkSuperblock>();
        }
    } else if (version <= 3) {
        // Versions 2 and 3 are 48 bytes: the sizes at 9 and 10, then the base, extension, end and
        // root addresses from 12. The checksum runs over raw cut to those 48 bytes.
        superSize = 48;
        stored = bytes.Get(12, 8);
        extension = bytes.Get(20, 8);
        end = bytes.Get(28, 8);
        root = bytes.Get(36, 8);
        raw.resize(48);
        if (!bytes.Ok() || bytes.Get(9, 1) != 8 || bytes.Get(10, 1) != 8 ||
            !HdfChecksumHolds(raw, 44)) {
            return walk.Refuse<ReasonId::kWalkSuperblock>();
        }
    } else {
        return walk.Refuse<ReasonId::kWalkSuperblockVersion>();
    }
    // The base address stored must be where the signature was found. The K values, whether read or
    // left at their defaults, must be non-zero.
    if (stored != base || leafK == 0 || internalK == 0 || storageK == 0 || end < base) {
        return walk.Refuse<ReasonId::kWalkSuperblock>();
    }
    // A file written to its end-of-file address and cut short after it lacks what its structures
    // name; a writer killed after its last flush leaves frames beyond it, which are not read. The
    // address counts the user block before the superblock too.
    if (end - base > size - base) {
        Reason::Size ends;
        Reason::Size said;
        ServerReasonText::Sizes(size, end, ends, said);
        return walk.Refuse(Reason::Of<ReasonId::kWalkEndBeyond>(),
                           Reason::Of<ReasonId::kCutShort>(ends, said));
    }
    // From here the end is relative to the superblock, as the structures' addresses are. Base 512
    // and end 4608 give 4096, which must at least cover the superblock's own bytes.
    end -= base;
    if (end < superSize) {
        return walk.Refuse<ReasonId::kWalkEndInSuperblock>();
    }
    // The walk's byte view and the image get the same bounds: base, superblock size, end, and the
    // file's size past the base.
    fileBytes = HdfFileBytes(descriptor, base, superSize, end, size - base, &checked);
    checked.SetLayout(base, superSize, end, size - base);
    return true;
}

// Without an extension there is nothing to read. Version 2 and 3 files then keep the default K
// values.
bool HdfSuperblock::ReadExtension(HdfWalk& walk) {
    if (extension == kUndefined) {
        return true;
    }
    std::vector<HdfObjectHeader::Message> messages;
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    if (!walk.Visit<ReasonId::kWalkExtension>(extension) ||
        !HdfObjectHeader::Read(walk.File(), extension, messages, &blocks)) {
        return walk.Refuse<ReasonId::kWalkExtensionNotWhole>();
    }
    // Claimed as structure bytes, so the second pass can tell when a chunk of data lies on them.
    for (const auto& block : blocks) {
        walk.Claim(block.first, block.second);
    }
    for (const HdfObjectHeader::Message& message : messages) {
        if (message.type == HdfObjectHeader::kSharedTable ||
            message.type == HdfObjectHeader::kDriverInfo) {
            return walk.Refuse<ReasonId::kWalkSharedOrDriver>();
        }
        // The B-tree K message holds version byte 0, then the chunk tree's K at 1, the group
        // tree's internal K at 3 and its leaf K at 5. A zero in any of them is refused.
        if (message.type == HdfObjectHeader::kBTreeK) {
            HdfBytes k(message.data);
            storageK = static_cast<unsigned>(k.Get(1, 2));
            internalK = static_cast<unsigned>(k.Get(3, 2));
            leafK = static_cast<unsigned>(k.Get(5, 2));
            if (!k.Ok() || k.Get(0, 1) != 0 || storageK == 0 || internalK == 0 || leafK == 0) {
                return walk.Refuse<ReasonId::kWalkBTreeK>();
            }
        }
    }
    return true;
}
