#include "recording/guard/HdfVetting.h"

#include "platform/ChildProcess.h"
#include "platform/Descriptor.h"
#include "platform/ProgramFolder.h"
#include "platform/RegularFile.h"
#include "recording/guard/HdfCheck.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfTrees.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace HdfVetting {

namespace {

// Verdicts kept, the oldest forgotten first (a file open keeps its checked state with it).
constexpr size_t kRemembered = 16384;
// Checked bytes kept with the verdicts of files no longer open, the oldest let go first.
constexpr uint64_t kCachedBytes = uint64_t{64} << 20;
// Checkers at once: each is a process of its own, and a client seldom opens many new files.
constexpr int kCheckersAtOnce = 2;
constexpr const char* kComponent = "HdfVetting";
constexpr const char* kServe = "--serve";
// How much longer than the checker's own timeout a verdict is waited for.
constexpr int kAnswerGraceMs = 5000;

std::atomic<bool> g_inChecker{false};
std::atomic<int> g_timeoutMs{60000};
std::atomic<size_t> g_remembered{kRemembered};
std::atomic<bool> g_stopFirst{false};

auto Tie(const Identity& identity) {
    return std::tie(identity.device, identity.inode, identity.size, identity.modified,
                    identity.changed);
}

struct Verdict {
    bool passed = false;
    std::shared_ptr<const HdfCheckedFile> checked;  // once let go, the file is walked again
};

// The verdicts, the identities being checked and the checkers running.
class Verdicts {
public:
    // The verdict on identity, once known: waits while another thread checks it. False when
    // the caller is to check it (then it is marked as being checked until Settle).
    bool Known(const Identity& identity, bool& passed,
               std::shared_ptr<const HdfCheckedFile>& checked) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            auto found = m_known.find(identity);
            if (found != m_known.end()) {
                passed = found->second.passed;
                checked = found->second.checked;
                return true;
            }
            if (m_checking.count(identity) == 0) {
                m_checking.insert(identity);
                return false;
            }
            m_changed.wait(lock);
        }
    }
    void Settle(const Identity& identity, Verdict verdict, bool remember) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_checking.erase(identity);
            if (remember && m_known.emplace(identity, Verdict{verdict.passed, nullptr}).second) {
                m_order.push_back(identity);
                while (m_order.size() > g_remembered.load()) {
                    Drop(m_known.find(m_order.front()));
                    m_order.pop_front();
                }
                CacheLocked(identity, std::move(verdict.checked));
            }
        }
        m_changed.notify_all();
    }
    // The checked bytes of a file that passed, kept for its next open.
    void Cache(const Identity& identity, std::shared_ptr<const HdfCheckedFile> checked) {
        std::lock_guard<std::mutex> lock(m_mutex);
        CacheLocked(identity, std::move(checked));
    }
    void TakeChecker() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_running < kCheckersAtOnce; });
        ++m_running;
    }
    void GiveChecker() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
        }
        m_changed.notify_all();
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_known.clear();
        m_order.clear();
        m_cachedBytes = 0;
    }

