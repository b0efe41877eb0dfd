// The plot window's tool bar: its controls in groups of their own, the rows the groups take at
// the window's width, and the controls' work: play and pause, the replay buttons, speed and step,
// the stopped state the worker announces at the end of a recording or after a failed read (with
// its message), and the channel choice.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/WholeField.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/VisualizationHandler.h"

#include <qcustomplot.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

QToolButton* Button(QStyle* style, QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton();
    button->setIcon(style->standardIcon(icon));
    button->setToolTip(tip);
    return button;
}

// The speed a replay takes (frames a second: the period of one stays at least 1 ns) and its step
// (entries, as an int).
constexpr int64_t kMostSpeed = 1000000000;
constexpr int64_t kMostStep = INT32_MAX;

constexpr int kFrameCounterWidth = 90;
constexpr int kSpeedLabelWidth = 50;
constexpr int kUnitWidth = 60;
// Room between a unit and the next caption, whose text may fill its label ("Frames/s Schritt:").
constexpr int kCaptionGap = 10;

// A tool-bar label never narrower than its text: a squeezed tool bar moves widgets into its
// overflow menu instead of clipping a label under its neighbour.
void SetText(QLabel& label, const QString& text, int minimumWidth) {
    label.setText(text);
    label.setMinimumWidth(std::max(minimumWidth, label.sizeHint().width()));
}

QLabel* Label(const QString& text, int minimumWidth, int leftMargin = 0) {
    auto* label = new QLabel();
    label->setContentsMargins(leftMargin, 0, 0, 0);
    SetText(*label, text, minimumWidth);
    return label;
}

// A bar needs its hint, or the room its overflow button would take when that is more (the main
// window's layout gives it the larger); the window controls' spacer asks for nothing.
int Needs(const QToolBar& bar) {
    return std::max(bar.sizeHint().width(), bar.minimumSizeHint().width());
}

bool AnyShown(const QToolBar& bar) {
    const QList<QAction*> actions = bar.actions();
    return std::any_of(actions.begin(), actions.end(),
                       [](const QAction* action) { return action->isVisible(); });
}

}  // namespace

QToolBar* VisualizationWidget::AddBar() {
    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    // The bars have no names a menu could show; none is switched off by a user.
    bar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, bar);
    m_bars.push_back(bar);
    return bar;
}

