/*
 * Clipped gathers its findings by making a Report that appends to a vector of lines it owns, then
 * checks the root window's title and hands the root to Walk. Walk goes down through the visible
 * widgets that stay inside their parent. For each one, it calls the first Check function whose
 * class matches, and also CheckCells for any item view. Each Check works out the room the text
 * needs from font metrics and style pixel metrics, compares it with the room the widget has, and
 * adds a line to the Report when it is short. Lines then indents those lines into one text that a
 * failing test can print.
 */
#pragma once
// Texts a user cannot read whole. Walks the visible widgets under a window and names its title,
// each label, button, line edit, combo box entry, tab, dock title, column header and list cell
// whose text needs more room than it is given (cut off, elided with "…" or broken over lines it
// does not have), and each tool bar that hides items behind its overflow button. A path in a line
// edit may be longer than any field (it scrolls to its end) and is not counted, nor is a cell
// shortened in its middle whose tool tip holds its whole text. The window tests
// and the screenshot program run it on every window and panel, in every language.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <string>
#include <utility>
#include <vector>

namespace TextFit {

namespace Detail {

// The "&&" pairs are first swapped for a placeholder, so removing single "&" spares them. For
// example, "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit".
inline QString Plain(QString text) {
    // "&" marks a shortcut letter; "&&" is a shown "&".
    return text.replace(QLatin1String("&&"), QLatin1String("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Holds a reference to the caller's vector, so a Report must not outlive it; Clipped keeps both in
// one scope.
class Report {
public:
    explicit Report(std::vector<std::string>& lines) : m_lines(lines) {}
    // Writes one line per finding, for example QLabel "Open": needs 120 px, has 90. The height
    // checks pass "px of height" as what.
    void Add(const QWidget& widget, const QString& text, int needed, int given,
             const char* what = "px") {
        m_lines.push_back(std::string(widget.metaObject()->className()) + " \"" +
                          text.toStdString() + "\": needs " + std::to_string(needed) + " " + what +
                          ", has " + std::to_string(given));
    }
    // For findings that are not a needed/given pair, such as touching tool bar captions or a
    // widget past its parent's edge.
    void AddText(const std::string& line) { m_lines.push_back(line); }

private:
    std::vector<std::string>& m_lines;
};

// Labels with no text or with a pixmap are skipped. For every other label, one branch reports at
// most one shortage.
inline void CheckLabel(const QLabel& label, Report& report) {
    if (label.text().isEmpty() || !label.pixmap(Qt::ReturnByValue).isNull()) {
        return;
    }
    // The plain text goes only into the report line; the measuring below uses the label's own
    // hints on the text as set.
    const QString text =
        label.textFormat() == Qt::RichText ||
                (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()))
            ? QTextDocumentFragment::fromHtml(label.text()).toPlainText()
            : label.text();
    if (label.wordWrap()) {
        // Gives the height the wrapped text takes at the label's present width, to compare with
        // the height it has.
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height()) {
            report.Add(label, text, needed, label.height(), "px of height");
        }
        return;
    }
    const QSize needed = label.sizeHint();
    if (needed.width() > label.width()) {
        report.Add(label, text, needed.width(), label.width());
    } else if (label.fontMetrics().height() > label.contentsRect().height()) {
        report.Add(label, text, label.fontMetrics().height(), label.contentsRect().height(),
                   "px of height");
    }
}

inline void CheckButton(const QAbstractButton& button, Report& report) {
    // Shortcut markers are stripped so that what is measured matches what is drawn.
    const QString text = Plain(button.text());
    if (text.isEmpty()) {
        return;
    }
    // Tool buttons that show only their icon draw no text; the others are held to their own size
    // hint.
    if (auto* tool = qobject_cast<const QToolButton*>(&button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            return;
        }
        if (tool->sizeHint().width() > tool->width()) {
            report.Add(button, text, tool->sizeHint().width(), tool->width());
        }
        return;
    }
    // The size hint of a check box or radio button counts its indicator as well as its text.
    if (qobject_cast<const QCheckBox*>(&button) != nullptr ||
        qobject_cast<const QRadioButton*>(&button) != nullptr) {
        if (button.sizeHint().width() > button.width()) {
            report.Add(button, text, button.sizeHint().width(), button.width());
        }
        return;
    }
    // A push button's least room for its text: the style's sizes without its 80 px minimum.
    const QStyle* style = button.style();
    // For example, text of 60 px, a margin of 6 and a frame of 2 need 60 + 6 + 2·2 = 70 px, so a
    // 72 px button passes.
    int needed = button.fontMetrics().horizontalAdvance(text) +
                 style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    if (!button.icon().isNull()) {
        // The icon's width plus 4 px between the icon and the text.
        needed += button.iconSize().width() + 4;
    }
    if (needed > button.width()) {
        report.Add(button, text, needed, button.width());
    }
}

// Empty fields and fields that do not echo their text as typed are skipped.
inline void CheckLineEdit(const QLineEdit& edit, Report& report) {
    // A path can be longer than any field: the field scrolls and shows its end.
    if (edit.text().isEmpty() || edit.text().contains(QLatin1Char('/')) ||
        edit.echoMode() != QLineEdit::Normal) {
        return;
    }
    // The frame counts only when the field draws one.
    const int frame = edit.hasFrame()
                          ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit)
                          : 0;
    const QMargins margins = edit.textMargins();
    // A frame on each side, 2 px of inner spacing on each side, and the text margins. For example,
    // width 200, frame 2 and no margins give 200 − 4 − 4 = 192.
    const int given = edit.width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
    const int needed = edit.fontMetrics().horizontalAdvance(edit.text());
    if (needed > given) {
        report.Add(edit, edit.text(), needed, given);
    }
}

// Builds the style option the way the combo box is drawn, so the style reports the real edit field
// rectangle.
inline void CheckComboBox(const QComboBox& combo, Report& report) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    const int given = field.width() - 2;
    // Every item is measured, not just the current one, because any item can be shown once it is
    // chosen.
    for (int i = 0; i < combo.count(); ++i) {
        const QString text = combo.itemText(i);
        int needed = combo.fontMetrics().horizontalAdvance(text);
        if (!combo.itemIcon(i).isNull()) {
            needed += combo.iconSize().width() + 4;
        }
        if (needed > given) {
            report.Add(combo, text, needed, given);
        }
    }
}

// Each visible tab with text needs its text plus the style's horizontal tab space, any side
// buttons and any icon.
inline void CheckTabBar(const QTabBar& bar, Report& report) {
    const int space = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
    for (int i = 0; i < bar.count(); ++i) {
        const QString text = Plain(bar.tabText(i));
        if (text.isEmpty() || !bar.isTabVisible(i)) {
            continue;
        }
        int needed = bar.fontMetrics().horizontalAdvance(text) + space;
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (const QWidget* button = bar.tabButton(i, side)) {
                needed += button->width();
            }
        }
        if (!bar.tabIcon(i).isNull()) {
            needed += bar.iconSize().width() + 4;
        }
        const QRect tab = bar.tabRect(i);
        if (needed > tab.width()) {
            report.Add(bar, text, needed, tab.width());
        } else if (!bar.rect().contains(tab)) {
            report.Add(bar, text, tab.right(), bar.width(), "px to the tab's end");
        }
    }
}

