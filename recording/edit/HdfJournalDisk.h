#pragma once
// The journal's changes of the disk, one step at a time: each asks the test seam first
// (HdfJournal::SetBeforeStep), and fails with errno set. Internal to the journal.
// Threading: any thread.
#include "recording/edit/HdfJournal.h"

#include <cstdint>

namespace HdfJournal {

// Whether the test seam lets the step be made; false with errno set when it fails it.
bool Allowed(const DiskStep& step);
// `size` bytes at `at`, all of them.
bool WriteAt(DiskStep::File file, int descriptor, const uint8_t* data, uint64_t size, uint64_t at);
bool Sync(DiskStep::File file, int descriptor);
// The file cut or grown to `size`.
bool Resize(DiskStep::File file, int descriptor, uint64_t size);

}  // namespace HdfJournal