private:
    void Drop(std::map<Identity, Verdict>::iterator found) {
        if (found != m_known.end()) {
            if (found->second.checked) {
                m_cachedBytes -= found->second.checked->KeptBytes();
            }
            m_known.erase(found);
        }
    }
    void CacheLocked(const Identity& identity, std::shared_ptr<const HdfCheckedFile> checked) {
        auto found = m_known.find(identity);
        if (found == m_known.end() || !found->second.passed || found->second.checked ||
            !checked || checked->KeptBytes() > kCachedBytes) {
            return;
        }
        m_cachedBytes += checked->KeptBytes();
        found->second.checked = std::move(checked);
        // The oldest let go first; the verdicts stay.
        for (auto old = m_order.begin(); m_cachedBytes > kCachedBytes && old != m_order.end();
             ++old) {
            auto verdict = m_known.find(*old);
            if (verdict != m_known.end() && verdict != found && verdict->second.checked) {
                m_cachedBytes -= verdict->second.checked->KeptBytes();
                verdict->second.checked.reset();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Identity, Verdict> m_known;  // guarded by m_mutex
    std::deque<Identity> m_order;      // guarded by m_mutex
    std::set<Identity> m_checking;     // guarded by m_mutex
    int m_running = 0;                 // guarded by m_mutex
    uint64_t m_cachedBytes = 0;        // guarded by m_mutex
};

Verdicts& Table() {
    static Verdicts verdicts;
    return verdicts;
}

// One of the few checkers that run at once, for one scope.
class CheckerTurn {
public:
    CheckerTurn() { Table().TakeChecker(); }
    ~CheckerTurn() { Table().GiveChecker(); }
    CheckerTurn(const CheckerTurn&) = delete;
    CheckerTurn& operator=(const CheckerTurn&) = delete;
};

// The checker program, started once and serving this process: a request hands it a file, and
// a child of it checks that file; the child's exit status comes back as the verdict.
// Threading: any thread; the program and its socket are guarded by m_mutex.
class Checker {
public:
    ~Checker() {
        std::lock_guard<std::mutex> lock(m_mutex);
        StopLocked();
    }

    // Whether the file readable through `descriptor` passed. remember: whether the verdict
    // belongs to the file (not to a checker that could not be asked, or one over its time).
    bool Check(int descriptor, bool& remember) {
        // A checker program that ended (killed from outside) is started again, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int32_t status = 0;
            const Asked asked = Ask(descriptor, status);
            if (asked == Asked::kAnswered) {
                // A check over its time or killed from outside says nothing of the file.
                remember = status != HdfCheck::kTimedOut && status != HdfCheck::kInterrupted;
                return status == 0;
            }
            if (asked == Asked::kNotAsked) {
                break;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            StopLocked();
        }
        remember = false;
        return false;
    }

private:
    enum class Asked { kAnswered, kNotAsked, kGone };

    // One request to the checker program, and its answer.
    Asked Ask(int descriptor, int32_t& status) {
        int reply[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, reply) != 0) {
            return Asked::kNotAsked;
        }
        const Descriptor answer(reply[0]);
        HdfCheck::Request request;
        request.flags = (HdfTrees::Walking() ? 0 : HdfCheck::kWithoutWalk) |
                        (g_stopFirst ? HdfCheck::kStopFirst : 0);
        request.timeoutMs = static_cast<uint32_t>(g_timeoutMs.load());
        bool sent = false;
        Asked unsent = Asked::kGone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_control >= 0 || StartLocked()) {
                sent = HdfCheck::Send(m_control, request, descriptor, reply[1]);
                if (!sent) {
                    StopLocked();
                }
            } else {
                unsent = Asked::kNotAsked;
            }
        }
        ::close(reply[1]);
        if (!sent) {
            return unsent;
        }
        // The checker kills its child at the timeout; this bound only covers a checker gone.
        pollfd wait{answer.Get(), POLLIN, 0};
        const int bound = g_timeoutMs.load() + kAnswerGraceMs;
        int ready;
        while ((ready = ::poll(&wait, 1, bound)) < 0 && errno == EINTR) {
        }
        // The end of the socket without an answer: the program itself ended.
        return ready == 1 && ::recv(answer.Get(), &status, sizeof status, 0) == sizeof status
                   ? Asked::kAnswered
                   : Asked::kGone;
    }

    bool StartLocked() {
        const std::string folder = ProgramFolder::Program();
        const std::string program = folder + "/" + kCheckerProgram;
        if (folder.empty() || ::access(program.c_str(), X_OK) != 0) {
            static std::once_flag said;
            std::call_once(said, [&] {
                std::printf("%s ERROR: %s is missing; recordings are not opened.\n", kComponent,
                            program.c_str());
                std::fflush(stdout);
            });
            return false;
        }
        int control[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
            return false;
        }
        ChildProcess::Streams streams;
        streams.input = control[1];
        streams.quiet = true;
        std::string error;
        const bool started = m_process.Start(program, {program, kServe}, {}, &error, streams);
        ::close(control[1]);
        if (!started) {
            std::printf("%s ERROR: %s\n", kComponent, error.c_str());
            std::fflush(stdout);
            ::close(control[0]);
            return false;
        }
        m_control = control[0];
        return true;
    }
    void StopLocked() {
        if (m_control >= 0) {
            ::close(m_control);
            m_control = -1;
        }
        m_process.Terminate();
    }

    std::mutex m_mutex;
    ChildProcess m_process;  // guarded by m_mutex
    int m_control = -1;      // guarded by m_mutex
};

Checker& TheChecker() {
    static Checker checker;
    return checker;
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

int OpenReadable(const RegularFile& file) {
    if (!file.IsOpen()) {
        return -1;
    }
    // The very file behind the path descriptor, opened for reading.
    const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

namespace {

// The file as our walk reads it, or as it is when the walk is off (tests); nullptr refused.
std::shared_ptr<const HdfCheckedFile> Walk(int descriptor, const Identity& identity) {
    if (!HdfTrees::Walking()) {
        auto asItIs = std::make_shared<HdfCheckedFile>(identity, true);
        asItIs->Seal();
        return asItIs;
    }
    HdfTrees::Result walked = HdfTrees::Walk(descriptor);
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

}  // namespace

std::shared_ptr<const HdfCheckedFile> Vet(int descriptor) {
    Identity identity;
    if (descriptor < 0 || !IdentityOf(descriptor, identity)) {
        return nullptr;
    }
    bool passed = false;
    std::shared_ptr<const HdfCheckedFile> checked;
    if (Table().Known(identity, passed, checked)) {
        if (!passed || checked) {
            return checked;
        }
        // It passed before, and its checked bytes were let go: walked again, not checked again.
        try {
            checked = Walk(descriptor, identity);
        } catch (...) {
            return nullptr;
        }
        if (!checked || !Unchanged(descriptor, identity)) {
            return nullptr;
        }
        Table().Cache(identity, checked);
        return checked;
    }
    Verdict verdict;
    bool remember = true;
    try {
        checked = Walk(descriptor, identity);
        verdict.passed = checked != nullptr;
        // The checker's parent vetted the file already: the walk tells it what the parent
        // knows of its objects.
        if (verdict.passed && !InChecker()) {
            CheckerTurn turn;
            verdict.passed = TheChecker().Check(descriptor, remember);
        }
    } catch (...) {
        verdict.passed = false;
        remember = false;
    }
    // A file that changed while it was checked is another file: refused, and not remembered.
    if (!Unchanged(descriptor, identity)) {
        verdict.passed = false;
        remember = false;
    }
    if (verdict.passed) {
        verdict.checked = checked;
    } else {
        checked.reset();
    }
    Table().Settle(identity, std::move(verdict), remember);
    return checked;
}

void SetInChecker() {
    g_inChecker = true;
}

bool InChecker() {
    return g_inChecker;
}

void SetCheckerTimeout(int milliseconds) {
    g_timeoutMs = milliseconds;
}

void SetStopFirst(bool on) {
    g_stopFirst = on;
}

void SetRemembered(size_t verdicts) {
    g_remembered = verdicts == 0 ? kRemembered : verdicts;
}

void ForgetVerdicts() {
    Table().Forget();
}

}  // namespace HdfVetting
