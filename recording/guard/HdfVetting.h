#pragma once
// Which recordings this process may hand to the HDF5 library. A recording is first walked by our
// own bounded walk (HdfTrees), which keeps every structure byte it reads: the file's image
// (HdfCheckedFile). The image, never the file, is then opened by a short-lived checker: a
// process forked for it by the checker program ("korvante-hdfcheck", next to the program,
// started once and serving this process; HdfCheckerProgram), under limits on CPU time, memory
// and stack, handed the image's region and the file's descriptor (for chunks of data). It runs
// the readers' open path for every dataset kind the file holds and a full walk of every chunk
// index through the library, on that image (HdfCheck). Only an image that passes both is opened
// here, and the library reads the file's structures from it alone (HdfRecordingDriver): walk,
// check and every later read see the same bytes by construction. A verdict belongs to an image
// and is kept under its digest; a file's identity only spares a walk, by handing out the image
// kept for it (HdfVerdictCache). A file walked again must give an image whose digest passed, else
// it is checked again. A file whose checker dies, exceeds a limit or does not end in time is
// refused, and so is one that changed while it was vetted. A check ended by its processor-time
// limit while other checks ran says something of the machine, not of the file: it is repeated
// alone, and only a check that reaches the limit alone refuses the file (its digest then refuses
// every later open without a check). Images take memory of their own, within a budget for the
// process (HdfImageRegion): an open past it is refused and says so. A few checkers run at once;
// a second open of an identity being vetted, or of an image whose digest is being checked, waits
// for that verdict. Every refusal comes with its reason (public/Reason.h).
// No HDF5 lock is held here: nobody waits on it while a checker runs.
// Threading: any thread.
#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "public/Reason.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HdfCheckedFile;
class RegularFile;
namespace HdfTrees {
struct Result;
}

namespace HdfVetting {

static constexpr const char* kCheckerProgram = "korvante-hdfcheck";
// Why an open was refused when the checked bytes of the process ran short, said after
// "couldn't be opened: ".
std::string OverBudgetText();

// One state of one file on disk: a change to it (or another file at its path) is another.
using Identity = FileIdentity;
bool IdentityOf(int descriptor, Identity& identity);

// A descriptor for reading the very file `file` holds (the caller closes it), once an edit of it
// cut short is settled (HdfJournal::Settle); -1 when none, with `why` (when given) saying so
// where that edit could not be settled. `note`, when given, says what was left alone beside it.
// Its lock is taken as `locks` says.
int OpenReadable(const RegularFile& file, Reason* why = nullptr, Reason* note = nullptr,
                 const FileLock::Policy& locks = FileLock::Policy{});
// The same for reading and writing it (an edit of its attributes).
int OpenWritable(const RegularFile& file);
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

// What the library may read of the file readable through `descriptor` in this process (its
// image: the identity it was vetted as, its checked structures and the objects it must not be
// given); nullptr when it may not open the file, `refusal` (when given) saying why. Called
// without the HDF5 lock.
std::shared_ptr<const HdfCheckedFile> Vet(int descriptor, Reason* refusal = nullptr);

// Why the walk refused a file, as a user can check it: this process's shortage, the walk's own
// reason, else its words mapped to the bounds they name, else the structure they name.
Reason ReasonOf(const HdfTrees::Result& walked);

// The checker's child, and the checker by hand once it vetted its file: `image` is what was
// walked, the file opened is vetted as that image and no edit of it is rolled back. nullptr: the
// walk of the file itself (the child of a check without a walk).
void SetInChecker(std::shared_ptr<const HdfCheckedFile> image);
bool InChecker();

// Tests: the longest a checker may take before its file is refused (default 60 s), how many
// verdicts are kept (default 16384; 0: the default), checkers that stop themselves before they
// check (for a test to end them from outside), checkers that write past a block of their heap
// before they check, checkers that cannot open the file before they check, checks that end as the processor-time limit ends them (always, or when
// other checks run beside them: a busy machine), letting go of the kept
// images (the verdicts stay), forgetting every verdict, what runs between a walk and its check
// (with a turn of the checkers taken; once per walk), how many checks this process has asked
// for, and how many walks wait now for another's check of their digest.
enum class LimitedChecks { kNever, kWhenBusy, kAlways };
void SetCheckerTimeout(int milliseconds);
void SetStopFirst(bool on);
void SetOverflowFirst(bool on);
void SetUnopenedFirst(bool on);
void SetLimitedChecks(LimitedChecks limited);
void SetRemembered(size_t verdicts);
void LetGoImages();
void ForgetVerdicts();
void SetBeforeCheck(std::function<void()> step);
uint64_t ChecksAsked();
size_t WaitingForChecks();

}  // namespace HdfVetting