void VisualizationWidget::BuildToolBar(QStyle* style) {
    // The controls in small groups, one bar each, the window controls last: a window too narrow
    // for one row gives the groups rows of their own instead of hiding controls behind an
    // overflow button (WrapToolBars), and is never narrower than its widest group.
    QToolBar* channels = AddBar();
    m_channels = new QComboBox();
    // As wide as its longest entry: 80 px cut "Channel 2" to "Channel".
    m_channels->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_channels->setInsertPolicy(QComboBox::InsertAtBottom);
    channels->addWidget(m_channels);

    QToolBar* frame = AddBar();
    m_frameCounterLabel = Label(tr("Frame-Counter: "), kFrameCounterWidth);
    m_frameCounterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frame->addWidget(m_frameCounterLabel);
    m_frameNumber = new QLineEdit();
    m_frameNumber->setReadOnly(true);
    m_frameNumber->setFixedWidth(50);
    m_frameNumber->setAlignment(Qt::AlignRight);
    frame->addWidget(m_frameNumber);

    m_counter = new QLabel();
    m_counter->setFixedWidth(100);
    AddBar()->addWidget(m_counter);

    QToolBar* replay = AddBar();
    if (m_mode == kFile) {
        m_resetButton = Button(style, QStyle::SP_MediaSkipBackward, tr("Reset"));
        replay->addWidget(m_resetButton);
        m_backButton = Button(style, QStyle::SP_MediaSeekBackward, tr("Step back"));
        replay->addWidget(m_backButton);
    }
    m_playButton = Button(style, QStyle::SP_MediaPlay, tr("Play"));
    replay->addWidget(m_playButton);
    if (m_mode == kFile) {
        m_nextButton = Button(style, QStyle::SP_MediaSeekForward, tr("Step forward"));
        replay->addWidget(m_nextButton);

        QToolBar* speed = AddBar();
        m_speedLabel = Label(tr("Speed: "), kSpeedLabelWidth, kCaptionGap);
        m_speedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        speed->addWidget(m_speedLabel);
        m_speedEdit = new QLineEdit();
        m_speedEdit->setAlignment(Qt::AlignRight);
        m_speedField = std::make_unique<WholeField>(
            *m_speedEdit, [this] { return tr("Speed"); }, 1, kMostSpeed, m_speed);
        m_speedEdit->setFixedWidth(m_speedField->Width());
        speed->addWidget(m_speedEdit);
        m_speedUnit = Label(tr(" Frames/s"), kUnitWidth);
        speed->addWidget(m_speedUnit);

        QToolBar* step = AddBar();
        m_stepLabel = Label(tr("Step: "), kSpeedLabelWidth, kCaptionGap);
        m_stepLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        step->addWidget(m_stepLabel);
        m_stepEdit = new QLineEdit();
        m_stepEdit->setAlignment(Qt::AlignRight);
        m_stepField = std::make_unique<WholeField>(
            *m_stepEdit, [this] { return tr("Step"); }, 1, kMostStep, m_step);
        m_stepEdit->setFixedWidth(m_stepField->Width());
        step->addWidget(m_stepEdit);
        m_stepUnit = Label(tr(" Frames"), kUnitWidth);
        step->addWidget(m_stepUnit);

        // Shown only while a failed read is what ended the run.
        m_readFailureLabel = Label(QString(), 0, kCaptionGap);
        m_readFailureLabel->setTextFormat(Qt::PlainText);
        AddBar()->addWidget(m_readFailureLabel)->setVisible(false);
    }

    // The map-adjustment controls start hidden (a toolbar widget hides through its action).
    QToolBar* adjust = AddBar();
    m_collectButton =
        Button(style, QStyle::SP_DialogNoButton, tr("Collect Frames for Map-Adjustment"));
    m_discardButton = Button(style, QStyle::SP_DialogCloseButton, tr("Discard Transformation"));
    m_applyButton = Button(style, QStyle::SP_DialogApplyButton, tr("Apply Transformation"));
    for (QToolButton* button : {m_collectButton, m_discardButton, m_applyButton}) {
        button->setMaximumWidth(40);
        adjust->addWidget(button)->setVisible(false);
    }
    m_collectedLabel = Label(QString(), 110);
    adjust->addWidget(m_collectedLabel)->setVisible(false);

    // The window controls keep to the right end of the first row.
    m_windowBar = AddBar();
    auto* spacer = new QWidget();
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_windowBar->addWidget(spacer);
    m_detachButton = Button(style, QStyle::SP_TitleBarNormalButton, tr("Detach"));
    m_detachButton->setMaximumWidth(40);
    m_windowBar->addWidget(m_detachButton);
    m_maximizeButton = Button(style, QStyle::SP_TitleBarMaxButton, tr("Maximize"));
    m_maximizeButton->setMaximumWidth(40);
    m_windowBar->addWidget(m_maximizeButton)->setVisible(false);
}

std::vector<QToolBar*> VisualizationWidget::ToolBars() const {
    return m_bars;
}

void VisualizationWidget::WrapToolBars() {
    if (m_windowBar == nullptr) {
        return;
    }
    // A group whose controls are all hidden takes no place.
    std::vector<QToolBar*> groups = ShownGroups();
    // The window is never narrower than its widest group on a row of its own.
    int widest = Needs(*m_windowBar);
    for (QToolBar* bar : groups) {
        widest = std::max(widest, Needs(*bar));
    }
    if (minimumWidth() != widest) {
        setMinimumWidth(widest);
        FitHolder();
    }
    // The first row: the groups that fit beside the window controls, which end it. The others
    // follow in their order, a new row whenever one is full.
    const int room = width();
    std::vector<ToolBarPlace> places;
    size_t next = 0;
    for (int used = Needs(*m_windowBar);
         next < groups.size() && used + Needs(*groups[next]) <= room; ++next) {
        used += Needs(*groups[next]);
        places.push_back({groups[next], false});
    }
    places.push_back({m_windowBar, false});
    for (int used = 0; next < groups.size(); ++next) {
        const bool newRow = used == 0 || used + Needs(*groups[next]) > room;
        used = (newRow ? 0 : used) + Needs(*groups[next]);
        places.push_back({groups[next], newRow});
    }
    if (places == m_toolBarPlaces) {
        return;
    }
    m_toolBarPlaces = places;
    for (QToolBar* bar : ToolBars()) {
        removeToolBar(bar);
    }
    for (const ToolBarPlace& place : places) {
        if (place.newRow) {
            addToolBarBreak(Qt::TopToolBarArea);
        }
        addToolBar(Qt::TopToolBarArea, place.bar);
        place.bar->show();
    }
}

