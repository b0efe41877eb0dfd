#pragma once
// What lies at a recording's journal name, read and judged before anything in it is trusted
// (HdfJournal.h [2][4][5][8]). Internal to the journal.
// Threading: one scope's.
#include "public/Reason.h"
#include "recording/edit/HdfJournalContents.h"
#include "recording/edit/HdfJournalDisk.h"
#include "recording/edit/HdfJournalLocation.h"

#include <sys/stat.h>
#include <sys/types.h>


class Descriptor;

namespace HdfJournal {

// What the file of a journal's name was found to be.
enum class Finding {
    kNothing,    // nothing of its name (any more)
    kUnwritten,  // ours and inert: cut [8], or cut before its header reached the disk [5]; the
                 // recording is untouched
    kTorn,       // ours, cut while its header was written [5]: `contents` from its body
    kNotOurs,    // no journal of ours: left alone [4], `why` saying so where it knows whose
    kWhole,      // ours, whole: `contents`
    kDoubtful,   // a doubt: `why` [4]
};

// A file of the journal's name that is certainly none of ours [4]: another user's in a sticky
// folder (the note then says whose), or no regular file. Neither is opened.
bool NoneOfOurs(const JournalLocation& place, const struct stat& recording,
                const struct stat& found, Reason& note);

// Why a journal is distrusted: a second name said as where it is.
Reason DistrustReason(const JournalLocation& place, const struct stat& journal,
                      const Distrust& distrust);

// The file of the journal's name, opened (into `journal`, read-only) without following a link
// and trusted before anything is read from it [2]; any doubt is one [4]. Its owner opens its own
// journal of any owner-only mode, which the journal keeps throughout.
Finding ReadJournal(Disk& disk, const JournalLocation& place, const struct stat& recording,
                    Contents& contents, Descriptor& journal, Reason& why);

// The journal read as `journal`, opened again to be cut [8]: the very file, through its name
// (never a link), which its owner opens whatever owner-only mode it has, the mode kept. -1 when
// it cannot be.
int OpenToCut(const JournalLocation& place, int journal);

}  // namespace HdfJournal
