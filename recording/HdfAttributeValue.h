#pragma once
// Turns a root attribute of a recording into a typed value, by the rules every reader of the
// format shares: one-byte elements are text (or the integer or double the text spells exactly),
// one 4-byte element an integer, one other element a double, several 4-byte elements an integer
// array, several other elements 64-bit integers (the bit patterns of a double array). Values are
// read as they are stored, never made into texts: who shows one makes its text.
// The caller holds the HDF5 lock.
#include "public/ConfigData.h"

#include <hdf5.h>

#include <string>

namespace HdfAttributeValue {

// False when the attribute cannot be read (the caller skips it).
bool Read(hid_t attribute, ConfigData& value);

// A text as the rules take it: 1 when "%d" of its integer gives it back, 3 when "%f" of its
// double does, else 2.
ConfigData FromText(const std::string& text);

// Reads the named root attribute; false when it is missing or unreadable.
bool ReadByName(hid_t file, const std::string& name, ConfigData& value);

}  // namespace HdfAttributeValue
