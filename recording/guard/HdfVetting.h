#pragma once
// Which recordings this process may hand to the HDF5 library. A recording is first walked by our
// own bounded walk (HdfTrees), which keeps every structure byte it reads: the file's image
// (HdfCheckedFile). The image, never the file, is then opened by a short-lived checker: a process
// forked for it by the checker program ("korvante-hdfcheck", next to the program, started once and
// serving this process; HdfCheckerProgram), under limits on CPU time, memory and stack, handed the
// image's region and the file's descriptor (for chunks of data). It runs the readers' open path
// for every dataset kind the file holds and a full walk of every chunk index through the library,
// on that image (HdfCheck). Only an image that passes both is opened here, and the library reads
// the file's structures from it alone (HdfRecordingDriver): walk, check and every later read see
// the same bytes by construction. A verdict belongs to an image and is kept under its digest; a
// file's identity only spares a walk, by handing out the image kept for it (HdfVerdictCache). A
// file walked again must give an image whose digest passed, else it is checked again. A file whose
// checker dies, exceeds a limit or does not end in time is refused, and so is one that changed
// while it was vetted. A check ended by its processor-time limit while other checks ran says
// something of the machine, not of the file: it is repeated alone, and only a check that reaches
// the limit alone refuses the file (its digest then refuses every later open without a check).
// Images take memory of their own, within a budget (HdfImageRegion): an open past it is refused
// and says so. The program vets within its limits (Limits, Vetter, Process); a test passes its
// own. A few checkers run at once; a second open of an identity being vetted, or of an image whose
// digest is being checked, waits for that verdict. Every refusal comes with its reason
// (public/Reason.h).
// No HDF5 lock is held here: nobody waits on it while a checker runs.
// Threading: any thread.
#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "public/Reason.h"
#include "recording/edit/HdfJournalDisk.h"

#include <cstdint>
#include <memory>
#include <string>

class HdfCheckedFile;
class HdfImageBudget;
class RegularFile;
namespace HdfTrees {
struct Result;
}

