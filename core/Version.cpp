#include "core/Version.h"

namespace KorvanteVersion {
// Returns a fresh string copy of the version text macro on each call.
std::string Text() {
    return KORVANTE_VERSION_TEXT;
}
}  // namespace KorvanteVersion
