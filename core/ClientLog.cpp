/*
 * Writes the log of one connection. Open checks the client's name, creates the file through a
 * descriptor and reopens that descriptor as the stream. Each write call checks that the file is
 * open and that the level asks for its line. WriteLine then turns the bytes into lowercase
 * hexadecimal and flushes every line.
 */
#include "core/ClientLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {
const char* const kSuffix = ".txt";
}  // namespace

bool ClientLog::IsPlainFileName(const std::string& name) {
    // Empty, "." and ".." are refused, as none of them names a file of its own.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        // Separators would reach another folder; control characters and DEL are refused as well.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool ClientLog::Open(const std::string& name, uint32_t level) {
    // A refused name returns before the close, so the log that was open before stays in use.
    if (!IsPlainFileName(name)) {
        return false;
    }
    if (m_file.is_open()) {
        m_file.close();
    }
    m_file.clear();
    // Any level above 1 means both, e.g. 7 logs like 2; the level is set even when the open below
    // fails.
    m_level = level == 0 ? 0 : (level == 1 ? 1 : 2);
    // Only a regular file of that name alone is written, never through a link: a pipe would
    // hold the session in its open, and a link (also a second name of a file elsewhere) could
    // have another file truncated. The stream opens the very file checked here.
    const int descriptor = ::open((name + kSuffix).c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1) {
        // The path of the open descriptor is reopened for the stream with truncation, so the
        // stream does not depend on the descriptor that is closed next.
        m_file.open("/proc/self/fd/" + std::to_string(descriptor), std::ios::out | std::ios::trunc);
    }
    ::close(descriptor);
    // When the checks fail, nothing is opened and the previous log is already closed, so the
    // session then has no log.
    return m_file.is_open();
}

bool ClientLog::LogsCommands() const {
    return m_file.is_open() && m_level != 0;
}

bool ClientLog::LogsDevice() const {
    return m_file.is_open() && m_level != 1;
}

void ClientLog::WriteCommand(uint16_t code, const std::string& payload) {
    if (LogsCommands()) {
        char head[6];
        // A 16-bit code takes at most four digits, so "6140 " and the terminator fit the six
        // bytes.
        std::snprintf(head, sizeof head, "%04x ", code);
        WriteLine("Cmd: ", head, payload.data(), payload.size());
    }
}

void ClientLog::WriteReply(const std::string& reply) {
    if (LogsCommands()) {
        WriteLine("Response: ", "", reply.data(), reply.size());
    }
}

void ClientLog::WriteSent(const void* bytes, size_t count) {
    if (LogsDevice()) {
        WriteLine("Send: ", "", bytes, count);
    }
}

void ClientLog::WriteReceived(const void* bytes, size_t count) {
    if (LogsDevice()) {
        WriteLine("Recv: ", "", bytes, count);
    }
}

void ClientLog::WriteLine(const char* prefix, const std::string& head, const void* bytes,
                          size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string line = prefix + head;
    line.reserve(line.size() + count * 3 + 1);
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        // Each byte becomes two digits and a space, e.g. 0xA5 as "a5 ", matching the reserve of
        // three characters per byte.
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 0x0F];
        line += ' ';
    }
    line += '\n';
    m_file << line;
    // Flushed after each line, so the file holds every line written so far.
    m_file.flush();
}
