#pragma once
// The server's version as clients and the About dialog see it.
#include <string>

namespace KorvanteVersion {
std::string Text();  // "3.4.11"
}
