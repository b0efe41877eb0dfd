#include "gui/docks/LogDockWidget.h"

#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>

LogDockWidget::LogDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent) {
    m_view.setReadOnly(true);
    m_view.setLineWrapMode(QTextEdit::NoWrap);
    m_layout.addWidget(&m_view);
    m_view.setContextMenuPolicy(Qt::CustomContextMenu);
    setMinimumSize(200, 150);
    connectSignals();
}

LogDockWidget::~LogDockWidget() = default;

void LogDockWidget::connectSignals() {
    connect(&m_view, &QTextEdit::customContextMenuRequested, this,
            &LogDockWidget::displayContextMenu);
}

void LogDockWidget::AddLines(const std::vector<LogEntry>& lines) {
    // All lines of one refresh go in as one edit, so the view lays out and scrolls once.
    QTextCursor end(m_view.document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    for (const LogEntry& line : lines) {
        if (line.level != m_level) {
            switch (line.level) {
                case 0:
                    m_view.setFontWeight(QFont::Normal);
                    m_view.setTextColor(Qt::black);
                    break;
                case 1:
                    m_view.setFontWeight(QFont::Bold);
                    m_view.setTextColor(Qt::black);
                    break;
                case 2:
                    m_view.setFontWeight(QFont::Normal);
                    m_view.setTextColor(Qt::red);
                    break;
                default:
                    break;
            }
            m_level = line.level;
        }
        AppendPlain(end, QString::fromStdString(line.text));
    }
    end.endEditBlock();
    m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum());
}

// A new paragraph in the view's current format, as QTextEdit::append makes it, but never read
// as markup (append would render a line that looks like HTML).
void LogDockWidget::AppendPlain(QTextCursor& end, const QString& text) {
    const QTextCharFormat format = m_view.currentCharFormat();
    if (!m_view.document()->isEmpty()) {
        end.insertBlock(m_view.textCursor().blockFormat(), format);
    } else {
        end.setCharFormat(format);
    }
    end.insertText(text, format);
}

void LogDockWidget::displayContextMenu(QPoint point) {
    QMenu menu(&m_view);
    QAction* clear = menu.addAction(tr("Clear"));
    connect(clear, &QAction::triggered, &m_view, &QTextEdit::clear);
    menu.exec(m_view.viewport()->mapToGlobal(point));
}
