#pragma once
// The attribute messages of a recording as our writers write them, checked before the HDF5
// library decodes one: the library copies an attribute's name up to its NUL and its value by the
// sizes its datatype and dataspace give, trusting both. So the name must end in a NUL at the
// end of its stated size, the datatype and the dataspace must be whole within theirs
// (HdfMessages decodes them), and the value (elements times the element's size) within the
// message. Values of variable length or references (a note h5py writes) stay in the file's global
// heap, which nothing reads: no reader takes such a value, and the message holds only their
// heap IDs.
// And every reader of a file goes over its attributes: bounds on the bytes of their values and of
// their names, datatypes and dataspaces (which the library decodes again at every listing), far
// above what our writers write (a few dozen attributes on the root, each with a name of a few
// dozen bytes, a datatype of 12 to 20 bytes and a dataspace of 16 to 24, its value none beyond a
// command's 1016 bytes or a text of the window).
// Stateless: thread-safe.
#include "public/Reason.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace HdfMessages {
struct Datatype;
}

namespace HdfAttributes {

// Bytes of one attribute's value: an object header's message holds no more.
constexpr uint64_t kMaxValueBytes = uint64_t{64} << 10;
// Bytes of the values of all attributes of one object (the root of a recording written by our
// writers: some 30 KiB at most).
constexpr uint64_t kMaxObjectBytes = uint64_t{1} << 20;
// Bytes of the values of all attributes of one file.
constexpr uint64_t kMaxFileBytes = uint64_t{4} << 20;

// Bytes of one attribute's name, datatype and dataspace together: a compound of some thousand
// members, where our writers write some 100 bytes.
constexpr uint64_t kMaxTypeBytes = uint64_t{16} << 10;
// Those bytes of all attributes of one object: a few thousand attributes of our writers' kind
// (a user may add a few hundred through the window).
constexpr uint64_t kMaxObjectTypeBytes = uint64_t{1} << 20;
// Those bytes of all attributes of one file.
constexpr uint64_t kMaxFileTypeBytes = uint64_t{4} << 20;

// What one attribute costs its readers.
struct Sizes {
    uint64_t valueBytes = 0;
    uint64_t typeBytes = 0;  // its name, datatype and dataspace, as the message states them
};

// The name of the attribute message of `size` bytes at `data`; empty where it does not end in
// its NUL within its stated size.
std::string NameOf(const uint8_t* data, size_t size);

// Whether the attribute message of `size` bytes at `data` is whole as the library reads it;
// sizes receives what it costs, type (when given) its datatype decoded, why (else) what is wrong
// with it (a reason said after "an attribute ": kWalkAttributeVersion, ...).
bool Check(const uint8_t* data, size_t size, Sizes& sizes, Reason& why,
           HdfMessages::Datatype* type = nullptr);

}  // namespace HdfAttributes
