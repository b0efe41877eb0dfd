#pragma once
// Every test process runs in a fresh working folder of its own: the server keeps its settings
// files ("Korvante.conf", "KorvanteHdf.conf") in the working folder, and a setting one test
// stores must not reach the tests that run after it or beside it.
#include <string>

namespace WorkingFolder {

// Creates the folder and makes it the working folder; "" when that failed.
std::string Enter();

// Leaves the folder and removes it with everything in it.
void Remove(const std::string& folder);

}  // namespace WorkingFolder