std::vector<QToolBar*> VisualizationWidget::ShownGroups() const {
    std::vector<QToolBar*> groups;
    for (QToolBar* bar : m_bars) {
        if (bar != m_windowBar && AnyShown(*bar)) {
            groups.push_back(bar);
        }
    }
    return groups;
}

QSize VisualizationWidget::sizeHint() const {
    // As wide as the tool bar on one row: a window restored in the main window's middle area
    // shows its controls side by side where there is room.
    QSize hint = QMainWindow::sizeHint();
    int row = m_windowBar != nullptr ? Needs(*m_windowBar) : 0;
    for (QToolBar* bar : ShownGroups()) {
        row += Needs(*bar);
    }
    hint.setWidth(std::max(hint.width(), row));
    return hint;
}

void VisualizationWidget::FitHolder() {
    // A window in the main window's middle area sits in a frame of its own, which does not grow
    // by itself when the window needs more room (another language, the map controls).
    auto* holder = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (holder != nullptr && !holder->isMaximized() && !holder->isMinimized()) {
        holder->resize(holder->size().expandedTo(holder->minimumSizeHint()));
    }
}

void VisualizationWidget::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    WrapToolBars();
}

bool VisualizationWidget::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // A bar that needs another width (a language, the channel list, the map controls).
    if (event->type() == QEvent::LayoutRequest) {
        WrapToolBars();
    }
    return handled;
}

void VisualizationWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    } else if (event->type() == QEvent::WindowTitleChange && m_cameraDock != nullptr) {
        m_cameraDock->setWindowTitle(CameraDockTitle());
    }
    QMainWindow::changeEvent(event);
}

void VisualizationWidget::Retranslate() {
    if (m_title) {
        setWindowTitle(m_title());
    }
    if (m_cameraDock != nullptr) {
        m_cameraDock->setWindowTitle(CameraDockTitle());
    }
    m_propertiesDock->setWindowTitle(tr("Properties"));
    SetText(*m_frameCounterLabel, tr("Frame-Counter: "), kFrameCounterWidth);
    m_playButton->setToolTip(PlayToolTip());
    if (m_mode == kFile) {
        SetText(*m_speedLabel, tr("Speed: "), kSpeedLabelWidth);
        SetText(*m_speedUnit, m_entryUnits ? tr(" Entries/s") : tr(" Frames/s"), kUnitWidth);
        SetText(*m_stepLabel, tr("Step: "), kSpeedLabelWidth);
        SetText(*m_stepUnit, m_entryUnits ? tr(" Entries") : tr(" Frames"), kUnitWidth);
        m_speedField->Retranslate();
        m_stepField->Retranslate();
        m_resetButton->setToolTip(tr("Reset"));
        m_backButton->setToolTip(tr("Step back"));
        m_nextButton->setToolTip(tr("Step forward"));
        if (m_readFailure > 0) {
            ShowReadFailure(m_readFailure);
        }
    }
    for (int i = 0; i < m_channels->count(); ++i) {
        m_channels->setItemText(i, i == 0 ? tr("All") : tr("Channel %1").arg(i));
    }
    m_applyButton->setToolTip(tr("Apply Transformation"));
    m_discardButton->setToolTip(tr("Discard Transformation"));
    if (m_mapValid) {
        m_collectButton->setToolTip(m_collecting ? tr("Stop Collecting")
                                                 : tr("Collect Frames for Map-Adjustment"));
    }
    m_detachButton->setToolTip(m_attached ? tr("Detach") : tr("Attach"));
    m_maximizeButton->setToolTip(tr("Maximize"));
    if (m_cameraDetachButton != nullptr) {
        m_cameraDetachButton->setToolTip(m_camerasAttached ? tr("Detach") : tr("Attach"));
    }
    if (m_detectionPlot != nullptr && !m_collectedLabel->text().isEmpty()) {
        const int collected = WithPlotLock([this] { return m_detectionPlot->CollectedFrames(); });
        m_collectedLabel->setText(tr(" %n Frames collected", nullptr, collected));
    }
}

