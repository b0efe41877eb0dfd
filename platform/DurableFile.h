#pragma once
// Replaces a settings file as a whole, so that a crash, a failed write or a power cut leaves the
// old file or the new one, never an empty or half-written one: the text goes to a new file of a
// unique name in the same folder (opened O_EXCL|O_NOFOLLOW, with the old file's permissions),
// which is synced, renamed over the old one, and then the folder is synced. Only a regular file
// is replaced: a link, folder or device at the path is left as it is, and the write fails.
// Thread-safe (files of one path written from several threads: the last rename wins).
#include <functional>
#include <string>

namespace DurableFile {

// Makes the file at `path` hold `text`. False, with errno saying why, when it did not: before the
// rename nothing changed and no new file is left; a sync of the folder that fails after the
// rename is false too (the file holds the text now, but a power cut may still take it back).
// Where the file system cannot sync a folder at all, the rename is as durable as it makes it
// (FileIo::SyncFolder).
// What a replace does, in this order.
enum class Step { kOpen, kWrite, kSync, kRename, kSyncFolder };
// Runs before every step of a replace; a result other than 0 fails that step with that errno
// (a test's faults of the file system; none: every step runs as the system does it).
using BeforeStep = std::function<int(Step)>;

bool Replace(const std::string& path, const std::string& text, const BeforeStep& before = {});

}  // namespace DurableFile
