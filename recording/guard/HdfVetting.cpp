#include "recording/guard/HdfVetting.h"

#include "platform/RegularFile.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfCheckerProgram.h"
#include "recording/guard/HdfImageRegion.h"
#include "recording/guard/HdfJournal.h"
#include "recording/guard/HdfTrees.h"
#include "recording/guard/HdfVerdicts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace HdfVetting {

namespace {

// Checkers at once: each is a process of its own, and a client seldom opens many new files.
constexpr int kCheckersAtOnce = 2;

std::atomic<bool> g_inChecker{false};
std::atomic<uint64_t> g_checksAsked{0};
std::mutex g_hooks;
std::shared_ptr<const HdfCheckedFile> g_checkerImage;  // guarded by g_hooks
std::function<void()> g_beforeCheck;                    // guarded by g_hooks

auto Tie(const Identity& identity) {
    return std::tie(identity.device, identity.inode, identity.size, identity.modified,
                    identity.changed);
}

// The few checkers that run at once.
class CheckerTurns {
public:
    void Take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running < kCheckersAtOnce; });
        ++m_running;
    }
    void Give() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_changed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;  // guarded by m_mutex
};

CheckerTurns& Turns() {
    static CheckerTurns turns;
    return turns;
}

// One of the checkers that run at once, for one scope.
class CheckerTurn {
public:
    CheckerTurn() { Turns().Take(); }
    ~CheckerTurn() { Turns().Give(); }
    CheckerTurn(const CheckerTurn&) = delete;
    CheckerTurn& operator=(const CheckerTurn&) = delete;
};

HdfCheckerProgram& TheChecker() {
    static HdfCheckerProgram checker;
    return checker;
}

// The file as our walk reads it, or as it is when the walk is off (tests); nullptr refused.
std::shared_ptr<const HdfCheckedFile> Walk(int descriptor, const Identity& identity,
                                           bool& overBudget, bool& shortOfMemory) {
    overBudget = false;
    shortOfMemory = false;
    if (!HdfTrees::Walking()) {
        auto asItIs = std::make_shared<HdfCheckedFile>(identity, true);
        asItIs->Seal({});
        return asItIs;
    }
    HdfTrees::Result walked = HdfTrees::Walk(descriptor);
    overBudget = walked.overBudget;
    shortOfMemory = walked.shortOfMemory;
    // What the walk read must be the file of this identity.
    if (!walked.refusal.empty() || !walked.checked || !(walked.checked->Identity() == identity)) {
        return nullptr;
    }
    return std::move(walked.checked);
}

// The file is still the one of this identity.
bool Unchanged(int descriptor, const Identity& identity) {
    Identity now;
    return IdentityOf(descriptor, now) && now == identity;
}

struct Outcome {
    std::shared_ptr<const HdfCheckedFile> image;
    bool passed = false;
    bool remember = true;
    bool overBudget = false;
};

// A walk of the file, and a check of its image unless an image of that digest was checked.
Outcome Vetted(int descriptor, const Identity& identity) {
    Outcome outcome;
    bool shortOfMemory = false;
    outcome.image = Walk(descriptor, identity, outcome.overBudget, shortOfMemory);
    // Short of the budget, memory or descriptors for checked bytes: no verdict on the file.
    outcome.remember = !outcome.overBudget && !shortOfMemory;
    const HdfCheckedFile* image = outcome.image.get();
    const int known =
        image == nullptr        ? 0
        : image->PassThrough() ? -1
                               : HdfVerdicts::Process().Checked(image->Digest());
    if (known >= 0) {
        outcome.passed = known == 1;
    } else {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> lock(g_hooks);
            step = g_beforeCheck;
        }
        if (step) {
            step();
        }
        CheckerTurn turn;
        ++g_checksAsked;
        outcome.passed = TheChecker().Check(descriptor, *image, outcome.remember);
        if (outcome.remember && !image->PassThrough()) {
            HdfVerdicts::Process().SetChecked(image->Digest(), outcome.passed);
        }
    }
    // A file that changed while it was vetted is another file: refused, and not remembered.
    if (!Unchanged(descriptor, identity)) {
        outcome.passed = false;
        outcome.remember = false;
    }
    return outcome;
}

}  // namespace

