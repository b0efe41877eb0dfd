#pragma once
// The optional log file of one client connection, "<name>.txt" in the working folder: each line
// a prefix and bytes in hexadecimal. Level 0 logs the device traffic ("Send: ", "Recv: "), 1 the
// commands and replies ("Cmd: ", "Response: "), 2 both. Threading: the session thread's own.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

class ClientLog {
public:
    // A client names its log file; only a plain name in the working folder is taken.
    static bool IsPlainFileName(const std::string& name);

    // Opens (truncates) "<name>.txt", closing the file before; false when the name is not a
    // plain file name, names no regular file (a link, pipe, device or folder), names a file
    // with a second name (a hard link) or the file cannot be created.
    bool Open(const std::string& name, uint32_t level);
    bool IsOpen() const { return m_file.is_open(); }

    // Each writes its line only when the file is open and its level asks for it.
    void WriteCommand(uint16_t code, const std::string& payload);
    void WriteReply(const std::string& reply);
    void WriteSent(const void* bytes, size_t count);
    void WriteReceived(const void* bytes, size_t count);

private:
    bool LogsCommands() const;
    bool LogsDevice() const;
    void WriteLine(const char* prefix, const std::string& head, const void* bytes, size_t count);

    std::ofstream m_file;
    uint32_t m_level = 2;
};
