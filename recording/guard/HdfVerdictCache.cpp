/*
 * Remembers, under one mutex, what vetting found: for each file identity a verdict and the image
 * that passed, for each digest whether its check passed, and which identities and digests are
 * being worked on now. Known and Settle bracket one vetting of an identity, and Checked and
 * SetChecked bracket one check of a digest. A thread that finds one under way waits on the shared
 * condition variable for its outcome. Kept images are bounded in bytes and count, and are released
 * only after the lock is given back.
 */
#include "recording/guard/HdfVerdictCache.h"

#include "recording/guard/HdfCheckedFile.h"

// Zero asks for the default rather than a cache that remembers nothing.
HdfVerdictCache::HdfVerdictCache(size_t remembered)
    : m_remembered(remembered == 0 ? kRemembered : remembered) {}

bool HdfVerdictCache::Known(const FileIdentity& identity, Outcome& known) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // This loops because m_changed also wakes for digests and other identities, so the identity is
    // looked up again after each wake-up.
    for (;;) {
        if (m_vetting.count(identity) == 0) {
            const auto found = m_identities.find(identity);
            // A pass whose image was let go is walked again.
            if (found != m_identities.end() &&
                (found->second.verdict != HdfVerdict::kPassed || found->second.image)) {
                known = found->second;
                return true;
            }
            // The caller is now its vetter and must call Settle, or every later Known of this
            // identity keeps waiting.
            m_vetting.insert(identity);
            return false;
        }
        m_changed.wait(lock);
    }
}

void HdfVerdictCache::Settle(const FileIdentity& identity, const Outcome& outcome) {
    // Images let go here are unmapped after the lock is given back.
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vetting.erase(identity);
        // An outcome without a verdict only frees the identity: nothing is remembered, so its next
        // open is vetted again.
        if (IsVerdict(outcome.verdict)) {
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
            found->second.verdict = outcome.verdict;
            found->second.reason = outcome.reason;
            if (outcome.verdict == HdfVerdict::kPassed) {
                KeepLocked(found, outcome.image, released);
            } else {
                DropImageLocked(found->second, released);
            }
        }
    }
    m_changed.notify_all();
}

void HdfVerdictCache::KeepLocked(std::map<FileIdentity, Outcome>::iterator found,
                                 std::shared_ptr<const HdfCheckedFile> image,
                                 std::vector<std::shared_ptr<const HdfCheckedFile>>& released) {
    // An image over the whole kKeptBytes budget is not kept. The pass is recorded without it, so
    // Known walks that identity again; the image already kept is not counted twice.
    if (!image || image->KeptBytes() > kKeptBytes || found->second.image == image) {
        return;
    }
    DropImageLocked(found->second, released);
    m_keptBytes += image->KeptBytes();
    ++m_keptImages;
    found->second.image = std::move(image);
    m_keptOrder.push_back(found->first);
    // The oldest let go first; the verdicts stay.
    while ((m_keptBytes > kKeptBytes || m_keptImages > kKeptImages) && !m_keptOrder.empty()) {
        const FileIdentity oldest = m_keptOrder.front();
        m_keptOrder.pop_front();
        const auto verdict = m_identities.find(oldest);
        if (verdict == found) {
            m_keptOrder.push_back(oldest);
        } else if (verdict != m_identities.end()) {
            DropImageLocked(verdict->second, released);
        }
    }
}

void HdfVerdictCache::DropImageLocked(
    Outcome& verdict, std::vector<std::shared_ptr<const HdfCheckedFile>>& released) {
    if (verdict.image) {
        m_keptBytes -= verdict.image->KeptBytes();
        --m_keptImages;
        released.push_back(std::move(verdict.image));
        verdict.image.reset();
    }
}

bool HdfVerdictCache::Checked(const Sha256::Digest& digest, Outcome& checked) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_digests.find(digest);
    if (found != m_digests.end()) {
        checked.verdict = found->second.passed ? HdfVerdict::kPassed : HdfVerdict::kRefused;
        checked.reason = found->second.reason;
        return true;
    }
    const auto running = m_checking.find(digest);
    // The first caller becomes the checker; Pending is shared so that waiters can still read it
    // after SetChecked erases it from m_checking.
    if (running == m_checking.end()) {
        m_checking.emplace(digest, std::make_shared<Pending>());
        return false;
    }
    // The check under way is this walk's too.
    const std::shared_ptr<Pending> pending = running->second;
    ++m_waiting;
    // The outcome seen may be no verdict at all, just as the checker's SetChecked gave it.
    m_changed.wait(lock, [&pending] { return pending->done; });
    --m_waiting;
    checked.verdict = pending->outcome.verdict;
    checked.reason = pending->outcome.reason;
    return true;
}

void HdfVerdictCache::SetChecked(const Sha256::Digest& digest, const Outcome& outcome) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto running = m_checking.find(digest);
        if (running != m_checking.end()) {
            running->second->outcome.verdict = outcome.verdict;
            running->second->outcome.reason = outcome.reason;
            running->second->done = true;
            m_checking.erase(running);
        }
        if (IsVerdict(outcome.verdict)) {
            const auto entry = m_digests.try_emplace(digest);
            if (entry.second) {
                m_digestOrder.push_back(digest);
            }
            // A pass stays: a check that fails later says something of the machine, not the image.
            if (entry.second || !entry.first->second.passed) {
                entry.first->second.passed = outcome.verdict == HdfVerdict::kPassed;
                entry.first->second.reason = outcome.reason;
            }
            while (m_digestOrder.size() > m_remembered) {
                m_digests.erase(m_digestOrder.front());
                m_digestOrder.pop_front();
            }
        }
    }
    m_changed.notify_all();
}

size_t HdfVerdictCache::WaitingForChecks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

void HdfVerdictCache::LetGoImages() {
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    DropImagesLocked(released);
    // The lock is given back before the images are (destruction runs in reverse order).
}

void HdfVerdictCache::DropImagesLocked(
    std::vector<std::shared_ptr<const HdfCheckedFile>>& released) {
    // The verdicts stay; the order of kept images is cleared since no image remains.
    for (auto& entry : m_identities) {
        DropImageLocked(entry.second, released);
    }
    m_keptOrder.clear();
}

// Identities and digests under way stay in m_vetting and m_checking, so their Settle and
// SetChecked still end them.
void HdfVerdictCache::Forget() {
    std::vector<std::shared_ptr<const HdfCheckedFile>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        DropImagesLocked(released);
        m_identities.clear();
        m_identityOrder.clear();
        m_digests.clear();
        m_digestOrder.clear();
    }
    m_changed.notify_all();
}
