#pragma once
// The object headers of a recording read from its bytes before the HDF5 library decodes them:
// every message of a header, its continuation blocks included, each block read once, inside the
// file's structures, with a checksum that holds (version 2). The walk reads every object's
// header here, the dataset gate (HdfDatasetGate) a dataset's before its open; the messages
// themselves are decoded by HdfMessages. Stateless: thread-safe.
#include "recording/guard/HdfFileBytes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace HdfObjectHeader {

// Message types of object headers.
constexpr uint16_t kDataspace = 0x1;
constexpr uint16_t kLinkInfo = 0x2;
constexpr uint16_t kDatatype = 0x3;
constexpr uint16_t kOldFillValue = 0x4;
constexpr uint16_t kFillValue = 0x5;
constexpr uint16_t kLink = 0x6;
constexpr uint16_t kExternalFiles = 0x7;
constexpr uint16_t kLayout = 0x8;
constexpr uint16_t kPipeline = 0xB;
constexpr uint16_t kAttribute = 0xC;
constexpr uint16_t kSharedTable = 0xF;
constexpr uint16_t kContinuation = 0x10;
constexpr uint16_t kSymbolTable = 0x11;
constexpr uint16_t kBTreeK = 0x13;
constexpr uint16_t kDriverInfo = 0x14;
constexpr uint16_t kAttributeInfo = 0x15;
// A message stored elsewhere, in the shared-message table or another object's header.
constexpr uint8_t kShared = 0x02;

struct Message {
    uint16_t type = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> data;
};

// Bytes of one block of a header: a root of a few thousand attributes takes some 100 KiB.
constexpr uint64_t kMaxBlockBytes = uint64_t{1} << 20;

// Every message of the object header at `address` (versions 1 and 2), its continuation blocks
// included: each block read once, inside the file's structures, with a checksum that holds
// (version 2), none larger than kMaxBlockBytes. False for a header that is not whole or has a
// larger block (overBound, when given, set then). extents, when given, receives where each
// block lies (address, bytes).
bool Read(const HdfFileBytes& file, uint64_t address, std::vector<Message>& messages,
          std::vector<std::pair<uint64_t, uint64_t>>* extents = nullptr, bool* overBound = nullptr);

}  // namespace HdfObjectHeader
