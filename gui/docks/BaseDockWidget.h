#pragma once
// Base of every dock panel: a dock whose content is one inner widget with a vertical box layout
// (spacing 5), all dock areas allowed. A panel holds its views by value and adds them to the
// layout, so its destructor destroys them before the base's members. GUI thread only.
#include <QDockWidget>
#include <QVBoxLayout>
#include <QWidget>

class BaseDockWidget : public QDockWidget {
public:
    BaseDockWidget(const QString& title, QWidget* parent);

    // Connects the panel's widgets to its slots; the last step of each panel's constructor.
    virtual void connectSignals() = 0;

protected:
    QWidget m_content;
    QVBoxLayout m_layout;
};
