#include "recording/guard/HdfVetting.h"

#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/UserName.h"
#include "public/ServerReasonText.h"
#include "recording/edit/HdfJournal.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfAttributes.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfCheckerProgram.h"
#include "recording/guard/HdfImageRegion.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVerdictCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace HdfVetting {

namespace {

using Outcome = HdfVerdictCache::Outcome;

// Checkers at once: each is a process of its own, and a client seldom opens many new files.
constexpr int kCheckersAtOnce = 2;
// The processor time a check's child may take (its limit, set by the checker program).
constexpr uint64_t kCheckSeconds = 20;

// This process as the checker's child, or as the checker by hand once it vetted its file.
std::atomic<bool> g_inChecker{false};
std::mutex g_checkerMutex;
std::shared_ptr<const HdfCheckedFile> g_checkerImage;  // guarded by g_checkerMutex

}  // namespace

// The checkers of a vetter that run at once: a few, or one alone. A check alone waits until none
// runs, and none starts while it waits. Each turn learns whether another ran at any time beside it.
class CheckerTurns {
public:
    // Waits for a turn.
    uint64_t Take(bool alone) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (alone) {
            ++m_aloneWaiting;
            m_changed.wait(lock, [this] { return m_turns.empty(); });
            --m_aloneWaiting;
            m_alone = true;
        } else {
            m_changed.wait(lock, [this] {
                return !m_alone && m_aloneWaiting == 0 &&
                       m_turns.size() < static_cast<size_t>(kCheckersAtOnce);
            });
        }
        const bool others = !m_turns.empty();
        for (auto& turn : m_turns) {
            turn.second = true;
        }
        const uint64_t ticket = ++m_tickets;
        m_turns.emplace(ticket, others);
        return ticket;
    }
    // Whether another check ran beside this turn so far.
    bool BesideOthers(uint64_t ticket) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto turn = m_turns.find(ticket);
        return turn != m_turns.end() && turn->second;
    }
    // Gives the turn back: true when no other check ran beside it.
    bool Give(uint64_t ticket) {
        bool besideOthers = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto turn = m_turns.find(ticket);
            if (turn != m_turns.end()) {
                besideOthers = turn->second;
                m_turns.erase(turn);
            }
            if (m_turns.empty()) {
                m_alone = false;
            }
        }
        m_changed.notify_all();
        return !besideOthers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint64_t, bool> m_turns;  // guarded by m_mutex; ticket: another ran beside it
    uint64_t m_tickets = 0;            // guarded by m_mutex
    int m_aloneWaiting = 0;            // guarded by m_mutex
    bool m_alone = false;              // guarded by m_mutex
};

// One turn of the checkers, for one scope.
class CheckerTurn {
public:
    CheckerTurn(CheckerTurns& turns, bool alone) : m_turns(turns), m_ticket(turns.Take(alone)) {}
    ~CheckerTurn() {
        if (m_ticket != 0) {
            m_turns.Give(m_ticket);
        }
    }
    CheckerTurn(const CheckerTurn&) = delete;
    CheckerTurn& operator=(const CheckerTurn&) = delete;

    // Another check ran beside this one so far: the machine is busy.
    bool Busy() const { return m_turns.BesideOthers(m_ticket); }
    // Gives the turn back; whether no other check ran beside it.
    bool End() {
        const bool alone = m_turns.Give(m_ticket);
        m_ticket = 0;
        return alone;
    }

private:
    CheckerTurns& m_turns;
    uint64_t m_ticket;
};

