#pragma once
// The "Server Log" panel: a read-only text view to which the refresh appends the core's log
// lines, normal, bold or red. Lines are plain text: a client's or a device's words never become
// markup. GUI thread only.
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

private:
    void AppendPlain(QTextCursor& end, const QString& text);

    QTextEdit m_view;
    uint32_t m_level = 0;  // level of the last appended line
};