bool Identity::operator==(const Identity& other) const {
    return Tie(*this) == Tie(other);
}

bool Identity::operator<(const Identity& other) const {
    return Tie(*this) < Tie(other);
}

bool IdentityOf(int descriptor, Identity& identity) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changed =
        static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}

namespace {

int OpenThrough(const RegularFile& file, int access) {
    // An edit cut short is rolled back before anyone meets the recording.
    if (!file.IsOpen() || !HdfJournal::Recover(file.Descriptor())) {
        return -1;
    }
    // The very file behind the path descriptor.
    const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
    return ::open(name.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

int OpenReadable(const RegularFile& file) {
    return OpenThrough(file, O_RDONLY);
}

int OpenWritable(const RegularFile& file) {
    return OpenThrough(file, O_RDWR);
}

std::string OverBudgetText() {
    return "the recordings open now take all of the " +
           std::to_string((HdfImageRegion::Budget() + (1 << 20) - 1) >> 20) +
           " MiB kept for checked recordings; try again once one of them is closed.";
}

std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Refusal* refusal) {
    if (refusal != nullptr) {
        *refusal = Refusal::kFile;
    }
    Identity identity;
    if (descriptor < 0 || !IdentityOf(descriptor, identity)) {
        return nullptr;
    }
    if (InChecker()) {
        // The image the parent walked; run by hand, the walk of the file itself.
        std::shared_ptr<const HdfCheckedFile> image;
        {
            std::lock_guard<std::mutex> lock(g_hooks);
            image = g_checkerImage;
        }
        bool overBudget = false;
        bool shortOfMemory = false;
        return image ? image : Walk(descriptor, identity, overBudget, shortOfMemory);
    }
    bool passed = false;
    std::shared_ptr<const HdfCheckedFile> image;
    HdfVerdicts& verdicts = HdfVerdicts::Process();
    if (verdicts.Known(identity, passed, image)) {
        // The identity spares the walk: its image passed.
        if (passed && refusal != nullptr) {
            *refusal = Refusal::kNone;
        }
        return passed ? image : nullptr;
    }
    Outcome outcome;
    try {
        outcome = Vetted(descriptor, identity);
    } catch (...) {
        outcome = Outcome{};
        outcome.remember = false;
    }
    if (!outcome.passed) {
        outcome.image.reset();
    }
    verdicts.Settle(identity, outcome.passed, outcome.image, outcome.remember);
    if (refusal != nullptr) {
        *refusal = outcome.passed       ? Refusal::kNone
                   : outcome.overBudget ? Refusal::kOverBudget
                                        : Refusal::kFile;
    }
    return outcome.image;
}

void SetInChecker(std::shared_ptr<const HdfCheckedFile> image) {
    std::lock_guard<std::mutex> lock(g_hooks);
    g_checkerImage = std::move(image);
    g_inChecker = true;
}

bool InChecker() {
    return g_inChecker;
}

void SetCheckerTimeout(int milliseconds) {
    HdfCheckerProgram::SetTimeout(milliseconds);
}

void SetStopFirst(bool on) {
    HdfCheckerProgram::SetStopFirst(on);
}

void SetRemembered(size_t verdicts) {
    HdfVerdicts::Process().SetRemembered(verdicts);
}

void LetGoImages() {
    HdfVerdicts::Process().LetGoImages();
}

void ForgetVerdicts() {
    HdfVerdicts::Process().Forget();
}

void SetBeforeCheck(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(g_hooks);
    g_beforeCheck = std::move(step);
}

uint64_t ChecksAsked() {
    return g_checksAsked;
}

}  // namespace HdfVetting
