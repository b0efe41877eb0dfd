#pragma once
// What the checker program (korvante-hdfcheck) does with a recording before the server opens
// it: the readers' open path for every dataset kind the file holds (channels and their first
// frame and timestamp, every camera stream and its first image, every stored result), and a full
// walk of every dataset's chunk index through the library. Whether datasets are refused does not
// matter here, only that the process lives through it: the process that vetted the file opens
// it the same way afterwards.
#include <string>

namespace HdfCheck {

// Runs on the file at path (the checker's standard input); 0 once everything ran.
int Run(const std::string& path);

}  // namespace HdfCheck
