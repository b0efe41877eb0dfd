#pragma once
// The "Server Log" panel: a read-only text view to which the refresh appends the core's log
// lines, normal, bold or red, each wrapped to the panel's width. Lines are plain text: a client's or a device's words never become
// markup. Lines the window words itself are worded again after a language switch. GUI thread
// only.
#include "gui/GuiRecords.h"
#include "gui/docks/BaseDockWidget.h"

#include <QPoint>
#include <QTextCursor>
#include <QTextEdit>
#include <vector>

class LogDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    LogDockWidget(const QString& title, QWidget* parent);
    ~LogDockWidget() override;

    void connectSignals() override;
    void AddLines(const std::vector<LogEntry>& lines);

    QTextEdit& View() { return m_view; }

public slots:
    void displayContextMenu(QPoint point);

protected:
    void changeEvent(QEvent* event) override;

private:
    // A line the window worded: where it stands and what it says, whatever the language.
    struct WordedLine {
        int block = 0;
        LogEntry entry;
    };

    static QString Shown(const LogEntry& entry);
    void AppendPlain(QTextCursor& end, const QString& text);
    void Clear();

    QTextEdit m_view;
    uint32_t m_level = 0;  // level of the last appended line
    std::vector<WordedLine> m_wordedLines;
};
