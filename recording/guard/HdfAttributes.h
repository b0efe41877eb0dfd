#pragma once
// The attribute messages of a recording as our writers write them, checked before the HDF5
// library decodes one: the library copies an attribute's name up to its NUL and its value by the
// sizes its datatype and dataspace give, trusting both. So the name must end in a NUL at the
// end of its stated size, the datatype and the dataspace must be whole within theirs, and the
// value (elements times the element's size) within the message. And every reader of a file
// goes over its attributes' values: bounds on their bytes, far above what our writers write (a
// few dozen values on the root, none beyond a command's 1016 bytes or a text of the window).
// Stateless: thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>

namespace HdfAttributes {

// Bytes of one attribute's value: an object header's message holds no more.
constexpr uint64_t kMaxValueBytes = uint64_t{64} << 10;
// Bytes of the values of all attributes of one object (the root of a recording written by our
// writers: some 30 KiB at most).
constexpr uint64_t kMaxObjectBytes = uint64_t{1} << 20;
// Bytes of the values of all attributes of one file.
constexpr uint64_t kMaxFileBytes = uint64_t{4} << 20;

// Whether the attribute message of `size` bytes at `data` is whole as the library reads it;
// valueBytes receives the bytes of its value, why (else) what is wrong.
bool Check(const uint8_t* data, size_t size, uint64_t& valueBytes, std::string& why);

}  // namespace HdfAttributes
