#pragma once
// A bounded walk of a dataset's chunk index before the library reads it, for every index kind:
// the version-1 B-tree the recordings' writers write (each node once, its level one below its
// parent's, its entries within the node, its keys rising and within its parent's, its siblings
// its neighbours), and the indexes of the newest format (one chunk, implicit, fixed array,
// extensible array, version-2 B-tree), each block once with checksums that hold. Every chunk
// lies inside the file's structures, on the chunk grid within the dataset's extent, and there
// are no more chunks than the extent holds.
#include "recording/guard/HdfObjectHeader.h"
#include "recording/guard/HdfWalk.h"

#include <vector>

namespace HdfChunkIndex {

// Walks the chunk index of the dataset whose header holds `messages` (true without one: data
// that is not chunked); `storageK` is the file's indexed-storage K.
bool Walk(HdfWalk& walk, const std::vector<HdfObjectHeader::Message>& messages,
          unsigned storageK);

}  // namespace HdfChunkIndex
