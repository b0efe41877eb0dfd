#include "gui/docks/LogDockWidget.h"

#include "gui/docks/BufferStateDockWidget.h"

#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

LogDockWidget::LogDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent) {
    m_view.setReadOnly(true);
    // A line is read whole at any width of the panel: it wraps at its words, and a word
    // wider than the panel (a long path) anywhere.
    m_view.setLineWrapMode(QTextEdit::WidgetWidth);
    m_view.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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
        AppendPlain(end, Shown(line));
        if (line.kind != LogEntry::kReported) {
            m_wordedLines.push_back({end.blockNumber(), line});
        }
    }
    end.endEditBlock();
    m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum());
}

QString LogDockWidget::Shown(const LogEntry& entry) {
    const QString text = QString::fromStdString(entry.text);
    switch (entry.kind) {
        case LogEntry::kBufferFull:
            return BufferStateDockWidget::FullLogLine(text);
        default:
            return text;
    }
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
    connect(clear, &QAction::triggered, this, &LogDockWidget::Clear);
    menu.exec(m_view.viewport()->mapToGlobal(point));
}

void LogDockWidget::Clear() {
    m_view.clear();
    m_wordedLines.clear();
}

void LogDockWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        for (const WordedLine& line : m_wordedLines) {
            const QTextBlock block = m_view.document()->findBlockByNumber(line.block);
            if (!block.isValid()) {
                continue;
            }
            // The line keeps its format; only its words change.
            QTextCursor cursor(block);
            const QTextCharFormat format = block.begin().fragment().charFormat();
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(Shown(line.entry), format);
        }
    }
    QDockWidget::changeEvent(event);
}
