#pragma once
// How a value (ConfigData) is stored as an attribute of a recording's root, as the writers store
// it: the native memory type of its elements, their count and bytes, and its dataspace (one
// dimension, or none for a whole number held without dimensions). Each type code is written as
// itself: an integer as int32, a text as signed 8-bit characters, a double as a double, an array
// of doubles as the int64 bits of its doubles, one unsigned 64-bit integer as uint64, and a
// whole number of another integer type (or an array of them) in that type. Also whether an
// attribute already holds a value so stored. The caller holds the HDF5 lock.
#include "public/ConfigData.h"

#include <hdf5.h>

#include <string>

namespace HdfAttributeStorage {

// How one value is stored: memory type, element count, the bytes to write (owned by the value
// described), and whether without dimensions (an HDF5 scalar of one element).
struct Storage {
    hid_t type = -1;
    hsize_t count = 0;
    const void* bytes = nullptr;
    bool scalar = false;
};

// How the value is stored; false for a value no attribute holds (type 0, a malformed array).
bool Describe(const ConfigData& value, Storage& storage);

// A new root attribute of this name holding the value so stored; false where the library
// refuses it (an attribute of that name exists, among others).
bool CreateAttribute(hid_t file, const std::string& name, const Storage& storage);

// How a stored attribute stands to a value that is to take its place. kSame: it holds the value
// as the writer stores it (a one-dimensional array of its count, or a scalar, of elements of its
// class, size and sign, byte order aside); kSameSize: of that form with other values, which may
// be written in place; kOther: any other form, which is made anew; kUnread: it cannot be read.
enum class Against { kSame, kSameSize, kOther, kUnread };
Against Compare(hid_t attribute, const Storage& storage);

}  // namespace HdfAttributeStorage
