#pragma once
// One computation parameter that a recording holds in a form its level does not take as it is
// stored (h5py's scalar, another type), or takes as other values than it looks (whole numbers
// kept as the 64-bit integers that hold an array's doubles), and what a replay takes instead.
// The server says it in the Server Log, a level's parameter dialog in the window's language.
#include "public/Reason.h"

#include <string>

struct ParameterNote {
    std::string name;  // the parameter's
    Reason words;      // what the note says of it (HdfParameterNotes)
};