std::shared_ptr<VisualizationHandler> VisualizationWidget::LockWorker() const {
    return m_worker.lock();
}

QString VisualizationWidget::PlayToolTip() const {
    if (m_playing) {
        return tr("Pause");
    }
    return m_stopped ? tr("Stopped") : tr("Play");
}

void VisualizationWidget::playBtnPressed() {
    if (m_playing) {
        pause();
    } else {
        play();
    }
}

void VisualizationWidget::play() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Start();
        ShowPlaying(true);
    }
}

void VisualizationWidget::pause() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Pause();
        ShowPlaying(false);
    }
}

void VisualizationWidget::ShowPlaying(bool playing) {
    m_playing = playing;
    m_stopped = false;
    m_playButton->setIcon(
        m_style->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playButton->setToolTip(PlayToolTip());
    for (QToolButton* button : {m_backButton, m_nextButton, m_resetButton}) {
        if (button != nullptr) {
            button->setEnabled(!playing);
        }
    }
    if (m_mapValid) {
        m_collectButton->setEnabled(true);
    }
    if (playing) {
        m_eventFilter.Block();
    } else {
        m_eventFilter.Unblock();
    }
}

void VisualizationWidget::StopRun() {
    // The worker ends its run before it goes (a source that closes ends both at once): the
    // stopped state is shown whether or not the worker is still there.
    m_playing = false;
    m_stopped = true;
    m_playButton->setIcon(m_style->standardIcon(QStyle::SP_MediaStop));
    m_playButton->setEnabled(false);
    m_playButton->setToolTip(PlayToolTip());
    if (m_nextButton != nullptr) {
        m_nextButton->setEnabled(false);
    }
    for (QToolButton* button : {m_backButton, m_resetButton}) {
        if (button != nullptr) {
            button->setEnabled(true);
        }
    }
    m_eventFilter.Unblock();
    const int64_t failed = m_failedEntry.exchange(0);
    if (failed > 0) {
        ShowReadFailure(failed);
    }
}

void VisualizationWidget::ShowReadFailure(int64_t entry) {
    if (m_readFailureLabel == nullptr) {
        return;
    }
    m_readFailure = entry;
    SetText(*m_readFailureLabel,
            entry > 0 ? tr("Reading the recording failed at entry %1.").arg(entry) : QString(), 0);
    ShowTool(m_readFailureLabel, entry > 0);
}

void VisualizationWidget::reset() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Reset();
        PlayableAgain();
    }
}

void VisualizationWidget::back() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Back(m_step);
        PlayableAgain();
    }
}

void VisualizationWidget::PlayableAgain() {
    m_playButton->setIcon(m_style->standardIcon(QStyle::SP_MediaPlay));
    m_playButton->setEnabled(true);
    m_stopped = false;
    m_playButton->setToolTip(PlayToolTip());
    if (m_nextButton != nullptr) {
        m_nextButton->setEnabled(true);
    }
    if (m_readFailure > 0) {
        ShowReadFailure(0);
    }
}

void VisualizationWidget::next() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Next(m_step);
    }
}

void VisualizationWidget::updateSpeed(QString text) {
    int64_t value = 0;
    if (m_speedField && m_speedField->Take(text, value)) {
        m_speed = static_cast<int>(value);
        if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
            worker->SetSpeed(m_speed);
        }
    }
}

void VisualizationWidget::updateStep(QString text) {
    int64_t value = 0;
    if (m_stepField && m_stepField->Take(text, value)) {
        m_step = static_cast<int>(value);
    }
}

void VisualizationWidget::changeChn(int index) {
    if (!m_setUpDone || !m_plot || m_pages.size() < 2) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_plotMutex);
    m_selectedChannel = index;
    QCustomPlot* shown = ShownPage();
    QCustomPlot* other = shown == m_pages[0] ? m_pages[1] : m_pages[0];
    if (!m_plot->SelectChannel(*shown, *other, index)) {
        return;
    }
    shown->replot(QCustomPlot::rpRefreshHint);
}
