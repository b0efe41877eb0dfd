/*
 * Shows the server controls on the main window's tool bar by swapping two sets of widgets at one
 * place before the start action: three label-and-edit pairs while the server is stopped, and one
 * state label while it runs. Start reads the port and the client count by the window's number rule
 * and asks the window to start the server. Only once the window has started it does Start delete
 * the edits and show the state text the window returned. Stop asks the window to stop and puts the
 * edits back. The settings are kept in members, so edits made anew show the last values. The error
 * line keeps its untranslated text so that a language change can word it again.
 */
#include "gui/ServerStateBar.h"

#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/WindowNumbers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>

namespace {

// Index 0 is the address, 1 the port and 2 the client count, in all three tables; these texts are
// only marked here and are translated with tr in this class's context where they are used.
const char* const kEditorTexts[3] = {
    QT_TRANSLATE_NOOP("ServerStateBar", "Ip-Address: "),
    QT_TRANSLATE_NOOP("ServerStateBar", "Port: "),
    QT_TRANSLATE_NOOP("ServerStateBar", "Max. number of Clients: ")};
// Maximum widths of the three edits, in pixels.
const int kEditorWidths[3] = {105, 70, 35};
// The largest port and number of clients the edits take.
const int64_t kEditorMost[3] = {0, 65535, INT32_MAX};

}  // namespace

// The order of the add calls sets the bar's left-to-right order. m_closeAll is built from
// m_closeIcon, which works because m_closeIcon is declared before it and so is set first.
ServerStateBar::ServerStateBar(const QString& title, const QFont& font, QStyle* style, Gui* parent)
    : QToolBar(title, parent),
      m_closeIcon(style->standardIcon(QStyle::SP_TitleBarCloseButton)),
      m_closeAll(m_closeIcon, QString()) {
    setMovable(false);
    m_autoStartLabel.setMargin(5);
    m_autoStartLabel.setBuddy(&m_autoStart);
    addWidget(&m_autoStartLabel);
    addWidget(&m_autoStart);
    m_emptyLabel.setMargin(3);
    addWidget(&m_emptyLabel);

    m_startAction = addAction(QString());
    m_startAction->setFont(font);
    m_stopAction = addAction(QString());
    m_stopAction->setFont(font);
    m_stopAction->setEnabled(false);

    // Texts that come from the core are shown as plain text.
    m_errorLabel.setTextFormat(Qt::PlainText);
    m_errorLabel.setMargin(10);
    m_errorLabel.setStyleSheet("QLabel { color: red; font-weight: bold; }");
    addWidget(&m_errorLabel);
    // The expanding spacer pushes the close-all button to the bar's right end.
    m_spacer.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWidget(&m_spacer);
    m_closeAll.setMaximumWidth(40);
    // A widget on a tool bar is shown and hidden through the action that addWidget returns, not
    // through the widget itself.
    m_closeAllAction = addWidget(&m_closeAll);
    m_closeAllAction->setVisible(false);

    // The editors are inserted before m_startAction, so that action must exist first; until
    // SetServerSettings is called they show an empty address and zeros.
    CreateEditors();
    Retranslate();

    connect(m_startAction, &QAction::triggered, this, &ServerStateBar::Start);
    connect(m_stopAction, &QAction::triggered, this, &ServerStateBar::Stop);
    connect(&m_autoStart, &QCheckBox::clicked, this, &ServerStateBar::CheckAutoStart);
    connect(&m_closeAll, &QPushButton::released, this, &ServerStateBar::CloseSubwindows);
}

// Null when the bar's parent is not a Gui; every caller checks for this.
Gui* ServerStateBar::Window() const {
    return qobject_cast<Gui*>(parentWidget());
}

void ServerStateBar::SetServerSettings(const std::string& address, int port, int maxClients,
                                       int dataPortStart) {
    m_address = address;
    m_port = port;
    m_maxClients = maxClients;
    m_dataPortStart = dataPortStart;
    // The edits exist only while the server is stopped; while it runs, the values wait in the
    // members for the next CreateEditors. The first data port has no edit.
    if (m_edits[0] != nullptr) {
        m_edits[0]->setText(QString::fromStdString(m_address));
        m_edits[1]->setText(QString::asprintf("%d", m_port));
        m_edits[2]->setText(QString::asprintf("%d", m_maxClients));
    }
}

