#pragma once
// The "Camera Options" panel. UNBUILT: the camera tables and boxes come with the camera options
// panel; for now the panel is empty, keeps the four flags and re-translates its own title.
#include "gui/docks/BaseDockWidget.h"

#include <QCoreApplication>
#include <QEvent>

class VideoDockWidget : public BaseDockWidget {
public:
    VideoDockWidget(const QString& title, QWidget* parent) : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
    // UNBUILT: the four camera boxes.
    void SetHdfVideo(bool on) { m_hdfVideo = on; }
    void SetDPVideo(bool on) { m_dpVideo = on; }
    void SetLogVideo(bool on) { m_logVideo = on; }
    void SetVisVideo(bool on) { m_visVideo = on; }

    bool GetHdfVideo() const { return m_hdfVideo; }
    bool GetDPVideo() const { return m_dpVideo; }
    bool GetLogVideo() const { return m_logVideo; }
    bool GetVisVideo() const { return m_visVideo; }

    void Retranslate() { setWindowTitle(QCoreApplication::translate("Gui", "Camera Options")); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            Retranslate();
        }
        BaseDockWidget::changeEvent(event);
    }

private:
    bool m_hdfVideo = false;
    bool m_dpVideo = false;
    bool m_logVideo = false;
    bool m_visVideo = false;
};
