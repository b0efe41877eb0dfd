#pragma once
// The object header of a dataset read from the recording's bytes before the HDF5 library decodes
// it: the library takes the dataspace, datatype, fill-value, layout and pipeline messages of a
// dataset as they come when it opens it, and some lies in them (a layout without dimensions, a
// fill value longer than its message) stop the process inside that open. Each of these messages
// must be whole and say what the recordings' writers write: an integer type (or an array of
// integers) of whole bytes, a simple dataspace within its maximum, a chunked layout (or another
// that the library decodes without reading past it) whose element dimension is the type's size,
// a fill value of the type's size, and deflate alone as a filter. With a kind, the exact type,
// rank, row width and chunk of that kind. Messages stored elsewhere (shared) are not followed.
// The caller holds the HDF5 lock.
#include "recording/HdfDataSet.h"
#include "recording/guard/HdfFileBytes.h"

#include <hdf5.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace HdfObjectHeader {

// Message types of object headers.
constexpr uint16_t kDataspace = 0x1;
constexpr uint16_t kLinkInfo = 0x2;
constexpr uint16_t kDatatype = 0x3;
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

// Every message of the object header at `address` (versions 1 and 2), its continuation blocks
// included: each block read once, inside the file's structures, with a checksum that holds
// (version 2). False for a header that is not whole. extents, when given, receives where each
// block lies (address, bytes).
bool Read(const HdfFileBytes& file, uint64_t address, std::vector<Message>& messages,
          std::vector<std::pair<uint64_t, uint64_t>>* extents = nullptr);

// kNone when the dataset's header at `address` in `file` may be opened by the library (and,
// with a kind, is of that kind); otherwise kAbsent (no dataset), kForeign, kDamaged, kOutside
// (its data is in another file) or, with a kind, kFilter with the missing filter. filtered
// receives whether the dataset's data passes through a filter.
HdfDataSet::Refusal Check(hid_t file, haddr_t address, const HdfDataSet::Kind* kind, int& filter,
                          bool& filtered);

}  // namespace HdfObjectHeader