void ServerStateBar::SetAutoStartChecked() {
    m_autoStart.setChecked(true);
}

// Only the pointers are kept, so both texts must stay valid for as long as the error line may be
// worded again.
void ServerStateBar::SetError(const char* context, const char* source) {
    m_errorContext = context;
    m_errorSource = source;
    m_errorLabel.setText(tr("Error") + ": " + QCoreApplication::translate(context, source));
}

void ServerStateBar::SetRunningTexts(const QString& running, const QString& range) {
    // From the texts it was given the core writes the program's name, the running text and the
    // address it listens on, then, where the data ports do not start at 6000, "(", the range
    // text and the range. A line of other words stays as it is.
    const QString name = QString::fromLatin1(ProgramSetup::kProgramName) + ' ';
    const QString before = name + m_runningText + ' ';
    const QString rangeBefore = " (" + m_rangeText + ' ';
    // Nothing is rewritten before the first texts are known, or while no state line exists because
    // the server is stopped.
    if (m_statusLabel != nullptr && !m_runningText.isEmpty() &&
        m_statusLabel->text().startsWith(before)) {
        const QString rest = m_statusLabel->text().mid(before.size());
        const int space = rest.indexOf(' ');
        const QString address = rest.left(space);
        // No blank after the address means the line has no range part.
        const QString after = space < 0 ? QString() : rest.mid(space);
        if (after.isEmpty()) {
            m_statusLabel->setText(name + running + ' ' + address);
        } else if (!m_rangeText.isEmpty() && after.startsWith(rangeBefore)) {
            m_statusLabel->setText(name + running + ' ' + address + " (" + range + ' ' +
                                   after.mid(rangeBefore.size()));
        }
    }
    // Kept even when there is no state line, so that the next call can find a line worded with
    // these texts.
    m_runningText = running;
    m_rangeText = range;
}

void ServerStateBar::ShowCloseAll() {
    m_closeAllAction->setVisible(true);
}

void ServerStateBar::HideCloseAll() {
    m_closeAllAction->setVisible(false);
}

// Each pair goes just before m_startAction, so the three pairs stay to the left of the start
// button in order; their actions are kept at 2*i and 2*i+1 for DeleteEditors.
void ServerStateBar::CreateEditors() {
    for (int i = 0; i < 3; ++i) {
        m_editorLabels[i] = new QLabel(tr(kEditorTexts[i]));
        m_editorLabels[i]->setMargin(5);
        m_editorLabels[i]->setMinimumHeight(30);
        m_edits[i] = new QLineEdit();
        m_edits[i]->setMaximumWidth(kEditorWidths[i]);
        m_editorLabels[i]->setBuddy(m_edits[i]);
        m_editorActions[2 * i] = insertWidget(m_startAction, m_editorLabels[i]);
        m_editorActions[2 * i + 1] = insertWidget(m_startAction, m_edits[i]);
    }
    m_edits[0]->setText(QString::fromStdString(m_address));
    m_edits[1]->setText(QString::asprintf("%d", m_port));
    m_edits[2]->setText(QString::asprintf("%d", m_maxClients));
}

// Deleting each action takes its widget with it. The nulled pointers are how Start, Stop,
// SetServerSettings and Retranslate tell that no edits exist.
void ServerStateBar::DeleteEditors() {
    for (QAction*& action : m_editorActions) {
        delete action;
        action = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        m_editorLabels[i] = nullptr;
        m_edits[i] = nullptr;
    }
}

