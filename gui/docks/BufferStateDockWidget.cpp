/*
 * Keeps one page per buffer id in m_pages and shows each page as a tab. AddBuffers builds a fresh
 * page for each announced buffer, replacing any page under the same id, and applies a state that
 * came earlier from m_early. UpdateBuffers applies states to existing pages or merges them into
 * m_early, and RemoveBuffers drops both the early state and the page with its tabs. Closing a tab
 * only removes the tab, so ShowBuffer can bring the page back; the dock hides once no tab is left.
 * changeEvent rewrites the translated texts of every page when the language changes.
 */
#include "gui/docks/BufferStateDockWidget.h"

#include "gui/Gui.h"

#include <QEvent>
#include <climits>

namespace {

const char* const kRedLabel = "QLabel{ color: red; }";
// Not passed through tr, like the format value it labels.
const char* const kFormatLabel = "N x NrChn x Mult:";

}  // namespace

BufferStateDockWidget::BufferStateDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent), m_gui(qobject_cast<Gui*>(parent)) {
    m_layout.addWidget(&m_tabs);
    m_tabs.setTabsClosable(true);
    setMinimumSize(200, 100);
    ScrollWhenSqueezed();
    connectSignals();
}

BufferStateDockWidget::~BufferStateDockWidget() {
    // Pages first: their widgets leave the tab widget before it goes.
    m_pages.clear();
}

void BufferStateDockWidget::connectSignals() {
    connect(&m_tabs, &QTabWidget::tabCloseRequested, this, &BufferStateDockWidget::close);
}

const BufferStatePage* BufferStateDockWidget::Page(uint64_t id) const {
    const auto found = m_pages.find(id);
    // The pointer is owned by m_pages and is valid only until the buffer is removed or announced
    // again.
    return found == m_pages.end() ? nullptr : found->second.get();
}

// Linear scan in ascending id order; with duplicate names the page with the lowest id wins.
const BufferStatePage* BufferStateDockWidget::FindPage(const std::string& name) const {
    for (const auto& [id, page] : m_pages) {
        (void)id;
        if (page->name == name) {
            return page.get();
        }
    }
    return nullptr;
}

void BufferStateDockWidget::AddBuffers(const std::vector<BufferInfo>& buffers) {
    for (const BufferInfo& info : buffers) {
        // Re-announcing an id frees the old page before the new one is built.
        m_pages.erase(info.id);
        auto page = std::make_unique<BufferStatePage>();
        page->name = info.name;
        page->bufferSize = info.bufferSize;
        // The format is shown as numbers only, in every language.
        page->formatValue.setText(QString::asprintf("%d x %d x %u [%d]", static_cast<int>(info.n),
                                                    static_cast<int>(info.nrChn), info.mult,
                                                    static_cast<int>(info.usbNrTx)));
        page->sizeValue.setText(QString::asprintf("%d", static_cast<int>(info.bufferSize)));
        page->dataAvailableValue.setText(tr("no"));
        page->activityValue.setText(tr("Idle"));
        // QProgressBar takes int, so the buffer size is clamped to INT_MAX; a size of 4294967295
        // gives a range of 0 to 2147483647.
        page->fillBar.setRange(0, static_cast<int>(std::min<uint32_t>(info.bufferSize, INT_MAX)));
        page->fillBar.reset();
        // Setting the form on the page widget makes the row widgets children of that widget.
        page->page.setLayout(&page->form);
        page->form.addRow(QString::fromLatin1(kFormatLabel), &page->formatValue);
        page->form.addRow(tr("Buffer-Size:"), &page->sizeValue);
        page->form.addRow(QString(), &page->fillBar);
        page->form.addRow(tr("Data-Available:"), &page->dataAvailableValue);
        page->form.addRow(tr("Activity:"), &page->activityValue);
        // Taken before the unique_ptr is moved into the map, after which page can no longer be
        // used.
        QWidget* widget = &page->page;
        const QString name = QString::fromUtf8(page->name.c_str());
        // The buffer may have been started (and said so) before it was announced.
        const auto early = m_early.find(info.id);
        if (early != m_early.end()) {
            // An early state is applied once and then dropped, so its warning and frame error rows
            // appear with the new page.
            Apply(*page, early->second);
            m_early.erase(early);
        }
        m_pages[info.id] = std::move(page);
        m_tabs.addTab(widget, name);
        // Every announcement makes the dock visible again, even one the user had hidden.
        m_tabs.setVisible(true);
        show();
    }
}

void BufferStateDockWidget::UpdateBuffers(const std::vector<BufferStatus>& states) {
    for (const BufferStatus& status : states) {
        const auto found = m_pages.find(status.id);
        if (found != m_pages.end()) {
            Apply(*found->second, status);
        } else {
            // operator[] creates a default status for an unseen id, and Merge copies in only the
            // fields this status sets.
            Merge(m_early[status.id], status);
        }
    }
}

