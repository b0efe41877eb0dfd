/*
 * Finds test inputs and programs from folders fixed at build time, and runs helper programs for
 * the tests. SourcePath, BinPath and FakeUsbPreload only join compile-time strings. MakeTempDir,
 * ReadWhole and TemporariesOf handle scratch files. OpenLockFile opens one lock file that test
 * runs of every user on the machine share. RunScript, ScriptLines and CheckRecording build Python
 * command lines and start them through RunCapture, and no function keeps state between calls.
 */
#include "support/TestPaths.h"

#include "platform/UserName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestPaths {

std::string SourcePath(const std::string& relative) {
    return std::string(KORVANTE_SOURCE_DIR) + "/" + relative;
}

std::string BinPath(const std::string& program) {
    return std::string(KORVANTE_BIN_DIR) + "/" + program;
}

std::string FakeUsbPreload() {
    const std::string first = KORVANTE_PRELOAD_FIRST;
    // Preload entries are colon-separated, and the first one comes ahead of the fake library so it
    // loads before it; with no first entry the value is the fake library alone.
    return first.empty() ? KORVANTE_FAKEUSB_LIBRARY : first + ":" + KORVANTE_FAKEUSB_LIBRARY;
}

std::string Python() {
    return "/usr/bin/python3";
}

std::string MakeTempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; prefix "run" gives "/tmp/run-XXXXXX", whose six
    // Xs mkdtemp replaces in the string's own buffer, so the filled-in pattern is the folder's
    // name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> TemporariesOf(const std::string& path) {
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // Every entry whose name starts with "<name>.tmp" counts: for "out.h5", "out.h5.tmp-a1B2c3"
    // matches. A path with no folder part is looked up in the working folder, and a missing folder
    // makes directory_iterator throw.
    const std::string prefix = file.filename().string() + ".tmp";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

std::string SharedLockPath(const std::string& name) {
    return "/tmp/" + name;
}

int OpenLockFile(const std::string& path, std::string& why) {
    // A round repeats only when the exclusive create meets EEXIST; every other outcome returns in
    // the first round.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // An existing file is opened without O_CREAT, which the kernel may refuse on another
        // user's file in a sticky folder (fs.protected_regular) whatever its mode.
        int file = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // ENOENT means no file yet; with O_EXCL only one of several racing runs creates it, and
        // the others get EEXIST and retry the plain open.
        if (file < 0 && errno == ENOENT) {
            file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (file < 0 && errno == EEXIST) {
                continue;  // another run made it meanwhile
            }
            // The 0666 given to open is reduced by the umask (022 leaves 0644, which other users
            // cannot open for writing), so the mode is set again explicitly.
            if (file >= 0 && ::fchmod(file, 0666) != 0) {
                // errno is saved because close may overwrite it before the message reads it.
                const int error = errno;
                ::close(file);
                file = -1;
                errno = error;
            }
        }
        struct stat status {};
        // O_NOFOLLOW refuses a final symbolic link, and this check turns away a fifo, device or
        // folder at the path; O_NONBLOCK keeps the first open from hanging on a fifo.
        if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
            return file;
        }
        why = "the lock file " + path + " cannot be used: " +
              (file >= 0 ? std::string("it is not a regular file") : std::strerror(errno));
        if (file >= 0) {
            ::close(file);
        }
        // lstat looks at the path itself, and the owner is named only when it is another user.
        if (::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid()) {
            why += " (it belongs to user " + UserName(status.st_uid) +
                   "; once that user or root removes it, the next run makes one for every user)";
        }
        return -1;
    }
    // Reached only after 100 rounds that each ended in EEXIST.
    why = "the lock file " + path + " keeps coming and going";
    return -1;
}

std::string RunScript(const std::string& relative, const std::string& arguments, int* status) {
    // 2>&1 puts the script's errors into the captured text; arguments are pasted in unquoted, so
    // callers quote them as on a shell line.
    return RunCapture(Python() + " " + SourcePath(relative) + " " + arguments + " 2>&1", status);
}

std::vector<std::string> ScriptLines(const std::string& relative, const std::string& arguments) {
    int status = -1;
    const std::string output = RunScript(relative, arguments, &status);
    // EXPECT_EQ marks the test failed but lets it go on, so the lines are still returned, with the
    // whole output in the failure message.
    EXPECT_EQ(status, 0) << relative << ": " << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string RunCapture(const std::string& command, int* status) {
    std::string out;
    // popen succeeds even when the command does not exist; the shell then exits with 127, which
    // shows up in *status.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        out.append(buf.data(), n);
    }
    int rc = pclose(pipe);
    // A command ended by a signal gives -1, never an exit code.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string CheckRecording(const std::string& checker, const std::string& file,
                           const std::string& json, bool* passed) {
    const std::string expectations = file + ".expect.json";
    // The temporary stream is flushed and closed at the end of this statement, before the checker
    // reads the file.
    std::ofstream(expectations) << json;
    int status = -1;
    const std::string output =
        RunCapture(Python() + " " + SourcePath("tests/recording/" + checker) + " '" + file + "' '" +
                       expectations + "' 2>&1",
                   &status);
    std::error_code ignored;
    // Errors are ignored so a removal failure never throws out of the test helper.
    std::filesystem::remove(expectations, ignored);
    *passed = status == 0;
    return output;
}

}  // namespace TestPaths
