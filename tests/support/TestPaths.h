#pragma once
// Paths and scratch folders for tests: the source tree, the built programs and a fresh
// temporary folder per test, so tests that write working-folder files never collide.
#include <string>
#include <vector>

namespace TestPaths {

// Absolute path of a file below the source tree, e.g. SourcePath("tests/computation/ref.py").
std::string SourcePath(const std::string& relative);

// Absolute path of a built program in build/bin.
std::string BinPath(const std::string& program);

// The LD_PRELOAD value that runs a built program on the fake libusb (after the sanitizer
// runtime when the build has one).
std::string FakeUsbPreload();

// The interpreter used for the numpy references (Debian's, where numpy and h5py are installed).
std::string Python();

// A new empty folder below the system temporary folder; removed by the caller if wanted.
std::string MakeTempDir(const std::string& prefix);

// The bytes of the file at path; empty when it cannot be read.
std::string ReadWhole(const std::string& path);

// The new files a replace of the file at `path` left beside it ("<name>.tmp-XXXXXX"): none when
// every replace finished or cleaned up.
std::vector<std::string> TemporariesOf(const std::string& path);

// A lock file shared by every test process on this machine, whatever TMPDIR says: the ports it
// guards are the machine's.
std::string SharedLockPath(const std::string& name);
// The lock file at `path` open for reading and writing, made by whoever comes first for every
// user (mode 0666 whatever the umask): the test runs of all users on the machine lock the same
// file, and a lock is all one run can do to another's. Never a link or anything but a regular
// file. -1 when it cannot be opened, with why (and whose the file is) in `why`.
int OpenLockFile(const std::string& path, std::string& why);

// Runs a command line through /bin/sh and returns its standard output; exit code in *status.
std::string RunCapture(const std::string& command, int* status = nullptr);

// Runs a Python script below the source tree (e.g. "tests/recording/damage_trees.py") with the
// arguments as they stand on a command line; its standard output and error, the exit code in
// *status.
std::string RunScript(const std::string& relative, const std::string& arguments,
                      int* status = nullptr);
// The same, its output as lines; a script that fails fails the test.
std::vector<std::string> ScriptLines(const std::string& relative, const std::string& arguments);

// Runs a checker of tests/recording ("check_recording.py", "check_video_streams.py") on a
// recording with the expectations as JSON (written beside the file, removed after); the checker's
// output, *passed whether it succeeded.
std::string CheckRecording(const std::string& checker, const std::string& file,
                           const std::string& json, bool* passed);

}  // namespace TestPaths