// A dock with its own title bar widget, or with no title, is skipped.
inline void CheckDockTitle(const QDockWidget& dock, Report& report) {
    if (dock.titleBarWidget() != nullptr || dock.windowTitle().isEmpty()) {
        return;
    }
    int buttons = 0;
    // Visible direct child buttons, such as float and close, each take their width plus 2 px. For
    // example, a 100 px title, two 16 px buttons and a margin of 4 need 100 + 36 + 8 + 2 = 146.
    for (const QAbstractButton* button :
         dock.findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->isVisible()) {
            buttons += button->width() + 2;
        }
    }
    const int margin = dock.style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, &dock);
    const int needed =
        dock.fontMetrics().horizontalAdvance(dock.windowTitle()) + buttons + 2 * margin + 2;
    if (needed > dock.width()) {
        report.Add(dock, dock.windowTitle(), needed, dock.width());
    }
}

// Only horizontal headers with a model are checked, and hidden or zero-width sections are skipped.
inline void CheckHeader(const QHeaderView& header, Report& report) {
    if (header.orientation() != Qt::Horizontal || header.model() == nullptr) {
        return;
    }
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || header.sectionSize(section) == 0) {
            continue;
        }
        const QString text = header.model()->headerData(section, Qt::Horizontal).toString();
        if (text.isEmpty()) {
            continue;
        }
        int needed = header.fontMetrics().horizontalAdvance(text) + 2 * margin;
        // Only the sorted section is given room for the sort mark.
        if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section) {
            needed += header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header);
        }
        if (needed > header.sectionSize(section)) {
            report.Add(header, text, needed, header.sectionSize(section));
        }
    }
}

