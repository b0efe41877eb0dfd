#pragma once
// Reading the plain settings files of the program ("Korvante.conf", "KorvanteHdf.conf", the
// window's files, ...): lines of a key, a blank and a value, CRLF tolerated. Only regular files
// are read, and a line has a bound, so a settings line naming a device or a huge one-line file
// can neither hold the start nor take the memory.
#include <cstddef>
#include <fstream>
#include <istream>
#include <string>

namespace SettingsLines {

// Far above any value the program writes (paths, a hundred parameters).
constexpr std::size_t kLongestLine = 65536;

// Opens the file when it is a regular file (a link to one counts); a folder, device, pipe or a
// missing file leaves `in` closed and gives false.
bool Open(const std::string& path, std::ifstream& in);

// The next line without its line end (a carriage return before it dropped). False at the end of
// the stream, and for a line longer than kLongestLine: the stream is then failed, so reading
// ends there and later lines count as missing.
bool Next(std::istream& in, std::string& line);

// The text after the first blank of a line; the whole line when it has no blank.
std::string ValueOf(const std::string& line);

// A value as a log line shows it, one line of plain ASCII: printable characters as they are, a
// backslash or double quote with a backslash before it, every other byte (control characters,
// NUL, bytes of other encodings) as "\xHH".
std::string Printable(const std::string& value);

}  // namespace SettingsLines
