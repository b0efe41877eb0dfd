// The digest verdicts are kept under: the published test vectors, and the same digest however
// the bytes are split across updates (blocks end mid-update, the length spills into a new block).
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Writes each byte as two lowercase hex digits so digests compare as the vector strings; pair
// leaves room for the terminator snprintf writes, e.g. byte 0x0e gives "0e".
std::string Hex(const Sha256::Digest& digest) {
    std::string text;
    char pair[3];
    for (const uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256Test, PublishedVectors) {
    // The cases are the empty message, one block, a 56-byte message whose length must go into a
    // second block, a long multi-block message, and a million bytes.
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Hex(Sha256::Of(v.message.data(), v.message.size())), v.digest)
            << v.message.size() << " bytes";
    }
}

TEST(Sha256Test, SplitUpdatesGiveTheSameDigest) {
    std::string message;
    // Each byte is i*37 cut to 8 bits (i=7 gives 259, stored as 3). The 300 bytes make four full
    // 64-byte blocks and 44 bytes more.
    for (int i = 0; i < 300; ++i) {
        message.push_back(static_cast<char>(i * 37));
    }
    const Sha256::Digest whole = Sha256::Of(message.data(), message.size());
    // The first update ends near the 56-byte mark, on either side of the 64-byte block boundary,
    // after one byte, or deep in the fourth block.
    for (const size_t first : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64},
                               size_t{65}, size_t{200}}) {
        Sha256 split;
        split.Update(message.data(), first);
        split.Update(message.data() + first, message.size() - first);
        EXPECT_EQ(Hex(split.Final()), Hex(whole)) << "split after " << first;
    }
}

}  // namespace