// The cells of the rows in view, each against its column's width.
inline void CheckCells(const QAbstractItemView& view, Report& report) {
    const QAbstractItemModel* model = view.model();
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    if (model == nullptr || view.textElideMode() == Qt::ElideNone) {
        return;
    }
    const QRect area = view.viewport()->rect();
    // The option carries the view's font, elide mode and icon size (16×16 when none is set), so
    // the delegate measures a cell as it draws it.
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.font = view.font();
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    option.textElideMode = view.textElideMode();
    // Goes over the columns of the row's parent, skipping hidden tree columns, empty cells and
    // cells of no width.
    const auto checkRow = [&](const QModelIndex& first) {
        for (int column = 0; column < model->columnCount(first.parent()); ++column) {
            if (tree != nullptr && tree->isColumnHidden(column)) {
                continue;
            }
            const QModelIndex cell = first.sibling(first.row(), column);
            const QString text = cell.data(Qt::DisplayRole).toString();
            const QRect rect = view.visualRect(cell);
            if (text.isEmpty() || rect.width() <= 0) {
                continue;
            }
            // A text shortened in its middle on purpose (a path), whole in its tool tip.
            if (view.textElideMode() == Qt::ElideMiddle &&
                cell.data(Qt::ToolTipRole).toString() == text) {
                continue;
            }
            option.rect = rect;
            // The delegate's size hint is the width the cell's whole content wants.
            const int needed = view.itemDelegate(cell)->sizeHint(option, cell).width();
            if (needed > rect.width()) {
                report.Add(view, text, needed, rect.width());
            }
        }
    };
    // Starts at the row under the viewport's top-left corner, moved to column 0, and follows
    // indexBelow through the expanded rows until a row leaves the viewport.
    if (tree != nullptr) {
        QModelIndex row = tree->indexAt(area.topLeft());
        for (row = row.sibling(row.row(), 0); row.isValid(); row = tree->indexBelow(row)) {
            if (!tree->visualRect(row).intersects(area)) {
                break;
            }
            checkRow(row);
        }
        return;
    }
    // Views other than trees go through every row of the root and check only the rows that meet
    // the viewport.
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex first = model->index(row, 0, view.rootIndex());
        if (view.visualRect(first).intersects(area)) {
            checkRow(first);
        }
    }
}

// Where a label's text is drawn along the tool bar, without its leading and trailing blanks.
inline std::pair<int, int> InkOf(const QLabel& label) {
    const QString text = label.text();
    const QString ink = text.trimmed();
    const QFontMetrics metrics = label.fontMetrics();
    const int full = metrics.horizontalAdvance(text);
    const QRect area = label.contentsRect().adjusted(label.margin(), 0, -label.margin(), 0);
    int left = area.left();
    if (label.alignment() & Qt::AlignRight) {
        left = area.right() + 1 - full;
    } else if (label.alignment() & Qt::AlignHCenter) {
        left = area.left() + (area.width() - full) / 2;
    }
    // indexOf finds where the trimmed text starts, so the advance up to there is the width of the
    // leading blanks.
    left += metrics.horizontalAdvance(text.left(text.indexOf(ink))) + label.x();
    return {left, left + metrics.horizontalAdvance(ink)};
}

// The first pass compares neighbouring captions; the second lists the items that are not shown.
inline void CheckToolBar(const QToolBar& bar, Report& report) {
    // Neighbouring captions need a gap between their texts.
    constexpr int kLeastGap = 4;
    const QLabel* previous = nullptr;
    for (QAction* action : bar.actions()) {
        QWidget* widget = bar.widgetForAction(action);
        if (widget == nullptr || !widget->isVisible()) {
            continue;
        }
        auto* label = qobject_cast<const QLabel*>(widget);
        if (label != nullptr && previous != nullptr && !label->text().trimmed().isEmpty() &&
            !previous->text().trimmed().isEmpty()) {
            const int gap = InkOf(*label).first - InkOf(*previous).second;
            if (gap < kLeastGap) {
                report.AddText("QToolBar texts \"" + previous->text().trimmed().toStdString() +
                               "\" and \"" + label->text().trimmed().toStdString() +
                               "\" touch: " + std::to_string(gap) + " px apart");
            }
        }
        // previous becomes null after any visible widget that is not a label, so only captions
        // with no visible widget between them are compared.
        previous = label;
    }
    QStringList hidden;
    for (QAction* action : bar.actions()) {
        QWidget* widget = bar.widgetForAction(action);
        // An action that is visible but whose widget the bar hid is an item the bar had no room
        // for.
        if (action->isVisible() && widget != nullptr && !widget->isVisible()) {
            // Naming falls back from the action's text to the label's text, then the button's text
            // or tool tip, then the class name.
            QString name = Plain(action->text());
            if (name.isEmpty()) {
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    name = label->text();
                } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    name = button->text().isEmpty() ? button->toolTip() : button->text();
                }
            }
            hidden << (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                      : name);
        }
    }
    if (!hidden.isEmpty()) {
        report.AddText("QToolBar \"" + bar.windowTitle().toStdString() +
                       "\" hides behind its overflow button: " +
                       hidden.join(QLatin1String(", ")).toStdString());
    }
}

