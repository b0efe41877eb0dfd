#pragma once
// The main window's tool bar for the server: address, port and maximum-clients edits while the
// server is stopped, a state label while it runs, start and stop actions, the auto-start box, a
// red error line and a close-all-visualisations button. Everything it does goes through the
// window's slots. GUI thread only.
#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <string>

class Gui;
class QStyle;

class ServerStateBar : public QToolBar {
    Q_OBJECT
public:
    ServerStateBar(const QString& title, const QFont& font, QStyle* style, Gui* parent);

    void SetServerSettings(const std::string& address, int port, int maxClients, int dataPortStart);
    // Checks the box without a click, so nothing is sent back to the window.
    void SetAutoStartChecked();
    // The red error line: "Error: " and a text of the window (its translation context and
    // source text), worded anew at every language change until the next start clears it.
    void SetError(const char* context, const char* source);
    // The window's texts of a running server as it gave them to the core ("State: Running.
    // Listening on" and "Using DataPort-Range:" in the current language); a state line the core
    // made from the texts before is worded with these.
    void SetRunningTexts(const QString& running, const QString& range);
    void ShowCloseAll();
    void HideCloseAll();
    // Sets the fixed texts in the current language.
    void Retranslate();

    // For tests and screenshots.
    QLineEdit* AddressEdit() const { return m_edits[0]; }
    QLineEdit* PortEdit() const { return m_edits[1]; }
    QLineEdit* MaxClientsEdit() const { return m_edits[2]; }
    QLabel* StatusLabel() const { return m_statusLabel; }
    QLabel& ErrorLabel() { return m_errorLabel; }
    QAction* StartAction() const { return m_startAction; }
    QAction* StopAction() const { return m_stopAction; }
    QCheckBox& AutoStartBox() { return m_autoStart; }
    QLabel& AutoStartLabel() { return m_autoStartLabel; }
    QAction* CloseAllAction() const { return m_closeAllAction; }
    QLabel* EditorLabel(int i) const { return m_editorLabels[i]; }

public slots:
    void CloseSubwindows();
    void CheckAutoStart(bool on);
    void Start();
    void Stop();

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateEditors();
    void DeleteEditors();
    Gui* Window() const;

    // Widgets inserted while the server runs or stops, each owned by the tool-bar action that
    // holds it (deleting the action deletes the widget).
    QLabel* m_statusLabel = nullptr;
    QAction* m_statusAction = nullptr;
    QLabel* m_editorLabels[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_edits[3] = {nullptr, nullptr, nullptr};
    QAction* m_editorActions[6] = {};
    QAction* m_startAction = nullptr;
    QAction* m_stopAction = nullptr;
    QCheckBox m_autoStart;
    QLabel m_autoStartLabel;
    QLabel m_emptyLabel;
    QLabel m_errorLabel;
    QWidget m_spacer;
    QIcon m_closeIcon;
    QPushButton m_closeAll;
    QAction* m_closeAllAction = nullptr;

    // The error line's text, untranslated; null when none is shown.
    const char* m_errorContext = nullptr;
    const char* m_errorSource = nullptr;
    QString m_runningText;
    QString m_rangeText;

    std::string m_address;
    int m_port = 0;
    int m_maxClients = 0;
    int m_dataPortStart = 0;
};