void ServerStateBar::Start() {
    Gui* gui = Window();
    // No edits means the server already runs, so a second start does nothing.
    if (gui == nullptr || m_edits[0] == nullptr) {
        return;
    }
    // Port and clients as the window's language writes numbers; a text that is none is refused,
    // saying what the edit takes, and nothing starts.
    int64_t numbers[3] = {};
    // Only the port and the client count are read; the address at index 0 goes on as typed, and
    // kEditorMost[0] is not used.
    for (int i = 1; i < 3; ++i) {
        if (!WindowNumbers::ReadWhole(m_edits[i]->text(), 0, kEditorMost[i], numbers[i])) {
            // The field is named from its label: "Port: " is trimmed to "Port:" and then loses the
            // colon, giving e.g. "Port takes a whole number from 0 to 65535, written as …: "70000"
            // is not such a value."
            QString field = tr(kEditorTexts[i]).trimmed();
            if (field.endsWith(QLatin1Char(':'))) {
                field.chop(1);
            }
            // A refusal worded here does not come from SetError, so Retranslate must not replace
            // it with an earlier error.
            m_errorSource = nullptr;
            m_errorLabel.setText(WindowNumbers::Refusal(
                field, WindowNumbers::Whole(0, kEditorMost[i]), m_edits[i]->text()));
            return;
        }
    }
    m_address = m_edits[0]->text().toStdString();
    // Both numbers fit in an int, because the reads capped them at 65535 and INT32_MAX.
    m_port = static_cast<int>(numbers[1]);
    m_maxClients = static_cast<int>(numbers[2]);
    // The bar has no data-port edit: it passes the server's own setting back, so a start never
    // overwrites a configured first data port.
    std::string status;
    // When the start is refused, the bar keeps its edits, and the settings stay as just read.
    if (!gui->StartServer(status, m_address, m_port, m_maxClients, m_dataPortStart)) {
        return;
    }
    // The state line takes the editors' place before the start action; its text is what the window
    // wrote into status.
    DeleteEditors();
    m_statusLabel = new QLabel(QString::fromStdString(status));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setMinimumHeight(30);
    m_statusLabel->setMinimumWidth(470);
    m_statusLabel->setMargin(5);
    m_statusAction = insertWidget(m_startAction, m_statusLabel);
    // A successful start clears any error and stops it from being worded again.
    m_errorLabel.clear();
    m_errorSource = nullptr;
    m_startAction->setEnabled(false);
    m_stopAction->setEnabled(true);
}

void ServerStateBar::Stop() {
    // The window is asked to stop even when no state line is shown; deleting a null action does
    // nothing.
    if (Gui* gui = Window()) {
        gui->StopServer();
    }
    delete m_statusAction;
    m_statusAction = nullptr;
    m_statusLabel = nullptr;
    // Edits are made only when none exist, so a Stop while already stopped does not add a second
    // set.
    if (m_edits[0] == nullptr) {
        CreateEditors();
    }
    m_stopAction->setEnabled(false);
    m_startAction->setEnabled(true);
}

void ServerStateBar::CheckAutoStart(bool on) {
    // Reached only from a click on the box, since setChecked in SetAutoStartChecked does not emit
    // clicked.
    if (Gui* gui = Window()) {
        gui->SetAutoStart(on);
    }
}

void ServerStateBar::CloseSubwindows() {
    if (Gui* gui = Window()) {
        gui->closeVisualizations();
    }
}

// Editor labels are reworded only while they exist, and the error line only when it came from
// SetError.
void ServerStateBar::Retranslate() {
    m_autoStartLabel.setText(tr("Auto-Start?"));
    m_startAction->setText(tr("Start Server"));
    m_stopAction->setText(tr("Stop Server"));
    m_closeAll.setToolTip(tr("Close all Visualizations"));
    for (int i = 0; i < 3; ++i) {
        if (m_editorLabels[i] != nullptr) {
            m_editorLabels[i]->setText(tr(kEditorTexts[i]));
        }
    }
    if (m_errorSource != nullptr) {
        SetError(m_errorContext, m_errorSource);
    }
}

void ServerStateBar::changeEvent(QEvent* event) {
    // Qt sends LanguageChange to widgets when a translator is installed or removed; the base
    // handler still runs afterwards.
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QToolBar::changeEvent(event);
}
