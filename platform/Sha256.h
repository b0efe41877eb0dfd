#pragma once
// SHA-256: the digest that ties a verdict to the very bytes it was given on, computed by the
// system's cryptography library (libcrypto), which uses the processor's SHA instructions where
// it has them.
// Not thread-safe; one per digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_md_ctx_st;

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything updated so far; the object is spent afterwards.
    Digest Final();

    static Digest Of(const void* data, size_t size);

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};
