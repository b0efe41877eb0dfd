#pragma once
// Turns a root attribute of a recording into a typed value. The element type decides what it
// is, as the walk decodes the attribute's datatype message from the checked bytes
// (HdfObjectAttributes, HdfMessages::ElementKind): the library is never handed a type to tell it
// apart. Of one dimension: a 32-bit signed integer is an integer (type 1), several an integer
// array (4); a 64-bit signed integer holds the bits of doubles (5), also a single one; an IEEE
// 64-bit double is a double (3), several a double array (5); one unsigned 64-bit integer is
// itself (6); 1-byte text (signed or unsigned 8-bit integers, or 1-byte strings) is text, or the
// integer or double the text spells exactly; one 16-bit or unsigned 32-bit integer is a whole
// number of its type (7), several of them or of unsigned 64-bit integers an array of them (8).
// Without dimensions (an HDF5 scalar), an integer of any size and sign is a whole number of its
// type (7). Every other element type (another layout of number, bit fields, opaque, compound,
// enumerated, array, reference, variable-length types), a scalar of any other type and another
// dataspace is no value: type 0. Every value is read into a native memory type of its element's
// size and sign, into a buffer that memory type sizes, never the file's type. Values are read as
// they are stored, never made into texts: who shows one makes its text.
// The caller holds the HDF5 lock.
#include "public/ConfigData.h"
#include "public/Reason.h"
#include "recording/guard/HdfMessages.h"

#include <hdf5.h>

#include <cstdint>
#include <string>

namespace HdfAttributeValue {

// False when the attribute cannot be read (the caller skips it); true with type 0 for an
// attribute that holds no value this program reads.
bool Read(hid_t attribute, ConfigData& value);

// A text as the rules take it: 1 when "%d" of its integer gives it back, 3 when "%f" of its
// double does, else 2.
ConfigData FromText(const std::string& text);

// What an attribute holds, as a reader tells it apart from what our writers write: its
// dataspace (a rank of -1: no value at all) and the kind and count of its elements.
struct Shape {
    int rank = -1;  // 0: a scalar
    uint64_t count = 0;
    HdfMessages::ElementKind kind = HdfMessages::ElementKind::kNone;
    bool variableText = false;  // text of variable length (h5py's str)
    bool fixedText = false;     // a string of fixed length (numpy's "S5" in h5py)
};
bool Describe(hid_t attribute, Shape& shape);

// Whether the attribute's values are of variable length or references (a text h5py writes):
// they live in the file's global heap, which no reader reads; true also where its type cannot
// be told.
bool HoldsHeapValues(hid_t attribute);

// Reads the named root attribute; false when it is missing or unreadable.
bool ReadByName(hid_t file, const std::string& name, ConfigData& value);
// The bytes of the named root attribute of 1-byte text, as stored (the version our writers
// write); false for one that is missing or of any other type.
bool ReadTextByName(hid_t file, const std::string& name, std::string& text);
// The count the named root attribute holds as our writers write one (N, NrChn, Mult, a stored
// result's size and split): an array of one int32 of at least 1. False otherwise, `why` saying
// which: missing, another type or count, or the value it holds.
bool ReadCount(hid_t file, const std::string& name, uint32_t& count, Reason& why);

// The one unsigned 64-bit integer of the named root attribute (a time our writers write);
// false for one that is missing or of any other type or count.
bool ReadUInt64ByName(hid_t file, const std::string& name, uint64_t& value);

}  // namespace HdfAttributeValue
