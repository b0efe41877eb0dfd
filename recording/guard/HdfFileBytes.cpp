/*
 * Reads little-endian fields and file bytes for the checks that run before the HDF5 library opens
 * a recording, and computes the checksum of its newer structures. HdfBytes::Get fails for good:
 * one read past the end sets Ok() false, so a parse can test once at its end. Read, ReadRaw and
 * Peek all pass through Fetch, which bounds each read by the end-of-file address and kMaxRead.
 * Fetch then takes the bytes from the kept checked copy, through the keeping file, or straight
 * from the descriptor.
 */
#include "recording/guard/HdfFileBytes.h"

#include "platform/FileIo.h"
#include "recording/guard/HdfCheckedFile.h"

#include <malloc.h>

#include <cstring>
#include <new>

// Past 8 bytes the shifts would run beyond 64 bits, so such a count fails like a read past the
// end.
uint64_t HdfBytes::Get(size_t at, size_t count) {
    if (count > 8 || !Has(at, count)) {
        m_ok = false;
        return 0;
    }
    // Least significant byte first: bytes 0x34 0x12 with count 2 give 0x1234.
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value |= static_cast<uint64_t>(m_data[at + i]) << (8 * i);
    }
    return value;
}

// Counts how far the value shifts right before only its top bit is left: 40 (binary 101000) gives
// 5.
unsigned HdfLog2(uint64_t value) {
    unsigned bits = 0;
    while (bits < 63 && (value >> (bits + 1)) != 0) {
        ++bits;
    }
    return bits;
}

bool HdfBytes::Signature(size_t at, const char* four) const {
    return Has(at, 4) && std::memcmp(m_data + at, four, 4) == 0;
}

namespace {

// Every k used below lies between 4 and 25, so neither shift is ever by 32.
uint32_t Rotate(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c; a ^= Rotate(c, 4); c += b;
    b -= a; b ^= Rotate(a, 6); a += c;
    c -= b; c ^= Rotate(b, 8); b += a;
    a -= c; a ^= Rotate(c, 16); c += b;
    b -= a; b ^= Rotate(a, 19); a += c;
    c -= b; c ^= Rotate(b, 4); b += a;
}

void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b; c -= Rotate(b, 14);
    a ^= c; a -= Rotate(c, 11);
    b ^= a; b -= Rotate(a, 25);
    c ^= b; c -= Rotate(b, 16);
    a ^= c; a -= Rotate(c, 4);
    b ^= a; b -= Rotate(a, 14);
    c ^= b; c -= Rotate(b, 24);
}

uint32_t Word(const uint8_t* p, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count && i < 4; ++i) {
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return value;
}

}  // namespace

// Takes 12 bytes a round while more than 12 remain, so the last 1 to 12 bytes always pass through
// Final: 13 bytes make one Mix round, then one byte into a. An empty input returns c unmixed.
uint32_t HdfChecksum(const uint8_t* data, size_t size) {
    uint32_t a = 0xDEADBEEFu + static_cast<uint32_t>(size);
    uint32_t b = a;
    uint32_t c = a;
    size_t left = size;
    const uint8_t* p = data;
    while (left > 12) {
        a += Word(p, 4);
        b += Word(p + 4, 4);
        c += Word(p + 8, 4);
        Mix(a, b, c);
        left -= 12;
        p += 12;
    }
    if (left == 0) {
        return c;
    }
    a += Word(p, left);
    b += left > 4 ? Word(p + 4, left - 4) : 0;
    c += left > 8 ? Word(p + 8, left - 8) : 0;
    Final(a, b, c);
    return c;
}

bool HdfChecksumHolds(const std::vector<uint8_t>& block, size_t size) {
    // Ordered so that block.size() - size cannot wrap below zero.
    if (size > block.size() || block.size() - size < 4) {
        return false;
    }
    HdfBytes bytes(block);
    return bytes.Get(size, 4) == HdfChecksum(block.data(), size);
}

bool HdfFileBytes::Inside(uint64_t address, uint64_t count) const {
    // Compares count with m_end - address instead of adding, so a huge count cannot wrap past the
    // end.
    return address != kUndefined && address >= m_start && address <= m_end &&
           count <= m_end - address;
}

bool HdfFileBytes::Read(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const {
    return Inside(address, count) && ReadRaw(address, count, out);
}

bool HdfFileBytes::ReadRaw(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const {
    return Fetch(address, count, out, true);
}

bool HdfFileBytes::Peek(uint64_t address, uint64_t count, std::vector<uint8_t>& out) const {
    return Fetch(address, count, out, false);
}

bool HdfFileBytes::Fetch(uint64_t address, uint64_t count, std::vector<uint8_t>& out,
                         bool keep) const {
    // Both sources missing means nothing can be read.
    if ((m_descriptor < 0 && m_checked == nullptr) || address > m_end ||
        count > m_end - address || count > kMaxRead) {
        return false;
    }
    try {
        out.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint64_t offset = m_base + address;
    if (m_checked != nullptr) {
        // A checked copy answers only reads that keep their bytes, so Peek always fails on it.
        return keep && m_checked->ReadChecked(offset, count, out.data());
    }
    if (keep && m_keep != nullptr) {
        return m_keep->Read(m_descriptor, offset, count, out.data());
    }
    return FileIo::ReadAll(m_descriptor, offset, count, out.data());
}

void HdfGiveBackHeap(uint64_t bytes) {
    // Below this the memory is soon used again, and trimming costs more than it gives.
    constexpr uint64_t kWorthIt = uint64_t{16} << 20;
    if (bytes >= kWorthIt) {
        ::malloc_trim(0);
    }
}