void BufferStateDockWidget::Apply(BufferStatePage& page, const BufferStatus& status) {
    // kAvailableUnset marks a state without a fill level; activity and frame error are handled
    // independently below.
    if (status.available != BufferStatus::kAvailableUnset) {
        page.fillBar.setValue(status.available);
        page.dataAvailable = status.available != 0;
        page.dataAvailableValue.setText(page.dataAvailable ? tr("yes") : tr("no"));
        // The warning row is added once per page, when the fill level equals the bar's maximum:
        // 1024 of 1024 adds it and logs, later full states add nothing.
        if (status.available == page.fillBar.maximum() && !page.warningShown) {
            page.warningText.setText(tr("Buffer is full. Frame Loss is possible."));
            page.warningTitle.setText(tr("Warning"));
            page.warningTitle.setStyleSheet(kRedLabel);
            page.warningText.setStyleSheet(kRedLabel);
            page.form.addRow(&page.warningTitle, &page.warningText);
            if (m_gui != nullptr) {
                m_gui->Notifier().AddBufferFullLog(page.name);
            }
            page.warningShown = true;
        }
    }
    // -1 means idle, 0 unlimited and a positive value a packet count; anything below -1 leaves the
    // shown text and lastActivity as they are.
    if (status.activity >= -1) {
        page.activityValue.setText(ActivityText(status.activity));
        page.lastActivity = status.activity;
    }
    // Any non-empty frame error adds the red row once; the error text itself is not shown.
    if (!status.frameError.empty() && !page.frameErrorShown) {
        page.frameError.setStyleSheet(kRedLabel);
        page.frameError.setText(tr("Frame Error(s) detected!"));
        page.form.addRow(&page.frameError);
        page.frameErrorShown = true;
    }
}

// Built from the same translated texts as the page warning, so it follows the current language.
QString BufferStateDockWidget::FullLogLine(const QString& bufferName) {
    // The two blanks of every error line, then two of its own.
    return "    " + tr("Warning") + "! " + tr("Buffer is full. Frame Loss is possible.") + " (" +
           bufferName + ")";
}

QString BufferStateDockWidget::ActivityText(int32_t activity) const {
    if (activity == -1) {
        return tr("Idle");
    }
    if (activity == 0) {
        return tr("Active (unlimited)");
    }
    // %n selects the plural form from the translation; untranslated, 5 gives "Active (5 packets)".
    return tr("Active (%n packets)", "", activity);
}

// A field overwrites only when the later state sets it, so a fill level from one refresh and an
// activity from a later one both survive; the id is always taken.
void BufferStateDockWidget::Merge(BufferStatus& early, const BufferStatus& later) {
    early.id = later.id;
    if (later.available != BufferStatus::kAvailableUnset) {
        early.available = later.available;
    }
    if (later.activity != BufferStatus::kActivityUnset) {
        early.activity = later.activity;
    }
    if (!later.frameError.empty()) {
        early.frameError = later.frameError;
    }
}

void BufferStateDockWidget::RemoveBuffers(const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        // The early state goes even without a page, so a buffer that leaves before its
        // announcement leaves nothing behind.
        m_early.erase(id);
        const auto found = m_pages.find(id);
        if (found == m_pages.end()) {
            continue;
        }
        // A buffer that went away never comes back under its page: the page is freed, so a
        // long session keeps pages only for the buffers that live.
        RemoveTabOf(*found->second);
        m_pages.erase(found);
        HideWhenEmpty();
    }
}

void BufferStateDockWidget::RemoveTabOf(BufferStatePage& page) {
    // The index is looked up again after each removal, so every tab showing this page is removed.
    for (int index = m_tabs.indexOf(&page.page); index >= 0; index = m_tabs.indexOf(&page.page)) {
        m_tabs.removeTab(index);
    }
}

void BufferStateDockWidget::HideWhenEmpty() {
    if (m_tabs.count() == 0) {
        hide();
    }
}

void BufferStateDockWidget::ShowBuffer(uint64_t id) {
    const auto found = m_pages.find(id);
    if (found == m_pages.end()) {
        return;
    }
    BufferStatePage& page = *found->second;
    // An open tab comes to the front instead of a second tab of the same page.
    if (m_tabs.indexOf(&page.page) < 0) {
        m_tabs.addTab(&page.page, QString::fromUtf8(page.name.c_str()));
    }
    m_tabs.setCurrentWidget(&page.page);
}

// Only the tab goes; the page stays in m_pages for ShowBuffer.
void BufferStateDockWidget::close(int index) {
    m_tabs.removeTab(index);
    HideWhenEmpty();
}

void BufferStateDockWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        for (auto& [id, page] : m_pages) {
            (void)id;
            page->activityValue.setText(ActivityText(page->lastActivity));
            if (page->warningShown) {
                page->warningText.setText(tr("Buffer is full. Frame Loss is possible."));
                page->warningTitle.setText(tr("Warning:"));
            }
            page->dataAvailableValue.setText(page->dataAvailable ? tr("yes") : tr("no"));
            // Labels made by addRow are found through their field and retitled; the format label
            // is never translated and the bar row has no label.
            const std::pair<QLabel*, const char*> rows[] = {
                {&page->sizeValue, QT_TR_NOOP("Buffer-Size:")},
                {&page->dataAvailableValue, QT_TR_NOOP("Data-Available:")},
                {&page->activityValue, QT_TR_NOOP("Activity:")}};
            for (const auto& [field, text] : rows) {
                if (auto* label = qobject_cast<QLabel*>(page->form.labelForField(field))) {
                    label->setText(tr(text));
                }
            }
        }
    }
    // The base handler still runs for every event type.
    QDockWidget::changeEvent(event);
}
