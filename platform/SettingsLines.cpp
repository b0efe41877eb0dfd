/*
 * Reads settings files line by line with a length bound. Open checks the path through RegularFile
 * and opens the stream on that descriptor's Name, so the stream reads the file that was checked;
 * the checked object closes its own descriptor on return. Next then takes characters straight from
 * the stream buffer, so an overlong line is refused before it is stored in full. ValueOf splits
 * the value off a line, and Printable escapes a value for a log.
 */
#include "platform/SettingsLines.h"

#include "platform/RegularFile.h"

namespace SettingsLines {

bool Open(const std::string& path, std::ifstream& in) {
    // Opening a pipe would wait for a writer, and a device never ends: only regular files, and
    // the stream opens the very file checked.
    const RegularFile checked(path, RegularFile::Access::kExisting);
    if (!checked.IsOpen()) {
        return false;
    }
    in.open(checked.Name(), std::ios::binary);
    return in.is_open();
}

bool Next(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || buffer == nullptr) {
        in.setstate(std::ios::failbit);
        return false;
    }
    using Traits = std::istream::traits_type;
    // Tells a last line without '\n' (true, eofbit only) from no line at all: a stream ending
    // right after '\n' gives false with eofbit and failbit.
    bool any = false;
    for (;;) {
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            break;
        }
        any = true;
        if (Traits::to_char_type(c) == '\n') {
            break;
        }
        // One more than the bound, for the carriage return of a CRLF line end.
        if (line.size() > kLongestLine) {
            line.clear();
            in.setstate(std::ios::failbit);
            return false;
        }
        line.push_back(Traits::to_char_type(c));
    }
    // A CRLF line of exactly kLongestLine characters holds kLongestLine+1 here, which the loop
    // allows; dropping the '\r' brings it back to the bound.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A line of kLongestLine+1 characters without '\r' passes the loop's check and is refused
    // here.
    if (line.size() > kLongestLine) {
        line.clear();
        in.setstate(std::ios::failbit);
        return false;
    }
    return any;
}

std::string ValueOf(const std::string& line) {
    // Splits at the first blank only, so a value may itself hold blanks: "Path a b" gives "a b".
    const std::size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

std::string Printable(const std::string& value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            shown += '\\';
            shown += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            // High nibble, then low nibble, taken from kDigits: byte 0x1B becomes "\x1B".
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0F];
        }
    }
    return shown;
}

}  // namespace SettingsLines
