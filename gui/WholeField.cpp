/*
 * Keeps a line edit's number in step with its text: the owner calls Take for each text and Finish
 * when editing ends. m_value is the last number taken, and m_held is the number at the start of
 * editing. Finish either makes m_value the new m_held or, after a refusal, puts m_held back. Mark
 * colours the text and sets the tool tip, starting from the palette saved at construction.
 */
#include "gui/WholeField.h"

#include "gui/WindowNumbers.h"

#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <algorithm>

WholeField::WholeField(QLineEdit& line, std::function<QString()> field, int64_t least, int64_t most,
                       int64_t value)
    : m_line(line),
      m_field(std::move(field)),
      m_least(least),
      m_most(most),
      m_value(value),
      m_held(value),
      m_palette(line.palette()) {
    m_line.setText(WindowNumbers::Number(m_value));
    m_line.setToolTip(Takes());
}

QString WholeField::Takes() const {
    return WindowNumbers::Whole(m_least, m_most);
}

void WholeField::Retranslate() {
    if (!m_refusal.isEmpty()) {
        m_refusal = WindowNumbers::Refusal(m_field(), Takes(), m_line.text());
    }
    Mark(!m_refusal.isEmpty());
}

bool WholeField::Take(const QString& text, int64_t& value) {
    if (!WindowNumbers::ReadWhole(text, m_least, m_most, value)) {
        m_refusal = WindowNumbers::Refusal(m_field(), Takes(), text);
        Mark(true);
        return false;
    }
    // m_held stays until Finish, so a refusal later in the same editing goes back to the number
    // from before the editing, not to this one.
    m_value = value;
    m_refusal.clear();
    Mark(false);
    return true;
}

void WholeField::Finish() {
    if (m_refusal.isEmpty()) {
        m_held = m_value;
        return;
    }
    // Copied, since m_refusal is cleared below.
    const QString refusal = m_refusal;
    // The number held reads as itself: setting it has the field's owner take it again, and
    // unmarks the field.
    m_value = m_held;
    m_refusal.clear();
    m_line.setText(WindowNumbers::Number(m_held));
    Mark(false);
    QToolTip::showText(m_line.mapToGlobal(QPoint(0, m_line.height())), refusal, &m_line);
}

void WholeField::Mark(bool refused) {
    // Starting from the saved palette undoes any earlier red text.
    QPalette palette = m_palette;
    if (refused) {
        palette.setColor(QPalette::Text, Qt::red);
    }
    m_line.setPalette(palette);
    m_line.setToolTip(refused ? m_refusal : Takes());
}

int WholeField::Width() const {
    const QFontMetrics metrics(m_line.font());
    // Numbers are shown ungrouped, so for 0 to 65535 the widest text is "65535"; two average
    // character widths and the style's frame are added to it.
    const int text = std::max(metrics.horizontalAdvance(WindowNumbers::Number(m_least)),
                              metrics.horizontalAdvance(WindowNumbers::Number(m_most)));
    QStyleOptionFrame option;
    option.initFrom(&m_line);
    const QSize size = m_line.style()->sizeFromContents(
        QStyle::CT_LineEdit, &option, QSize(text + 2 * metrics.averageCharWidth(), 0), &m_line);
    return size.width();
}
