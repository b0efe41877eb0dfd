#pragma once
// The window's words for the server's reasons (public/Reason.h): why a recording is not opened,
// why an edit of it is not saved or it is not converted, what a recording holds that its level
// does not take. Each reason's form is the server's English, translated in its context
// (resources/languages); numbers and sizes are written in the language's number format, names
// and the system's words as they are, and a reason carried by another in that one's place.
// GUI thread only.
#include "public/Reason.h"

#include <QString>

#include <string>
#include <vector>

namespace WindowReasonText {

// The reason in the language chosen; empty for no reason.
QString Words(const Reason& reason);

// The changes a refused edit still has to write, as its message names them: the first few
// names, each cut to a length that keeps the list to a line or two.
QString Changes(const std::vector<std::string>& names);

}  // namespace WindowReasonText
