#pragma once
// SHA-256 (FIPS 180-4): the digest that ties a verdict to the very bytes it was given on. Where
// the processor has the SHA extensions its blocks are hashed by them (some ten times faster).
// Not thread-safe; one per digest.
#include <array>
#include <cstddef>
#include <cstdint>

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Update(const void* data, size_t size);
    // The digest of everything updated so far; the object is spent afterwards.
    Digest Final();

    static Digest Of(const void* data, size_t size);
    // Tests: the processor's SHA extensions used where present (the default), or not.
    static void SetAccelerated(bool on);

private:
    void Blocks(const uint8_t* data, size_t blocks);
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0;  // bytes
};
