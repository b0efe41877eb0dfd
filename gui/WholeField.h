#pragma once
// A line edit that takes one whole number of a range, read by the window's number rule
// (WindowNumbers) as it is typed: the number is taken once the whole text reads as one of the
// range, and a text that does not is never taken as another, nor rewritten while it is typed.
// Such a field is marked (its text red), and its tool tip says what it takes and why the text is
// refused; once editing ends with such a text, the field goes back to the number it held when
// the editing began, and the refusal stands at the field for a while. GUI thread only.
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>

class WholeField {
public:
    // `field`: the field's name as the window words it now (asked when it is said).
    WholeField(QLineEdit& line, std::function<QString()> field, int64_t least, int64_t most,
               int64_t value);

    // The number `text` is, where it reads as one of the range: true with it, and the field
    // unmarked. Else false: the field is marked and Refusal says why.
    bool Take(const QString& text, int64_t& value);
    // Editing ended: a refused text gives way to the number held before the editing (which the
    // field takes again: its text changes), the refusal shown at the field.
    void Finish();
    // What the field takes, in the window's words.
    QString Takes() const;
    // The window's language changed: the tool tip says it anew.
    void Retranslate();
    // Why the text in the field is refused; empty while it reads as the number in effect.
    const QString& Refusal() const { return m_refusal; }
    int64_t Value() const { return m_value; }
    // Width that shows the longest number of the range whole, for the line's font.
    int Width() const;

private:
    void Mark(bool refused);

    QLineEdit& m_line;
    std::function<QString()> m_field;
    int64_t m_least;
    int64_t m_most;
    int64_t m_value;
    int64_t m_held;  // the number when the editing began
    QString m_refusal;
    QPalette m_palette;  // the line's own, unmarked
};
