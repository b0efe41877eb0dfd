/*
 * Computes SHA-256 digests with OpenSSL's EVP interface. Digests are built either step by step
 * through a context that m_context owns and Free releases, or in one call through Of. The
 * constructor sets the context up for SHA-256, so Update and Final need no setup of their own.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <new>

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    // Without a context or the digest the library is unusable: nothing could be vetted.
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    // A zero size skips the library call altogether.
    if (size > 0) {
        EVP_DigestUpdate(m_context.get(), data, size);
    }
}

Sha256::Digest Sha256::Final() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), digest.data(), &length);
    return digest;
}

Sha256::Digest Sha256::Of(const void* data, size_t size) {
    Digest digest{};
    unsigned int length = 0;
    // A failed one-shot digest is reported as bad_alloc, like a failed setup in the constructor.
    if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
    return digest;
}
