#include "recording/guard/HdfObjectHeader.h"

#include <cstring>
#include <vector>

namespace HdfObjectHeader {

namespace {

// Headers are small: a few blocks of a few messages (a group's attributes take more).
constexpr size_t kMaxBlocks = 1024;
constexpr size_t kMaxMessages = 16384;

using Bytes = HdfBytes;

struct Block {
    uint64_t address;
    uint64_t length;
};

// The messages of one block: from `at` to `end` of its bytes, each with a prefix of `prefix`
// bytes (version 1: type 2, size 2, flags 1, 3 reserved; version 2: type 1, size 2, flags 1 and
// the creation order 2 when the header tracks it).
bool ReadMessages(Bytes bytes, size_t at, size_t end, int version, size_t prefix,
                  std::vector<Message>& messages, std::vector<Block>& blocks) {
    while (at + prefix <= end) {
        const uint16_t type =
            static_cast<uint16_t>(version == 1 ? bytes.Get(at, 2) : bytes.Get(at, 1));
        const size_t size = static_cast<size_t>(bytes.Get(at + (version == 1 ? 2 : 1), 2));
        const uint8_t flags = static_cast<uint8_t>(bytes.Get(at + (version == 1 ? 4 : 3), 1));
        at += prefix;
        if (!bytes.Ok() || size > end - at || messages.size() >= kMaxMessages) {
            return false;
        }
        Message message;
        message.type = type;
        message.flags = flags;
        message.data.assign(bytes.Data() + at, bytes.Data() + at + size);
        if (type == kContinuation) {
            Bytes data(message.data);
            const Block block{data.Get(0, 8), data.Get(8, 8)};
            if (!data.Ok() || blocks.size() >= kMaxBlocks) {
                return false;
            }
            blocks.push_back(block);
        }
        messages.push_back(std::move(message));
        at += size;
    }
    // Version 1 blocks end on a whole message; version 2 blocks may end in a gap.
    return version == 2 || at == end;
}

}  // namespace

bool Read(const HdfFileBytes& file, uint64_t address, std::vector<Message>& messages,
          std::vector<std::pair<uint64_t, uint64_t>>* extents, bool* overBound) {
    messages.clear();
    bool over = false;
    // A block beyond the bound is no header a reader takes, whole or not.
    const auto within = [&](uint64_t bytes) {
        over = over || bytes > kMaxBlockBytes;
        if (overBound != nullptr) {
            *overBound = over;
        }
        return !over;
    };
    std::vector<uint8_t> raw;
    if (!file.Read(address, 16, raw)) {
        return false;
    }
    std::vector<Block> blocks;
    int version = 0;
    size_t prefix = 0;
    if (std::memcmp(raw.data(), "OHDR", 4) == 0) {
        version = 2;
        const uint8_t flags = raw[5];
        if (raw[4] != 2 || (flags & 0xC0u) != 0) {
            return false;
        }
        const size_t width = size_t{1} << (flags & 3u);
        const size_t sizeAt = 6 + ((flags & 0x20u) != 0 ? 16 : 0) + ((flags & 0x10u) != 0 ? 4 : 0);
        prefix = (flags & 0x04u) != 0 ? 6 : 4;
        std::vector<uint8_t> head;
        if (!file.Read(address, sizeAt + width, head)) {
            return false;
        }
        Bytes bytes(head);
        const uint64_t size = bytes.Get(sizeAt, width);
        // The first block ends in the checksum of everything before it.
        if (!bytes.Ok() || !within(size) || !file.Read(address, sizeAt + width + size + 4, raw) ||
            !HdfChecksumHolds(raw, raw.size() - 4)) {
            return false;
        }
        if (!ReadMessages(Bytes(raw.data(), raw.size() - 4), sizeAt + width, raw.size() - 4, 2,
                          prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(address, raw.size());
        }
    } else {
        version = 1;
        prefix = 8;
        Bytes bytes(raw);
        const uint64_t size = bytes.Get(8, 4);
        if (raw[0] != 1 || !within(size) || !file.Read(address + 16, size, raw) ||
            !ReadMessages(Bytes(raw), 0, raw.size(), 1, prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(address, 16 + size);
        }
    }
    // Each block once, inside the file's structures (never at 0 nor in the superblock).
    std::vector<uint64_t> seen{address};
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block block = blocks[b];  // a copy: reading it may add blocks
        for (const uint64_t other : seen) {
            if (other == block.address) {
                return false;
            }
        }
        seen.push_back(block.address);
        // Version 2 blocks: "OCHK", the messages, a checksum of 4 bytes.
        const bool second = version == 2;
        if (!within(block.length) || (second && block.length < 8) ||
            !file.Read(block.address, block.length, raw) ||
            (second &&
             (std::memcmp(raw.data(), "OCHK", 4) != 0 || !HdfChecksumHolds(raw, raw.size() - 4)))) {
            return false;
        }
        if (!ReadMessages(Bytes(raw), second ? 4 : 0, second ? raw.size() - 4 : raw.size(),
                          version, prefix, messages, blocks)) {
            return false;
        }
        if (extents != nullptr) {
            extents->emplace_back(block.address, block.length);
        }
    }
    return true;
}

}  // namespace HdfObjectHeader
