#include "recording/HdfVetting.h"

#include "platform/ChildProcess.h"
#include "platform/Descriptor.h"
#include "platform/ProgramFolder.h"
#include "platform/RegularFile.h"
#include "recording/HdfCheck.h"
#include "recording/HdfTrees.h"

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

// Verdicts kept, the oldest forgotten first (a file open for long keeps its own).
constexpr size_t kRemembered = 16384;
// Checkers at once: each is a process of its own, and a client seldom opens many new files.
constexpr int kCheckersAtOnce = 2;
constexpr const char* kComponent = "HdfVetting";
constexpr const char* kServe = "--serve";
// How much longer than the checker's own timeout a verdict is waited for.
constexpr int kAnswerGraceMs = 5000;

std::atomic<bool> g_inChecker{false};
std::atomic<int> g_timeoutMs{60000};

auto Tie(const Identity& identity) {
    return std::tie(identity.device, identity.inode, identity.size, identity.modified,
                    identity.changed);
}

struct Verdict {
    bool passed = false;
    std::vector<uint64_t> damaged;  // ascending
};

// The verdicts, the identities being checked and the checkers running.
class Verdicts {
public:
    // The verdict on identity, once known: waits while another thread checks it. False when
    // the caller is to check it (then it is marked as being checked until Settle).
    bool Known(const Identity& identity, bool& passed) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            auto found = m_known.find(identity);
            if (found != m_known.end()) {
                passed = found->second.passed;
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
            if (remember && m_known.emplace(identity, std::move(verdict)).second) {
                m_order.push_back(identity);
                if (m_order.size() > kRemembered) {
                    m_known.erase(m_order.front());
                    m_order.pop_front();
                }
            }
        }
        m_changed.notify_all();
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
    bool MayOpen(const Identity& identity, uint64_t address) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_known.find(identity);
        return found != m_known.end() && found->second.passed &&
               !std::binary_search(found->second.damaged.begin(), found->second.damaged.end(),
                                   address);
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_known.clear();
        m_order.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Identity, Verdict> m_known;  // guarded by m_mutex
    std::deque<Identity> m_order;      // guarded by m_mutex
    std::set<Identity> m_checking;     // guarded by m_mutex
    int m_running = 0;                 // guarded by m_mutex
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
                remember = status != HdfCheck::kTimedOut;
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
        request.flags = HdfTrees::Walking() ? 0 : HdfCheck::kWithoutWalk;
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

bool Vet(const RegularFile& file, Identity& identity) {
    if (!file.IsOpen()) {
        return false;
    }
    // The very file behind the path descriptor, opened for reading.
    const std::string name = "/proc/self/fd/" + std::to_string(file.Descriptor());
    const Descriptor readable(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (readable.Get() < 0 || !IdentityOf(readable.Get(), identity)) {
        return false;
    }
    bool passed = false;
    if (Table().Known(identity, passed)) {
        return passed;
    }
    Verdict verdict;
    bool remember = true;
    try {
        if (HdfTrees::Walking()) {
            HdfTrees::Result walked = HdfTrees::Walk(readable.Get());
            verdict.passed = walked.refusal.empty();
            verdict.damaged = std::move(walked.damaged);
        } else {
            verdict.passed = true;
        }
        // The checker's parent vetted the file already: the walk tells it what the parent
        // knows of its objects.
        if (verdict.passed && !InChecker()) {
            CheckerTurn turn;
            verdict.passed = TheChecker().Check(readable.Get(), remember);
        }
    } catch (...) {
        verdict.passed = false;
        remember = false;
    }
    // A file that changed while it was checked is another file: refused, and not remembered.
    Identity after;
    if (!IdentityOf(readable.Get(), after) || !(after == identity)) {
        verdict.passed = false;
        remember = false;
    }
    passed = verdict.passed;
    Table().Settle(identity, std::move(verdict), remember);
    return passed;
}

bool MayOpen(const Identity& identity, uint64_t address) {
    return Table().MayOpen(identity, address);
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

void ForgetVerdicts() {
    Table().Forget();
}

}  // namespace HdfVetting
