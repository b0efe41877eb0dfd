/*
 * Runs a detached timer thread that aborts a hung test program after reporting what it was doing.
 * A gtest listener and Wait guards write the running test, the time of the last test start or end,
 * and the waits in progress into one heap State behind a mutex. The timer thread reads lastEvent
 * to place the per-test deadline. Once a deadline passes, Fire prints the report, asks gdb for
 * stacks, SIGKILLs every descendant process found in /proc and aborts. The listener must be
 * appended before the tests run to see each one.
 */
#include "support/Watchdog.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

// Passed to posix_spawnp so gdb gets this process's environment.
extern char** environ;

namespace Watchdog {

namespace {

using Clock = std::chrono::steady_clock;

// What the report names. Never destroyed: waits may still end while the program exits.
struct State {
    std::mutex mutex;  // guards every field below
    std::string test;
    Clock::time_point testStart;
    // Set at construction so the time before the first test also counts against the per-test
    // limit.
    Clock::time_point lastEvent = Clock::now();  // a test's start or end
    std::string lastTest;
    // Ids only grow, so two waits with the same text stay separate entries.
    uint64_t nextWait = 0;
    std::map<uint64_t, std::pair<std::string, Clock::time_point>> waits;
};

State& Shared() {
    // The pointer is never freed, so no exit-time destructor tears the mutex down under a detached
    // thread or a late Wait destructor.
    static State* const state = new State;
    return *state;
}

// duration_cast truncates: 2.9 s reports as 2.
long SecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

class Listener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.test = std::string(info.test_suite_name()) + "." + info.name();
        state.testStart = Clock::now();
        // Moving lastEvent restarts the per-test clock.
        state.lastEvent = state.testStart;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Clearing the name makes the report say no test is running, and lastEvent times the gap
        // until the next test from here.
        state.lastTest = state.test;
        state.test.clear();
        state.lastEvent = Clock::now();
    }
};

std::string Describe(const std::string& why) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::ostringstream text;
    text << "\n*** Test watchdog: " << why << "; the program is ended.\n";
    if (!state.test.empty()) {
        text << "*** Running test: " << state.test << ", for " << SecondsSince(state.testStart)
             << " s\n";
    } else {
        text << "*** No test running; the last one was "
             << (state.lastTest.empty() ? std::string("none") : state.lastTest) << "\n";
    }
    if (state.waits.empty()) {
        text << "*** No wait of the test support in progress\n";
    }
    for (const auto& [id, wait] : state.waits) {
        text << "*** Waiting for " << wait.first << ", for " << SecondsSince(wait.second) << " s\n";
    }
    return text.str();
}

