// A library in a folder the HDF5 library searches for filter plugins: loading it appends a line
// to the file KORVANTE_TEST_PLUGIN_MARK names, so a test sees whether any process loaded it.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void Loaded() {
    const char* mark = std::getenv("KORVANTE_TEST_PLUGIN_MARK");
    if (mark == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(mark, "a")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}

}  // namespace