namespace {

uint64_t MiB(uint64_t bytes) {
    return (bytes + (1 << 20) - 1) >> 20;
}

Outcome Verdict(HdfVerdict verdict, Reason reason = {}) {
    Outcome outcome;
    outcome.verdict = verdict;
    outcome.reason = std::move(reason);
    return outcome;
}

// What a check came to, with the reason a user is given for it; `timeoutMs` the longest it
// could take.
Outcome Checked(HdfVerdict verdict, int timeoutMs) {
    switch (verdict) {
        case HdfVerdict::kPassed:
            return Verdict(verdict);
        case HdfVerdict::kRefused:
            return Verdict(verdict, Reason::Of<ReasonId::kLibraryFailed>());
        case HdfVerdict::kOverLimit:
            return Verdict(verdict, Reason::Of<ReasonId::kProcessorTime>(kCheckSeconds));
        case HdfVerdict::kTimedOut:
            return Verdict(verdict, Reason::Of<ReasonId::kCheckTime>(
                                        (static_cast<uint64_t>(timeoutMs) + 999) / 1000));
        case HdfVerdict::kNoChecker:
            return Verdict(verdict, Reason::Of<ReasonId::kNoChecker>());
        case HdfVerdict::kShortOfMemory:
            return Verdict(verdict, Reason::Of<ReasonId::kShortOfMemory>());
        default:
            return Verdict(verdict, Reason::Of<ReasonId::kCheckInterrupted>());
    }
}

// The file of this identity as it is, unwalked: the library reads it itself (tests).
std::shared_ptr<HdfCheckedFile> PassThrough(const Identity& identity) {
    auto image = std::make_shared<HdfCheckedFile>(identity, true);
    image->Seal({});
    return image;
}

// The file is still the one of this identity.
bool Unchanged(int descriptor, const Identity& identity) {
    Identity now;
    return IdentityOf(descriptor, now) && now == identity;
}

int OpenThrough(const RegularFile& file, int access, Reason* why, Reason* note,
                const FileLock::Policy& locks, HdfJournal::Disk& disk) {
    // An edit cut short is settled before anyone meets the recording; the checker's child meets
    // a recording only after its parent's open did that.
    if (!file.IsOpen() ||
        (!InChecker() && !HdfJournal::Settle(file.Descriptor(), why, note, disk, locks))) {
        return -1;
    }
    // The very file behind the path descriptor.
    const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
    return ::open(name.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

bool IdentityOf(int descriptor, Identity& identity) {
    return FileIdentity::Of(descriptor, identity);
}

int OpenReadable(const RegularFile& file, Reason* why, Reason* note, const FileLock::Policy& locks,
                 HdfJournal::Disk& disk) {
    return OpenThrough(file, O_RDONLY, why, note, locks, disk);
}

int OpenWritable(const RegularFile& file, const FileLock::Policy& locks, HdfJournal::Disk& disk) {
    return OpenThrough(file, O_RDWR, nullptr, nullptr, locks, disk);
}

Reason Unopened(const RegularFile& file) {
    if (file.IsOpen() || !file.LinkRefused()) {
        return {};
    }
    const PathWalk::RefusedLink& refused = file.Refused();
    return Reason::Of<ReasonId::kForeignLink>(refused.link, UserName(refused.owner), refused.folder);
}

bool ShareLock(int descriptor, FileLock& lock, Reason* refusal, const FileLock::Policy& locks) {
    if (InChecker()) {
        return true;
    }
    lock = FileLock(descriptor, FileLock::Kind::kShared, FileLock::Wait::kBounded, locks);
    if (lock.Status() != FileLock::State::kBusy) {
        return true;
    }
    if (refusal != nullptr) {
        *refusal = Reason::Of<ReasonId::kLocked>();
    }
    return false;
}

uint64_t Limits::BudgetBytes() const {
    return HdfImageBudget::kBytes;
}

uint64_t Limits::ImageBytes() const {
    return HdfCheckedFile::kMaxBytes;
}

uint64_t Limits::EditBytes() const {
    return HdfWrittenBytes::kMaxBytes;
}

size_t Limits::Verdicts() const {
    return HdfVerdictCache::kRemembered;
}

// What a vetter owns: its turns of checkers and checker program, its images' budget (which
// outlives the images its verdicts keep), its verdicts; and how it vets.
struct Vetter::State {
    explicit State(const Limits& limits_)
        : limits(limits_),
          checker(limits_.CheckerProgram()),
          budget([this] { return limits.BudgetBytes(); },
                 // When its checked bytes run short, the kept images go first.
                 [this] { verdicts.LetGoImages(); }),
          verdicts(limits_.Verdicts()) {}

    HdfTrees::Result Walk(int descriptor) {
        return HdfTrees::Walk(descriptor, budget, limits.ImageBytes());
    }
    Reason ReasonOf(const HdfTrees::Result& walked) const;
    Outcome Check(int descriptor, const HdfCheckedFile& image);
    Outcome Walked(int descriptor, const Identity& identity,
                   std::shared_ptr<HdfCheckedFile>& image);
    Outcome Vetted(int descriptor, const Identity& identity);
    std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Reason* refusal);

    const Limits& limits;
    CheckerTurns turns;
    HdfCheckerProgram checker;
    HdfImageBudget budget;
    HdfVerdictCache verdicts;
    std::atomic<uint64_t> checksAsked{0};
};

Reason Vetter::State::ReasonOf(const HdfTrees::Result& walked) const {
    if (walked.verdict == HdfVerdict::kOverBudget) {
        return Reason::Of<ReasonId::kOverBudget>(MiB(limits.BudgetBytes()));
    }
    if (walked.verdict == HdfVerdict::kShortOfMemory) {
        return Reason::Of<ReasonId::kShortOfMemory>();
    }
    if (!walked.reason.Empty()) {
        return walked.reason;
    }
    // Any other: the structure the walk found ("a chunk index with a chunk outside the file").
    return Reason::Of<ReasonId::kHoldsStructure>(
        walked.refusal.Empty() ? Reason::Of<ReasonId::kWalkStructure>() : walked.refusal);
}

// The image's check by a checker. One that reached the processor-time limit beside other checks
// is repeated alone; alone, that limit refuses the image.
Outcome Vetter::State::Check(int descriptor, const HdfCheckedFile& image) {
    const LimitedChecks limited = limits.Limited();
    const int timeoutMs = limits.CheckMilliseconds();
    bool first = true;
    for (bool alone = false;; alone = true) {
        CheckerTurn turn(turns, alone);
        if (first) {
            limits.BeforeCheck();
            first = false;
        }
        ++checksAsked;
        const bool limitFirst = limited == LimitedChecks::kAlways ||
                                (limited == LimitedChecks::kWhenBusy && turn.Busy());
        const HdfVerdict verdict =
            checker.Check(descriptor, image, timeoutMs,
                          limits.ChildFirst() | (limitFirst ? HdfCheck::kLimitFirst : 0u));
        if (verdict != HdfVerdict::kOverLimit) {
            return Checked(verdict, timeoutMs);
        }
        if (turn.End()) {
            Outcome refused = Checked(verdict, timeoutMs);
            refused.verdict = HdfVerdict::kRefused;
            return refused;
        }
    }
}

// The file as our walk reads it, or as it is when the walk is off (tests).
Outcome Vetter::State::Walked(int descriptor, const Identity& identity,
                              std::shared_ptr<HdfCheckedFile>& image) {
    if (!limits.Walks()) {
        image = PassThrough(identity);
        return Verdict(HdfVerdict::kPassed);
    }
    HdfTrees::Result walked = Walk(descriptor);
    if (walked.verdict != HdfVerdict::kPassed || !walked.checked) {
        return Verdict(
            walked.verdict == HdfVerdict::kPassed ? HdfVerdict::kRefused : walked.verdict,
            ReasonOf(walked));
    }
    // What the walk read must be the file of this identity.
    if (!(walked.checked->Identity() == identity)) {
        return Verdict(HdfVerdict::kChanged, Reason::Of<ReasonId::kChangedWhileChecked>());
    }
    image = std::move(walked.checked);
    return Verdict(HdfVerdict::kPassed);
}

// A walk of the file, and a check of its image unless an image of that digest was checked or is
// being checked.
Outcome Vetter::State::Vetted(int descriptor, const Identity& identity) {
    std::shared_ptr<HdfCheckedFile> image;
    Outcome outcome = Walked(descriptor, identity, image);
    if (outcome.verdict == HdfVerdict::kPassed) {
        if (image->PassThrough()) {
            outcome = Check(descriptor, *image);
        } else if (!verdicts.Checked(image->Digest(), outcome)) {
            try {
                outcome = Check(descriptor, *image);
            } catch (...) {
                verdicts.SetChecked(
                    image->Digest(),
                    Verdict(HdfVerdict::kShortOfMemory, Reason::Of<ReasonId::kShortOfMemory>()));
                throw;
            }
            verdicts.SetChecked(image->Digest(), outcome);
        }
        // Checked: the image keeps its bytes, not a descriptor.
        image->LetGoDescriptor();
    }
    // A file that changed while it was vetted is another file: refused, and not remembered.
    if (outcome.verdict != HdfVerdict::kChanged && !Unchanged(descriptor, identity)) {
        outcome = Verdict(HdfVerdict::kChanged, Reason::Of<ReasonId::kChangedWhileChecked>());
    }
    if (outcome.verdict == HdfVerdict::kPassed) {
        outcome.image = std::move(image);
    }
    return outcome;
}

std::shared_ptr<const HdfCheckedFile> Vetter::State::Vet(int descriptor, Reason* refusal) {
    if (refusal != nullptr) {
        *refusal = Reason{};
    }
    Identity identity;
    if (descriptor < 0 || !IdentityOf(descriptor, identity)) {
        return nullptr;
    }
    if (InChecker()) {
        // The image walked before; without one (a check without a walk), the file as it is.
        std::shared_ptr<const HdfCheckedFile> image;
        {
            std::lock_guard<std::mutex> lock(g_checkerMutex);
            image = g_checkerImage;
        }
        return image ? image : PassThrough(identity);
    }
    Outcome outcome;
    if (!verdicts.Known(identity, outcome)) {
        try {
            outcome = Vetted(descriptor, identity);
        } catch (...) {
            outcome = Verdict(HdfVerdict::kShortOfMemory, Reason::Of<ReasonId::kShortOfMemory>());
        }
        verdicts.Settle(identity, outcome);
    }
    // The identity spares the walk: its image passed.
    if (outcome.verdict == HdfVerdict::kPassed) {
        return outcome.image;
    }
    if (refusal != nullptr) {
        *refusal = outcome.reason;
    }
    return nullptr;
}

Vetter::Vetter(const Limits& limits) : m_limits(limits), m_state(std::make_unique<State>(limits)) {}

Vetter::~Vetter() = default;

std::shared_ptr<const HdfCheckedFile> Vetter::Vet(int descriptor, Reason* refusal) {
    return m_state->Vet(descriptor, refusal);
}

HdfTrees::Result Vetter::Walk(int descriptor) {
    return m_state->Walk(descriptor);
}

Reason Vetter::ReasonOf(const HdfTrees::Result& walked) const {
    return m_state->ReasonOf(walked);
}

std::string Vetter::OverBudgetText() const {
    return ServerReasonText::Fill(Reason::Of<ReasonId::kOverBudget>(MiB(m_limits.BudgetBytes())));
}

const HdfImageBudget& Vetter::Budget() const {
    return m_state->budget;
}

uint64_t Vetter::ChecksAsked() const {
    return m_state->checksAsked;
}

size_t Vetter::WaitingForChecks() const {
    return m_state->verdicts.WaitingForChecks();
}

void Vetter::LetGoImages() {
    m_state->verdicts.LetGoImages();
}

void Vetter::ForgetVerdicts() {
    m_state->verdicts.Forget();
}

Vetter& Process() {
    static const Limits limits;
    static Vetter vetter(limits);
    return vetter;
}

std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Reason* refusal) {
    return Process().Vet(descriptor, refusal);
}

Reason ReasonOf(const HdfTrees::Result& walked) {
    return Process().ReasonOf(walked);
}

void SetInChecker(std::shared_ptr<const HdfCheckedFile> image) {
    std::lock_guard<std::mutex> lock(g_checkerMutex);
    g_checkerImage = std::move(image);
    g_inChecker = true;
}

bool InChecker() {
    return g_inChecker;
}

}  // namespace HdfVetting