namespace HdfVetting {

static constexpr const char* kCheckerProgram = "korvante-hdfcheck";

// One state of one file on disk: a change to it (or another file at its path) is another.
using Identity = FileIdentity;
bool IdentityOf(int descriptor, Identity& identity);

// A descriptor for reading the very file `file` holds (the caller closes it), once an edit of it
// cut short is settled (HdfJournal::Settle) through `disk`; -1 when none, with `why` (when
// given) saying so where that edit could not be settled. `note`, when given, says what was left
// alone beside it. Its lock is taken as `locks` says.
int OpenReadable(const RegularFile& file, Reason* why = nullptr, Reason* note = nullptr,
                 const FileLock::Policy& locks = FileLock::Policy{},
                 HdfJournal::Disk& disk = HdfJournal::RealDisk());
// The same for reading and writing it (an edit of its attributes).
int OpenWritable(const RegularFile& file, const FileLock::Policy& locks = FileLock::Policy{},
                 HdfJournal::Disk& disk = HdfJournal::RealDisk());
// Why `file` is not open, where a client can be told more than that it could not be opened (a
// link another user placed in a shared folder); none otherwise.
Reason Unopened(const RegularFile& file);
// A shared lock on the file readable through `descriptor`, as the library's open takes it,
// waited for a moment while another program holds an exclusive one (its save): false, `refusal`
// saying so, when that program still holds it. Held in `lock` on that open of the file (the
// library's open shares it): the caller keeps it while the library has the file open. The
// checker takes none: it reads the image its parent handed it.
bool ShareLock(int descriptor, FileLock& lock, Reason* refusal,
               const FileLock::Policy& locks = FileLock::Policy{});

// A check's child that ends before it checks as its processor-time limit ends it: never, while
// other checks run beside it (a busy machine), or always.
enum class LimitedChecks { kNever, kWhenBusy, kAlways };

// What a vetter keeps to, and how its checks run: this class as it is for the program; a test
// passes one of its own that says otherwise, as it goes (asked afresh at each walk or check).
class Limits {
public:
    virtual ~Limits() = default;
    // The longest a check may take before its file is refused.
    virtual int CheckMilliseconds() const { return 60000; }
    // Bytes the images of the vetter may take at once (HdfImageBudget).
    virtual uint64_t BudgetBytes() const;
    // Bytes one recording's image may take (HdfCheckedFile).
    virtual uint64_t ImageBytes() const;
    // Bytes one edit may write (HdfWrittenBytes).
    virtual uint64_t EditBytes() const;
    // Verdicts kept of each kind (HdfVerdictCache), asked once.
    virtual size_t Verdicts() const;
    // Tests: what the child of each check does before it checks (HdfCheck's kStopFirst,
    // kOverflowFirst, kUnopenedFirst), whether it ends as its processor-time limit ends it, and
    // what runs between a walk and its check (with a turn of the checkers taken; once per walk).
    // The program's checker does none of these: the test programs' (CheckerProgram) does.
    virtual uint32_t ChildFirst() const { return 0; }
    virtual LimitedChecks Limited() const { return LimitedChecks::kNever; }
    virtual void BeforeCheck() const {}
    // Tests: whether a file is walked before its check. Without the walk the library reads the
    // file itself, in the checker's child and then here, to show what the checker alone does
    // with a file that kills the library.
    virtual bool Walks() const { return true; }
    // The checker program next to the program that the vetter starts.
    virtual const char* CheckerProgram() const { return kCheckerProgram; }
};

// Vets recordings within its limits, with its own verdicts, checker program, turns of checkers
// and budget of images. The program has one (Process); a test may make one of its own limits.
class Vetter {
public:
    // `limits` outlives the vetter.
    explicit Vetter(const Limits& limits);
    ~Vetter();
    Vetter(const Vetter&) = delete;
    Vetter& operator=(const Vetter&) = delete;

    // What the library may read of the file readable through `descriptor` in this process (its
    // image: the identity it was vetted as, its checked structures and the objects it must not be
    // given); nullptr when it may not open the file, `refusal` (when given) saying why. Called
    // without the HDF5 lock.
    std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Reason* refusal = nullptr);
    // Our walk of the file readable through `descriptor`, within these limits (HdfTrees).
    HdfTrees::Result Walk(int descriptor);
    // Why the walk refused a file, as a user can check it: this process's shortage, the walk's
    // own reason, else what it found.
    Reason ReasonOf(const HdfTrees::Result& walked) const;
    // Why an open was refused when the images' budget ran short, said after "couldn't be
    // opened: ".
    std::string OverBudgetText() const;

    const Limits& GetLimits() const { return m_limits; }
    // The budget of its images.
    const HdfImageBudget& Budget() const;
    // How many checks it asked for, and how many walks wait now for another's check of their
    // digest; letting go of its kept images (the verdicts stay), forgetting every verdict.
    uint64_t ChecksAsked() const;
    size_t WaitingForChecks() const;
    void LetGoImages();
    void ForgetVerdicts();

private:
    struct State;
    const Limits& m_limits;
    std::unique_ptr<State> m_state;
};

// The program's vetter, of the program's limits: every open of a recording goes through it
// unless its owner was given another (HdfManager).
Vetter& Process();
// The same as Process().Vet, Process().ReasonOf.
std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Reason* refusal = nullptr);
Reason ReasonOf(const HdfTrees::Result& walked);

// The checker's child, and the checker by hand once it vetted its file: `image` is what was
// walked, the file opened is vetted as that image and no edit of it is rolled back. nullptr: the
// file as it is, unwalked (the child of a check without a walk).
void SetInChecker(std::shared_ptr<const HdfCheckedFile> image);
bool InChecker();

}  // namespace HdfVetting
