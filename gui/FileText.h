#pragma once
// Texts that recordings and devices hold (names of datasets, cameras, attributes and results,
// text values), as the window shows them: whatever the file holds, such a text stays on its
// line and in its place among the window's own words. Plain functions, any thread.
#include <QString>

#include <string>

namespace FileText {

// Bytes as Linux writes names (UTF-8; bytes that are no UTF-8, as older recordings hold them,
// one Latin-1 character each): the first 512 characters, the rest as "…", then as OneLine.
QString Shown(const std::string& bytes);

// The text on one line that turns no text around it: a control character, a line or paragraph
// separator and a character that sets the direction of text (U+202E, U+200F ...) are shown as
// their code ("\x0A", "\u202E"); a text holding right-to-left letters or Arabic digits is
// isolated (U+2068 ... U+2069), so that it does not reorder the words beside it.
QString OneLine(const QString& text);

// The text as a tool tip (or another text that Qt reads as markup when it looks like markup)
// takes it to show it as written: unchanged where Qt reads it as plain text, else as markup that
// shows every character of it, its lines and blanks kept.
QString Tip(const QString& text);

}  // namespace FileText
