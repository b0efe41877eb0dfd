#pragma once
// One computation parameter that a recording holds in a form its level does not take as it is
// stored (h5py's scalar, another type), or takes as other values than it looks (whole numbers
// kept as the 64-bit integers that hold an array's doubles), and what a replay takes instead.
// Its parts are the phrases of HdfParameterNotes, which words the Server Log's line of it; the
// window words the same phrases in its language.
#include <string>

struct ParameterNote {
    enum class Kind {
        kScalar,           // a scalar, where a recording holds an array
        kStoredOtherwise,  // another type or shape than a recording holds
        kWholeNumbers,     // 64-bit integers that look like whole numbers, taken as doubles' bits
    };
    Kind kind = Kind::kStoredOtherwise;
    std::string name;
    // kScalar, kStoredOtherwise: the one number it holds, as text (a scalar or one element of a
    // number's type our writers write); empty for anything else.
    std::string stored;
    // kScalar: the parameter is an array of any length (else of one element).
    bool array = false;
    // kStoredOtherwise: what it holds and what a recording holds there, each a phrase of
    // HdfParameterNotes; "%1" of `held` stands for `dimensions`.
    std::string held;
    int dimensions = 0;
    std::string expected;
    // kScalar, kStoredOtherwise: the text of the value a replay takes in its place; empty where
    // a replay has none (the parameter counts as absent).
    std::string instead;
    // kWholeNumbers: the first of the whole numbers, and the double a replay takes it as.
    std::string number;
    std::string asDouble;
};