// Runs gdb on this process to print every thread's stack; gives up on it after a while.
void PrintStacks() {
    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> args = {
        "gdb", "--batch", "-nx", "-p", pid, "-ex", "thread apply all bt 40"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // argv needs mutable char*; args outlives the spawn, so the pointers stay valid.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes gdb's standard output this process's standard error, so the stacks land beside the
    // report.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // Where only a parent may trace its children, the debugger is let in explicitly.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    pid_t debugger = -1;
    const int spawned = posix_spawnp(&debugger, "gdb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "*** (no gdb: no stacks)\n");
        return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    // Polling every 100 ms instead of blocking lets a gdb that hangs be killed at the 60 s
    // deadline and then reaped.
    while (::waitpid(debugger, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(debugger, SIGKILL);
            ::waitpid(debugger, &status, 0);
            std::fprintf(stderr, "*** (gdb gave no stacks within 60 s)\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Every process below this one (test hosts, their extension processes, checkers), from /proc.
std::vector<pid_t> Descendants() {
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            // atoi gives 0 for names like "self", which are skipped.
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            std::getline(stat, line);
            // "pid (name) state ppid ...": the name may hold blanks and brackets.
            const size_t close = line.rfind(')');
            // A process that ended since readdir leaves an empty line and is skipped.
            if (close == std::string::npos) {
                continue;
            }
            // After the last ')' come the state and the parent: "123 (a) b) S 45 ..." gives S and
            // 45.
            std::istringstream rest(line.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            if (rest >> state >> parent) {
                children.emplace(parent, pid);
            }
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    // Walks depth-first from this process, expanding each child found, so grandchildren are
    // reached too.
    std::vector<pid_t> open = {::getpid()};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            open.push_back(it->second);
        }
    }
    return found;
}

[[noreturn]] void Fire(const std::string& why) {
    // Flushed first so pending test output comes before the report.
    std::fflush(stdout);
    const std::string report = Describe(why);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    // Stacks are taken before the kills, while threads still wait on their children.
    PrintStacks();
    for (pid_t child : Descendants()) {
        ::kill(child, SIGKILL);
    }
    std::fputs(report.c_str(), stderr);  // again, below the stacks
    std::fflush(stderr);
    // abort skips atexit handlers and ends the program with SIGABRT.
    std::abort();
}

int Seconds(const char* variable, int otherwise) {
    const char* value = std::getenv(variable);
    // atoi turns a non-number into 0, and Run treats 0 or a negative value as off.
    return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

// Detached: a program that ends normally never waits for it.
void Run(int programSeconds, int testSeconds) {
    // With both checks off no thread starts.
    if (programSeconds <= 0 && testSeconds <= 0) {
        return;
    }
    const Clock::time_point start = Clock::now();
    std::thread([=] {
        for (;;) {
            Clock::time_point lastEvent;
            {
                State& state = Shared();
                std::lock_guard<std::mutex> lock(state.mutex);
                lastEvent = state.lastEvent;
            }
            // A deadline whose check is off is computed but neither tested nor slept until.
            const Clock::time_point programEnd = start + std::chrono::seconds(programSeconds);
            const Clock::time_point testEnd = lastEvent + std::chrono::seconds(testSeconds);
            const Clock::time_point now = Clock::now();
            // Checked first, so when both limits have passed the report names the program limit.
            if (programSeconds > 0 && now >= programEnd) {
                Fire("the program ran longer than " + std::to_string(programSeconds) + " s (" +
                     kVariable + ")");
            }
            if (testSeconds > 0 && now >= testEnd) {
                Fire("a test ran longer than " + std::to_string(testSeconds) + " s (" +
                     kPerTestVariable + ")");
            }
            // A test that ends meanwhile moves its limit on: looked at again then.
            std::this_thread::sleep_until(testSeconds <= 0      ? programEnd
                                          : programSeconds <= 0 ? testEnd
                                                                : std::min(programEnd, testEnd));
        }
    }).detach();
}

}  // namespace

void Start(::testing::TestEventListeners& listeners) {
    // A run that only lists tests runs none, so it gets no watchdog.
    if (::testing::GTEST_FLAG(list_tests)) {
        return;
    }
    // gtest takes ownership of the appended listener.
    listeners.Append(new Listener);
    Run(Seconds(kVariable, kDefaultSeconds), Seconds(kPerTestVariable, 0));
}

void Start(int defaultSeconds) {
    // No listener is appended, so the per-test check stays off.
    Run(Seconds(kVariable, defaultSeconds), 0);
}

Wait::Wait(std::string what) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The id is taken under the same lock as the insert, so concurrent guards never share one.
    m_id = state.nextWait++;
    state.waits.emplace(m_id, std::make_pair(std::move(what), Clock::now()));
}

Wait::~Wait() {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.waits.erase(m_id);
}

std::string Site(const char* file, int line) {
    const std::string path = file != nullptr ? file : "";
    // With no slash find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole name;
    // "a/b/c.cpp", 12 gives "c.cpp:12".
    return path.substr(path.find_last_of('/') + 1) + ":" + std::to_string(line);
}

}  // namespace Watchdog
