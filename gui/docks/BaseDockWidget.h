#pragma once
// Base of every dock panel: a dock whose content is one inner widget with a vertical box layout
// (spacing 5), all dock areas allowed. A panel holds its views by value and adds them to the
// layout, so its destructor destroys them before the base's members. GUI thread only.
#include <QDockWidget>
#include <QVBoxLayout>
#include <QWidget>

class QScrollArea;

class BaseDockWidget : public QDockWidget {
public:
    BaseDockWidget(const QString& title, QWidget* parent);

    // Connects the panel's widgets to its slots; the last step of each panel's constructor.
    virtual void connectSignals() = 0;

protected:
    // For panels shown on demand beside others in a side column: content that needs more height
    // than the panel gets scrolls, instead of its least height pushing the main window past the
    // screen. Shown, and whenever its content needs more, the panel asks for that height, as far
    // as the others in its column can give it.
    void ScrollWhenSqueezed();
    void showEvent(QShowEvent* event) override;

    QWidget m_content;
    QVBoxLayout m_layout;

private:
    void ContentChanged();
    void AskForRoomSoon();
    void AskForRoom();

    QScrollArea* m_scroll = nullptr;  // child of the dock, set by ScrollWhenSqueezed
    int m_askedFor = 0;               // the content's least height when the panel last asked
    bool m_askPending = false;
};
