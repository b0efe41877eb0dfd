#pragma once
// What the window's file browser shows of a recording without opening a window on it: whether
// it opens, the reason a client is given when it does not, and what its menu offers.
#include "public/Reason.h"
#include "public/VisualizationData.h"

#include <string>
#include <vector>

struct RecordingSummary {
    bool readable = false;
    // When not readable: what a client replaying it is told ("File <path> couldn't be opened: "
    // and the reason, or that it is still being written or is being edited), and the reason
    // itself for the window to word (ServerReasonText::NotOpened; none where none is known).
    std::string refusal;
    Reason reason;
    // Readable: whether its format is the current one, and the data kinds it holds.
    bool currentVersion = true;
    // Of an older format: whether a conversion can read it into a new recording, and why not
    // (a clause of the conversion's).
    bool convertible = false;
    Reason conversionRefusal;
    std::vector<VisualizationData::DataType> kinds;
    // This process writes or edits it now (not readable, saying so): the readers judge it once
    // that is done, so the summary holds only until it is asked for again.
    bool held = false;
};
