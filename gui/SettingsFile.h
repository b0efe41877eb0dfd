#pragma once
// The plain settings files of the window ("KorvanteVisualization.conf", TargetOptions files):
// lines of a key, a blank and a value, read by position. Lines may end in CRLF; a file is
// written whole through DurableFile, so a crash, a full disk or a power cut never leaves half a
// file. GUI thread only.
#include <cstddef>
#include <string>
#include <vector>

namespace SettingsFile {

// Far more lines than any of these files holds (the target options have 41).
constexpr std::size_t kMostLines = 1000;

// The first lines (at most kMostLines) of a regular file without their line ends (a trailing
// carriage return dropped); a line longer than the bound of the program's settings lines ends
// the reading. False when the file cannot be opened (a folder, device or pipe counts as not
// openable).
bool ReadLines(const std::string& path, std::vector<std::string>& lines);

// The text after the first blank of a line; the whole line when it has no blank.
std::string ValueOf(const std::string& line);

// True when the text holds a character below 0x20 or DEL: such a text cannot stand as one
// value of a settings line.
bool HasControlCharacters(const std::string& text);

}  // namespace SettingsFile
