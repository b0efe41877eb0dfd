#pragma once
// What a vetter (HdfVetting::Vetter; the program has one) knows of the recordings it vetted. A
// verdict belongs to an image: the digest of what our walk read (HdfCheckedFile) is kept with
// whether its check passed, and a pass is never undone by a later failure of the same digest. Walks
// of one digest share one check: a walk that ends while another walk's image of that digest is
// checked waits for that outcome, verdict or not. A file's identity (device, inode, size,
// modification and change time) keeps a refusal, or the image that passed, for as long as the
// image's bytes may stay: a later open of that identity is given that very image without a walk. An
// identity whose image was let go is walked again, and only an image whose digest passed opens
// without a check: the identity spares a walk, never a check. A refusal keeps its reason. Both
// tables hold a bounded number of entries, the oldest forgotten first; the kept images a bounded
// number of bytes and files, the oldest let go first, and all of them when the budget for checked
// bytes runs short. A kept image holds no descriptor, only its mapping. Threading: any thread;
// everything is guarded by m_mutex. An identity is vetted by one thread at a time, a digest checked
// by one: another one that asks for it waits for its outcome.
#include "platform/FileIdentity.h"
#include "platform/Sha256.h"
#include "public/Reason.h"
#include "recording/guard/HdfVerdict.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class HdfCheckedFile;

class HdfVerdictCache {
public:
    // Verdicts kept of each kind (digests and identities), unless fewer are asked for.
    static constexpr size_t kRemembered = 16384;
    // Checked bytes, and files, kept for the next open of a file no longer open.
    static constexpr uint64_t kKeptBytes = uint64_t{64} << 20;
    static constexpr size_t kKeptImages = 1024;

    // Keeps `remembered` verdicts of each kind (0: kRemembered).
    explicit HdfVerdictCache(size_t remembered = kRemembered);
    HdfVerdictCache(const HdfVerdictCache&) = delete;
    HdfVerdictCache& operator=(const HdfVerdictCache&) = delete;

    // An outcome: the verdict or why there is none, the reason of a refusal and, for a pass of a
    // file, the image that passed.
    struct Outcome {
        HdfVerdict verdict = HdfVerdict::kRefused;
        Reason reason;
        std::shared_ptr<const HdfCheckedFile> image;
    };

    // The verdict on `identity`, once known: waits while another thread vets it. True with it;
    // false when the caller is to vet it, which it is then marked as being until Settle.
    bool Known(const FileIdentity& identity, Outcome& known);
    // The vetting of `identity` ended; a verdict is remembered (a pass with its image).
    void Settle(const FileIdentity& identity, const Outcome& outcome);

    // The outcome of a check of the image of `digest`: true with its verdict once one is known,
    // or with the outcome of the check another walk runs now, waited for. False: the caller
    // checks it and ends with SetChecked.
    bool Checked(const Sha256::Digest& digest, Outcome& checked);
    void SetChecked(const Sha256::Digest& digest, const Outcome& outcome);
    // Walks waiting now for another's check of their digest.
    size_t WaitingForChecks();

    // Lets go of every kept image (the verdicts stay): also when the budget of the images runs
    // short.
    void LetGoImages();
    // Forgets every verdict.
    void Forget();

private:
    struct Digested {
        bool passed = false;
        Reason reason;
    };
    // A check of one digest under way, and its outcome once it ended.
    struct Pending {
        bool done = false;
        Outcome outcome;
    };

    void KeepLocked(std::map<FileIdentity, Outcome>::iterator found,
                    std::shared_ptr<const HdfCheckedFile> image,
                    std::vector<std::shared_ptr<const HdfCheckedFile>>& released);
    // Every kept image let go (into `released`, to go once the lock is given back).
    void DropImagesLocked(std::vector<std::shared_ptr<const HdfCheckedFile>>& released);
    void DropImageLocked(Outcome& verdict,
                         std::vector<std::shared_ptr<const HdfCheckedFile>>& released);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const size_t m_remembered;
    std::map<FileIdentity, Outcome> m_identities;                   // guarded by m_mutex
    std::deque<FileIdentity> m_identityOrder;                       // guarded by m_mutex
    std::set<FileIdentity> m_vetting;                               // guarded by m_mutex
    std::map<Sha256::Digest, Digested> m_digests;                   // guarded by m_mutex
    std::deque<Sha256::Digest> m_digestOrder;                       // guarded by m_mutex
    std::map<Sha256::Digest, std::shared_ptr<Pending>> m_checking;  // guarded by m_mutex
    size_t m_waiting = 0;                                           // guarded by m_mutex
    std::deque<FileIdentity> m_keptOrder;                           // guarded by m_mutex
    uint64_t m_keptBytes = 0;                                       // guarded by m_mutex
    size_t m_keptImages = 0;                                        // guarded by m_mutex
};
