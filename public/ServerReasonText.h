#pragma once
// The server's English words of a reason (public/Reason.h), for the Server Log, the replies to
// clients and the checker's output, with sizes as a user reads them. The window words the same
// reasons in its own language from the same forms (gui/WindowReasonText).
#include "public/Reason.h"

#include <cstdint>
#include <string>

namespace ServerReasonText {

// Two sizes of files, each in its own decimal unit with one decimal, more (up to three) where
// they would read the same, in bytes where even three decimals do not tell them apart.
void Sizes(uint64_t a, uint64_t b, Reason::Size& first, Reason::Size& second);
// A bound: a whole number of the largest binary unit that divides it ("1 MiB", "64 KiB").
Reason::Size Bound(uint64_t bytes);
std::string Words(const Reason::Size& size);

// The reason's English form with its arguments filled in one pass (an argument may itself hold
// "%2"); empty for no reason.
std::string Fill(const Reason& reason);

// A name from a file (an attribute's, a dataset's) as a reason shows it: one line of plain ASCII
// (SettingsLines::Printable), of a length a line holds; a longer one is cut after its last whole
// character within 100 and "..." follows.
std::string Name(const std::string& name);

// Why the recording at `path` is not opened: "File <path> couldn't be opened: <why>", or without
// a reason "File <path> couldn't be opened."; a recording this process writes or edits, as its
// reason says it ("File <path> is still being written."); and that in English.
Reason NotOpened(const std::string& path, const Reason& why);
std::string CouldNotOpen(const std::string& path, const Reason& why);

}  // namespace ServerReasonText
