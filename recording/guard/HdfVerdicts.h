#pragma once
// What this process knows of the recordings it vetted (HdfVetting). A verdict belongs to an
// image: the digest of what our walk read (HdfCheckedFile) is kept with whether the checker lived
// through that image. A file's identity (device, inode, size, modification and change time)
// keeps a refusal, or the image that passed, for as long as the image's bytes may stay: a later
// open of that identity is given that very image without a walk. An identity whose image was let
// go is walked again, and only an image whose digest passed opens without a check: the identity
// spares a walk, never a check. Both tables hold a bounded number of entries, the oldest
// forgotten first; the kept images a bounded number of bytes and files, the oldest let go first,
// and all of them when the process's budget for checked bytes runs short.
// Threading: any thread; everything is guarded by m_mutex. An identity is vetted by one thread
// at a time: another one that asks for it waits for its verdict.
#include "platform/Sha256.h"
#include "recording/guard/HdfVetting.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class HdfCheckedFile;

class HdfVerdicts {
public:
    // Verdicts kept of each kind (digests and identities); tests set fewer.
    static constexpr size_t kRemembered = 16384;
    // Checked bytes, and files, kept for the next open of a file no longer open.
    static constexpr uint64_t kKeptBytes = uint64_t{64} << 20;
    static constexpr size_t kKeptImages = 1024;

    // The verdict on `identity`, once known: waits while another thread vets it. True with
    // `passed` and (for a pass) its image; false when the caller is to vet it, which it is
    // then marked as being until Settle.
    bool Known(const HdfVetting::Identity& identity, bool& passed,
               std::shared_ptr<const HdfCheckedFile>& image);
    // The vetting of `identity` ended: passed with `image`, or refused; remembered or not.
    void Settle(const HdfVetting::Identity& identity, bool passed,
                std::shared_ptr<const HdfCheckedFile> image, bool remember);

    // Whether an image of this digest was checked: 1 passed, 0 refused, -1 unknown.
    int Checked(const Sha256::Digest& digest);
    void SetChecked(const Sha256::Digest& digest, bool passed);

    // Lets go of every kept image (the verdicts stay).
    void LetGoImages();
    void SetRemembered(size_t verdicts);
    void Forget();

    static HdfVerdicts& Process();

private:
    struct Verdict {
        bool passed = false;
        std::shared_ptr<const HdfCheckedFile> image;
    };
    void KeepLocked(std::map<HdfVetting::Identity, Verdict>::iterator found,
                    std::shared_ptr<const HdfCheckedFile> image,
                    std::vector<std::shared_ptr<const HdfCheckedFile>>& released);
    void DropImageLocked(Verdict& verdict,
                         std::vector<std::shared_ptr<const HdfCheckedFile>>& released);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_remembered = kRemembered;                         // guarded by m_mutex
    std::map<HdfVetting::Identity, Verdict> m_identities;     // guarded by m_mutex
    std::deque<HdfVetting::Identity> m_identityOrder;         // guarded by m_mutex
    std::set<HdfVetting::Identity> m_vetting;                 // guarded by m_mutex
    std::map<Sha256::Digest, bool> m_digests;                 // guarded by m_mutex
    std::deque<Sha256::Digest> m_digestOrder;                 // guarded by m_mutex
    std::deque<HdfVetting::Identity> m_keptOrder;             // guarded by m_mutex
    uint64_t m_keptBytes = 0;                                 // guarded by m_mutex
    size_t m_keptImages = 0;                                  // guarded by m_mutex
};
