#include "gui/docks/BaseDockWidget.h"

#include <QEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QStyle>
#include <functional>
#include <utility>

namespace {

// Asks for the room its content asks for, also after the content changed (a plain scroll area
// keeps the first hint, capped at a few lines of text), and tells when its content was laid out
// anew. It takes less height than its content needs and scrolls, never less width: a column of
// panels stays as wide as they need, with room for the scroll bar.
class PanelScroll : public QScrollArea {
public:
    PanelScroll(QWidget* parent, std::function<void()> changed)
        : QScrollArea(parent), m_changed(std::move(changed)) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize sizeHint() const override {
        return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        if (widget() != nullptr) {
            least.setWidth(widget()->minimumSizeHint().width() +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
        }
        return least;
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = QScrollArea::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            m_changed();
        }
        return handled;
    }

private:
    std::function<void()> m_changed;
};

}  // namespace

BaseDockWidget::BaseDockWidget(const QString& title, QWidget* parent)
    : QDockWidget(title, parent, Qt::WindowFlags()) {
    m_content.setLayout(&m_layout);
    m_layout.setSpacing(5);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(&m_content);
}

void BaseDockWidget::ScrollWhenSqueezed() {
    // The scroll area is a child of the dock: it goes after the content, which leaves it first.
    m_scroll = new PanelScroll(this, [this] { ContentChanged(); });
    m_scroll->setWidget(&m_content);
    setWidget(m_scroll);
}

void BaseDockWidget::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (m_scroll != nullptr) {
        m_askedFor = 0;
        AskForRoomSoon();
    }
}

void BaseDockWidget::ContentChanged() {
    // Only content that needs more than when the panel last asked asks again: a panel the user
    // made lower stays so while its content changes within what it needed.
    if (isVisible() && m_content.minimumSizeHint().height() > m_askedFor) {
        AskForRoomSoon();
    }
}

void BaseDockWidget::AskForRoomSoon() {
    // Once the content's new size is known: a panel is shown before its content is laid out.
    if (!m_askPending) {
        m_askPending = true;
        QMetaObject::invokeMethod(
            this, [this] { AskForRoom(); }, Qt::QueuedConnection);
    }
}

void BaseDockWidget::AskForRoom() {
    m_askPending = false;
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    const Qt::DockWidgetArea area =
        window != nullptr ? window->dockWidgetArea(this) : Qt::NoDockWidgetArea;
    if (!isVisible() || isFloating() ||
        (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea)) {
        return;
    }
    // What the content needs at least, with the dock's title. The dock's own hint follows its
    // content once the scroll area's hint is asked for again.
    m_scroll->updateGeometry();
    m_askedFor = m_content.minimumSizeHint().height();
    const int needed = sizeHint().height() - m_scroll->sizeHint().height() + m_askedFor;
    // The column shares a shortfall out among all its panels, this one too: the request grows by
    // what is still missing while the others have room to give.
    int request = needed;
    for (int tries = 0; tries < 4 && height() < needed; ++tries) {
        const int before = height();
        window->resizeDocks({this}, {request}, Qt::Vertical);
        window->layout()->activate();
        if (height() <= before) {
            break;
        }
        request += needed - height();
    }
}
