// The plot window's tool bar controls: play and pause, the replay buttons, speed and step, the
// stopped state the worker announces at the end of a recording, and the channel choice.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/visualization/VisualizationHandler.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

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
}

void VisualizationWidget::next() {
    if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
        worker->Next(m_step);
    }
}

void VisualizationWidget::updateSpeed(QString text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value > 0) {
        if (std::shared_ptr<VisualizationHandler> worker = LockWorker()) {
            m_speed = value;
            worker->SetSpeed(value);
        }
        return;
    }
    m_speedEdit->setText(QString::number(m_speed));
}

void VisualizationWidget::updateStep(QString text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value >= 1) {
        m_step = value;
        return;
    }
    m_stepEdit->setText(QString::number(m_step));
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