// A widget a layout could not give its room: it reaches past its parent's edge.
inline void CheckInsideParent(const QWidget& widget, Report& report) {
    const QWidget* parent = widget.parentWidget();
    // The parent of a widget inside a scroll area is its viewport, and such content may be larger
    // than the viewport and scroll, so it is skipped.
    if (parent == nullptr || widget.isWindow() ||
        qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) != nullptr) {
        return;
    }
    // geometry().right() is x + width − 1. With a parent 200 px wide, a widget at x 150 is
    // reported at width 53 (right edge 202 > 201) but not at width 52.
    if (widget.geometry().right() > parent->width() + 1) {
        report.AddText(std::string(widget.metaObject()->className()) +
                       " reaches past the right edge of its " + parent->metaObject()->className());
    }
}

// A window manager draws a window's title beside the window's icon and up to three buttons,
// commonly in a bold face, and cuts what does not fit the window's width.
inline void CheckWindowTitle(const QWidget& window, Report& report) {
    constexpr int kIconButtonsAndMargins = 90;
    if (!window.isWindow() || !window.isVisible() || window.windowTitle().isEmpty() ||
        (window.windowFlags() & Qt::FramelessWindowHint) ||
        qobject_cast<const QDockWidget*>(&window) != nullptr) {
        return;
    }
    QFont bold = window.font();
    bold.setBold(true);
    // For example, a bold title of 250 px needs 340 px, so a 320 px window is reported.
    const int needed =
        QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kIconButtonsAndMargins;
    if (needed > window.width()) {
        report.Add(window, "title " + window.windowTitle(), needed, window.width());
    }
}

inline void Walk(const QWidget& widget, Report& report) {
    // Invisible widgets and widgets of no size are skipped together with everything under them.
    if (!widget.isVisible() || widget.width() <= 0 || widget.height() <= 0) {
        return;
    }
    // Parked outside its parent (a dock area's spare tab bar): nobody sees it.
    const QWidget* parent = widget.parentWidget();
    if (parent != nullptr && !widget.isWindow() && !parent->rect().intersects(widget.geometry())) {
        return;
    }
    // Only the first class that matches gets its check. Only labels, buttons, line edits and combo
    // boxes are also held to their parent's edge.
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        CheckLabel(*label, report);
        CheckInsideParent(widget, report);
    } else if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        CheckButton(*button, report);
        CheckInsideParent(widget, report);
    } else if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        CheckLineEdit(*edit, report);
        CheckInsideParent(widget, report);
    } else if (auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        CheckComboBox(*combo, report);
        CheckInsideParent(widget, report);
        return;  // its popup and line edit are its own
    } else if (auto* bar = qobject_cast<const QTabBar*>(&widget)) {
        CheckTabBar(*bar, report);
    } else if (auto* header = qobject_cast<const QHeaderView*>(&widget)) {
        CheckHeader(*header, report);
    } else if (auto* dock = qobject_cast<const QDockWidget*>(&widget)) {
        CheckDockTitle(*dock, report);
    } else if (auto* toolBar = qobject_cast<const QToolBar*>(&widget)) {
        CheckToolBar(*toolBar, report);
    }
    // Tested apart from the chain, so an item view has its cells checked whatever branch above it
    // took.
    if (auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
        CheckCells(*view, report);
    }
    for (const QObject* child : widget.children()) {
        if (auto* childWidget = qobject_cast<const QWidget*>(child)) {
            // Child windows such as dialogs are skipped, so the walk stays inside this window.
            if (!childWidget->isWindow()) {
                Walk(*childWidget, report);
            }
        }
    }
}

}  // namespace Detail

// One line per text that does not fit: "<class> "<text>": needs N px, has M".
inline std::vector<std::string> Clipped(const QWidget& root) {
    // The title is checked first, then the widgets in walk order; an empty result means every text
    // fits.
    std::vector<std::string> lines;
    Detail::Report report(lines);
    Detail::CheckWindowTitle(root, report);
    Detail::Walk(root, report);
    return lines;
}

// Each line is indented by two spaces and ends with a newline, for a test's failure message; no
// lines give an empty string.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

}  // namespace TextFit
