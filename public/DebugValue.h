#pragma once
// One value of the extension debug tree: a name and a signed 32-bit number.
#include <cstdint>
#include <string>
#include <vector>

struct DebugValue {
    std::string name;
    int32_t value = 0;
};

using DebugValueList = std::vector<DebugValue>;
