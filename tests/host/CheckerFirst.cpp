// The test programs' checker (korvante-hdfcheck-test): the checker program's own main, whose
// check's child first does what a test's request asks, as a child that meets a file in these
// ways would (HdfCheck's flags); by hand, with KORVANTE_TEST_OVERFLOW_FIRST set, its child
// writes past a block of its heap first. The program korvante-hdfcheck carries none of this.
#include "recording/guard/HdfCheck.h"
#include "recording/guard/check/HdfCheckFirst.h"
#include "support/VettingLimits.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace HdfCheckFirst {

namespace {

// One byte written past a block of the heap, within the room the allocator rounds it up to, and
// the block freed: what a reader whose buffer is too small does without dying of it.
void OverflowOnce() {
    static volatile size_t size = 20;
    // Written through a volatile pointer: a store to a block freed next is otherwise dropped.
    volatile char* block = static_cast<volatile char*>(std::malloc(size));
    if (block != nullptr) {
        block[size] = 'X';
        std::free(const_cast<char*>(block));
    }
}

}  // namespace

void InChild(uint32_t flags, int file) {
    if ((flags & HdfCheck::kStopFirst) != 0) {
        ::raise(SIGSTOP);
    }
    if ((flags & HdfCheck::kLimitFirst) != 0) {
        ::raise(SIGXCPU);
    }
    if ((flags & HdfCheck::kOverflowFirst) != 0) {
        OverflowOnce();
    }
    if ((flags & HdfCheck::kUnopenedFirst) != 0) {
        ::close(file);  // its open then fails before the library meets the file
    }
}

const HdfVetting::Limits& ByHand() {
    static VettingLimits limits;
    if (std::getenv("KORVANTE_TEST_OVERFLOW_FIRST") != nullptr) {
        limits.childFirst = HdfCheck::kOverflowFirst;
    }
    return limits;
}

}  // namespace HdfCheckFirst
