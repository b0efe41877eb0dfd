/*
 * Keeps the process's one table of verdicts: for each identity whether it passed, with the image
 * that passed, for each digest whether its check passed, and which identities are being vetted
 * now. Known and Settle bracket one vetting, and threads waiting on an identity are woken through
 * m_changed. Kept images are bounded in bytes and count and are let go outside the lock, all of
 * them when the checked-bytes budget calls Relieve. A digest's verdict is a plain lookup, with no
 * waiting for checks under way.
 */
#include "recording/guard/HdfVerdicts.h"

#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfImageRegion.h"

#include <vector>

namespace {

// When the checked bytes of the process run short: the kept images go first.
void Relieve() {
    // Registered with HdfImageRegion as its relief; it drops only images, so the verdicts survive
    // a shortage of checked bytes.
    HdfVerdicts::Process().LetGoImages();
}

}  // namespace

HdfVerdicts& HdfVerdicts::Process() {
    // The table and its registration of Relieve are built once, on the first call, through the
    // thread-safe initialization of a local static; later calls only return the reference.
    static HdfVerdicts& verdicts = [] () -> HdfVerdicts& {
        static HdfVerdicts table;
        HdfImageRegion::SetRelief(&Relieve);
        return table;
    }();
    return verdicts;
}

bool HdfVerdicts::Known(const HdfVetting::Identity& identity, bool& passed,
                        std::shared_ptr<const HdfCheckedFile>& image) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_vetting.count(identity) == 0) {
            const auto found = m_identities.find(identity);
            // A pass whose image was let go is walked again.
            if (found != m_identities.end() && (!found->second.passed || found->second.image)) {
                passed = found->second.passed;
                image = found->second.image;
                return true;
            }
            m_vetting.insert(identity);
            return false;
        }
        m_changed.wait(lock);
    }
}

void HdfVerdicts::Settle(const HdfVetting::Identity& identity, bool passed,
                         std::shared_ptr<const HdfCheckedFile> image, bool remember) {
    // Images let go here are unmapped after the lock is given back.
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vetting.erase(identity);
        // Without `remember` the identity is only freed for the next vetter, and threads waiting
        // in Known look it up again.
        if (remember) {
            const auto entry = m_identities.try_emplace(identity);
            const auto found = entry.first;
            if (entry.second) {
                m_identityOrder.push_back(identity);
            }
            while (m_identityOrder.size() > m_remembered) {
                const auto old = m_identities.find(m_identityOrder.front());
                m_identityOrder.pop_front();
                if (old != m_identities.end() && old != found) {
                    DropImageLocked(old->second, released);
                    m_identities.erase(old);
                }
            }
            found->second.passed = passed;
            if (passed) {
                KeepLocked(found, std::move(image), released);
            } else {
                DropImageLocked(found->second, released);
            }
        }
    }
    m_changed.notify_all();
}

void HdfVerdicts::KeepLocked(std::map<HdfVetting::Identity, Verdict>::iterator found,
                             std::shared_ptr<const HdfCheckedFile> image,
                             std::vector<std::shared_ptr<const HdfCheckedFile>>& released) {
    // An image over the whole byte budget is not kept, so that identity is walked again at its
    // next open.
    if (!image || image->KeptBytes() > kKeptBytes ||
        found->second.image == image) {
        return;
    }
    DropImageLocked(found->second, released);
    m_keptBytes += image->KeptBytes();
    ++m_keptImages;
    found->second.image = std::move(image);
    m_keptOrder.push_back(found->first);
    // The oldest let go first; the verdicts stay.
    while ((m_keptBytes > kKeptBytes || m_keptImages > kKeptImages) && !m_keptOrder.empty()) {
        const HdfVetting::Identity oldest = m_keptOrder.front();
        m_keptOrder.pop_front();
        const auto verdict = m_identities.find(oldest);
        if (verdict == found) {
            m_keptOrder.push_back(oldest);
        } else if (verdict != m_identities.end()) {
            DropImageLocked(verdict->second, released);
        }
    }
}

void HdfVerdicts::DropImageLocked(Verdict& verdict,
                                  std::vector<std::shared_ptr<const HdfCheckedFile>>& released) {
    if (verdict.image) {
        m_keptBytes -= verdict.image->KeptBytes();
        --m_keptImages;
        released.push_back(std::move(verdict.image));
        verdict.image.reset();
    }
}

int HdfVerdicts::Checked(const Sha256::Digest& digest) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_digests.find(digest);
    // The result is -1 when the digest was never checked or was forgotten, 1 when it passed and 0
    // when it was refused.
    return found == m_digests.end() ? -1 : found->second ? 1 : 0;
}

void HdfVerdicts::SetChecked(const Sha256::Digest& digest, bool passed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The latest outcome replaces an earlier one; only a new digest takes a place in the order, so
    // a repeat does not move it.
    const auto entry = m_digests.insert_or_assign(digest, passed);
    if (entry.second) {
        m_digestOrder.push_back(digest);
    }
    while (m_digestOrder.size() > m_remembered) {
        m_digests.erase(m_digestOrder.front());
        m_digestOrder.pop_front();
    }
}

void HdfVerdicts::LetGoImages() {
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_identities) {
        DropImageLocked(entry.second, released);
    }
    m_keptOrder.clear();
    // The lock is given back before the images are (destruction runs in reverse order).
}

// Zero means kRemembered. The new bound applies at the next Settle or SetChecked, whose trims
// bring the tables down to it.
void HdfVerdicts::SetRemembered(size_t verdicts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remembered = verdicts == 0 ? kRemembered : verdicts;
}

// Identities being vetted stay in m_vetting, so vettings under way still end with Settle.
void HdfVerdicts::Forget() {
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_identities) {
            DropImageLocked(entry.second, released);
        }
        m_identities.clear();
        m_identityOrder.clear();
        m_digests.clear();
        m_digestOrder.clear();
        m_keptOrder.clear();
    }
    m_changed.notify_all();
}
