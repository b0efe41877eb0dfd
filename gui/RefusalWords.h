#pragma once
// The window's words for why a recording is not opened, why an edit of it is not saved and why
// it is not converted, in the language chosen. A reason the server carries as a kind with its figures is worded from
// them. An edit's refusal comes as the server's English text: a text of its own, or a text of
// the writer's with a reason after its colon (a system error, the journal's words, a reason of
// an open), each part worded where the window knows it and passed on as it is where not.
// GUI thread only.
#include "public/RecordingRefusal.h"

#include <QString>

#include <string>
#include <vector>

namespace RefusalWords {

// Why a recording is not opened; empty for no reason known. A reason in words of its own is
// shown in them.
QString Reason(const RecordingRefusal& refusal);

// Why an edit was not saved, from the server's words.
QString Edit(const std::string& refusal);

// Why a recording is not converted, from the server's words (a clause): the conversion's own
// reasons with what fills them, any other as Clause words it.
QString Conversion(const std::string& why);

// A reason the server said as a clause (after a writer's colon, or why a recording's edit cut
// short could not be settled): worded where the window knows it, else as it is.
QString Clause(const std::string& said);

// The changes a refused edit still has to write, as its message names them: the first few
// names, each cut to a length that keeps the list to a line or two.
QString Changes(const std::vector<std::string>& names);

}  // namespace RefusalWords
