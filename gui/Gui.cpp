// The main window's life cycle: construction in its fixed order, the refresh, close and
// destruction.
#include "gui/Gui.h"

#include "gui/ProgramSetup.h"
#include "gui/ServerStateBar.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/visualization/VisOptionsDialog.h"
#include "gui/visualization/VisualizationWidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <system_error>

namespace {

// These two names key QSettings, so readSettings reads from the same store that closeEvent writes
// to.
const char* const kOrganisation = "TALVO";
const char* const kApplication = "Korvante";
const char* const kGeometryKey = "main.geometry";
const char* const kStateKey = "main.windowState";
const char* const kWindowIcon = ":/img/icon";
// Marked for translation extraction under the "Gui" context; SetError receives the untranslated
// source text.
const char* const kUsbFailed = QT_TRANSLATE_NOOP("Gui", "Usb Session could not be started.");
// The first view: room for a title bar above the window, no more than the panels can use.
constexpr int kTitleBarAllowance = 30;
// Caps the first-run size; a smaller screen gets its whole available area less the title
// allowance.
const QSize kLargestFirstView(1600, 1000);

}  // namespace

// The icon and the About image are compiled into the gui library; a static library's resource
// initialiser runs only when called.
static void InitResources() {
    Q_INIT_RESOURCE(korvante);
}

// The three widgets of the window's designer-style setup.
struct Gui::Form {
    // QPointer clears itself when its widget is deleted, so these fields never dangle after Qt
    // replaces a widget.
    QPointer<QWidget> centralWidget;
    QPointer<QMenuBar> menuBar;
    QPointer<QStatusBar> statusBar;
};

// The order matters. The core must exist before anything queries it, because m_summaries'
// describer calls m_core, which is set only in the body. The menus must exist before the panels
// add their toggle actions to View. The timer starts last, once everything it drives is in place.
Gui::Gui(const BaseFactory& makeCore, QWidget* parent)
    : QMainWindow(parent),
      m_form(std::make_unique<Form>()),
      m_activity(tr("Server Activity"), this),
      m_bufferState(tr("Buffer State"), this),
      m_fileBrowser(tr("File Browser"), this),
      m_fileProperties(tr("File Properties"), this),
      m_log(tr("Server Log"), this),
      m_video(tr("Camera Options"), this),
      m_devices(tr("Connected Devices"), this),
      m_extensionDebug(tr("Extension Debug Tree"), this),
      m_errorBox(this),
      m_summaries([this](const std::string& path) { return m_core->DescribeRecording(path); }),
      m_recordingJobs(this),
      m_targetOptions(std::make_unique<TargetOptions>()) {
    InitResources();
    // saveState and restoreState match docks and tool bars by object name, so these names key the
    // saved layout.
    m_activity.setObjectName("ActivityDock");
    m_bufferState.setObjectName("BufferStateDock");
    m_fileBrowser.setObjectName("FileBrowserDock");
    m_fileProperties.setObjectName("FilePropertiesDock");
    m_log.setObjectName("LogDock");
    m_video.setObjectName("VideoDock");
    m_devices.setObjectName("DevicesDock");
    m_extensionDebug.setObjectName("ExtensionDebugDock");
    m_recordingJobs.setObjectName("RecordingJobs");
    // Created here, then made the central widget later, replacing the designer placeholder.
    m_mdiArea = new QMdiArea(this);

    // Designer-style setup.
    if (objectName().isEmpty()) {
        setObjectName("Gui");
    }
    // Placeholder size from the designer-style setup; readSettings sets the real geometry.
    resize(16, 77);
    setDockNestingEnabled(false);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    m_form->centralWidget = new QWidget(this);
    m_form->centralWidget->setObjectName("centralWidget");
    setCentralWidget(m_form->centralWidget);
    m_form->menuBar = new QMenuBar(this);
    m_form->menuBar->setObjectName("menuBar");
    m_form->menuBar->setGeometry(0, 0, 16, 26);
    setMenuBar(m_form->menuBar);
    m_form->statusBar = new QStatusBar(this);
    m_form->statusBar->setObjectName("statusBar");
    setStatusBar(m_form->statusBar);
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QString::fromLatin1(ProgramSetup::kProgramName));
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
    setObjectName("Korvante");

    // The core reports through m_notifier; every later m_core call relies on this line.
    m_core = makeCore(&m_notifier);

    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    m_mdiArea->setActivationOrder(QMdiArea::CreationOrder);
    // Replacing the central widget makes QMainWindow delete the placeholder, so its QPointer in
    // m_form becomes null.
    setCentralWidget(m_mdiArea);

    m_notifier.SetGui(this);

    m_toolBarFont = font();
    // A bold copy of the window font, kept as a member and handed to the tool bar.
    m_toolBarFont.setWeight(QFont::Bold);
    m_toolBar = new ServerStateBar(tr("Server State"), m_toolBarFont, style(), this);
    m_toolBar->setObjectName("ServerState");
    addToolBar(m_toolBar);

    createMenus();
    placePanels();
    // Starts from the main window's flags and clears the help, minimise and maximise buttons for
    // the error box.
    m_errorBox.setWindowFlags(windowFlags() &
                              ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowMaximizeButtonHint));

    createLanguageMenu();
    // Runs after every dock and the tool bar are added, because restoreState can only place
    // widgets that already exist.
    readSettings();
    readVisualizationConfig();

    // Checked once the state bar exists, since the bar shows the failure.
    if (!m_core->IsUsbSessionStarted()) {
        m_toolBar->SetError(staticMetaObject.className(), kUsbFailed);
    }
    initFromServer();

    m_debugShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_D), this);
    m_debugShortcut->setContext(Qt::WindowShortcut);
    connect(m_debugShortcut, &QShortcut::activated, this, &Gui::ShowDebug);

    connect(&m_summaries, &RecordingSummaries::Described, this, &Gui::recordingDescribed);
    connect(&m_refreshTimer, &QTimer::timeout, this, &Gui::UpdateView);
    // The interval in milliseconds is 1000 divided by a rate in updates per second: a rate of 10
    // gives 100 ms. The rate must not be 0.
    m_refreshTimer.start(1000 / m_refreshRate);
}

Gui::~Gui() {
    // Stopped first, so no further UpdateView tick arrives while the parts are deleted.
    m_refreshTimer.stop();
    m_form.reset();
    delete m_extensionsMenu;
    delete m_optionsMenu;
    delete m_viewMenu;
    delete m_infoMenu;
    delete m_languageMenu;
    delete m_toolBar;
    delete m_mdiArea;
    delete m_debugShortcut;
    // Copied and cleared before deletion, as in closeVisualizations, because each dock leaves the
    // list as it is destroyed.
    const QList<QDockWidget*> docks = m_detachedDocks;
    m_detachedDocks.clear();
    qDeleteAll(docks);
    // Fields go in reverse order from here: the facade (and with it the core) before the
    // panels and the notifier it reports to.
}

void Gui::createMenus() {
    QMenuBar* bar = menuBar();
    m_extensionsMenu = bar->addMenu(tr("Extensions"));
    m_configureAction = m_extensionsMenu->addAction(tr("Configure"), this, &Gui::configExtension);
    m_optionsMenu = bar->addMenu(tr("Options"));
    m_visualizationAction =
        m_optionsMenu->addAction(tr("Visualization"), this, &Gui::configVisualization);
    m_targetsAction =
        m_optionsMenu->addAction(tr("Targets/Tracker"), this, &Gui::configTargetsAndTracker);
    m_viewMenu = bar->addMenu(tr("View"));
    m_infoMenu = bar->addMenu(tr("Info"));
    m_aboutAction = m_infoMenu->addAction(tr("About"), this, &Gui::info);
    m_languageMenu = bar->addMenu(tr("Language"));
}

void Gui::placePanels() {
    addDockWidget(Qt::LeftDockWidgetArea, &m_activity);
    // Each toggle action shows or hides its dock from View. The buffer state, file properties and
    // debug tree get no action and are shown by code.
    m_viewMenu->addAction(m_activity.toggleViewAction());
    addDockWidget(Qt::LeftDockWidgetArea, &m_bufferState);
    m_bufferState.hide();
    addDockWidget(Qt::LeftDockWidgetArea, &m_fileBrowser);
    m_viewMenu->addAction(m_fileBrowser.toggleViewAction());
    // File properties share the file browser's place as a tab.
    tabifyDockWidget(&m_fileBrowser, &m_fileProperties);
    m_fileProperties.hide();
    addDockWidget(Qt::RightDockWidgetArea, &m_log);
    m_viewMenu->addAction(m_log.toggleViewAction());
    addDockWidget(Qt::RightDockWidgetArea, &m_video);
    m_viewMenu->addAction(m_video.toggleViewAction());
    addDockWidget(Qt::RightDockWidgetArea, &m_devices);
    m_viewMenu->addAction(m_devices.toggleViewAction());
    // Stacked below the camera options the device list would make the right side taller than a
    // 1280 x 800 screen: the two share the place, the camera options in front.
    tabifyDockWidget(&m_video, &m_devices);
    m_video.raise();
    tabifyDockWidget(&m_activity, &m_extensionDebug);
    m_extensionDebug.hide();
}

void Gui::readSettings() {
    QSettings settings(kOrganisation, kApplication);
    // Without a stored geometry the window would open at the least size its panels take, with
    // the tool bar's server controls behind its overflow button.
    if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(FirstViewGeometry(screen->availableGeometry()));
        }
    }
    // Version 0 must match saveState(0) in closeEvent, or Qt refuses the stored layout.
    restoreState(settings.value(kStateKey).toByteArray(), 0);
    // A stored layout may hold these shown; they show once they have something to show.
    m_bufferState.hide();
    m_fileProperties.hide();
    m_extensionDebug.hide();
}

QRect Gui::FirstViewGeometry(const QRect& available) {
    // For example, with 1280x800 available at (0,0), the room is 1280x770, the size is 1280x770
    // and the corner is (0,30). With 2560x1440, the room is 2560x1410, the size is 1600x1000 and
    // the corner is (480, 30 + 205) = (480,235).
    const QSize room = available.size() - QSize(0, kTitleBarAllowance);
    const QSize size = room.boundedTo(kLargestFirstView);
    const QPoint corner(available.left() + (room.width() - size.width()) / 2,
                        available.top() + kTitleBarAllowance + (room.height() - size.height()) / 2);
    return QRect(corner, size);
}

void Gui::initFromServer() {
    setServerStateMessages();
    initServerStateBar();
    initFileBrowser();
    initCameraDock();
}

void Gui::closeEvent(QCloseEvent* event) {
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        // Each job's thread is joined before its dialog and record are deleted, so no thread still
        // works on them.
        for (auto& [id, job] : m_jobs) {
            (void)id;
            if (job->thread.joinable()) {
                // join throws system_error when the thread cannot be joined; closing carries on
                // regardless.
                try {
                    job->thread.join();
                } catch (const std::system_error&) {
                }
            }
            if (job->dialog != nullptr) {
                job->dialog->close();
                delete job->dialog;
            }
            delete job;
        }
        m_jobs.clear();
    }
    StopServer();
    m_refreshTimer.stop();
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(kGeometryKey, saveGeometry());
    // Saved with version 0, the number readSettings restores with.
    settings.setValue(kStateKey, saveState(0));
    QWidget::closeEvent(event);
    // Ends the whole application, not just this window.
    QCoreApplication::quit();
}

void Gui::UpdateView() {
    // Takes everything the notifier collected since the last tick in one call. Each flag marks a
    // changed part, so unchanged panels are left alone.
    GuiUpdates updates = m_notifier.TakeUpdates();
    if (updates.activityChanged) {
        m_activity.UpdateTree(std::move(updates.activityTree));
    }
    if (updates.debugChanged) {
        m_extensionDebug.UpdateTree(std::move(updates.debugTree));
    }
    if (updates.logChanged) {
        m_log.AddLines(updates.logList);
    }
    if (updates.buffersChanged) {
        m_bufferState.AddBuffers(updates.bufferList);
    }
    if (updates.statusChanged) {
        m_bufferState.UpdateBuffers(updates.statusList);
    }
    if (updates.removedChanged) {
        m_bufferState.RemoveBuffers(updates.removedList);
    }
    for (const VisualizeRequest& request : updates.requests) {
        // The activity number is used directly as an ActivityDockWidget::Activity value, the data
        // source that ActivityTranslation produces.
        Visualize(static_cast<ActivityDockWidget::Activity>(request.activity),
                  QString::fromStdString(request.name), request.id);
    }
    // Every plot window replots, also those moved out into floating docks.
    for (VisualizationWidget* window : VisualizationWindows()) {
        window->Refresh();
    }
    // The close-all control hides once no sub-window and no detached dock remains.
    if (m_mdiArea->subWindowList().isEmpty() && m_detachedDocks.isEmpty()) {
        m_toolBar->HideCloseAll();
    }
}

void Gui::closeVisualizations() {
    // A dock leaves the list as it is destroyed: the list is emptied before the docks go.
    const QList<QDockWidget*> docks = m_detachedDocks;
    m_detachedDocks.clear();
    for (QDockWidget* dock : docks) {
        dock->removeEventFilter(&m_dockFilter);
        delete dock;
    }
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        window->close();
    }
}

void Gui::CloseActivity(ActivityDockWidget::Activity kind, int64_t id) {
    // Ids travel as int64 in the tree's item roles, and the core keys them as uint64, so the bits
    // are reinterpreted.
    const auto key = static_cast<uint64_t>(id);
    switch (kind) {
        case ActivityDockWidget::ActivityClient:
            m_core->DisconnectClient(key);
            break;
        case ActivityDockWidget::ActivityReplay:
            m_core->StopReplay(key);
            break;
        case ActivityDockWidget::ActivityRecording:
            m_core->CloseFile(key);
            break;
        case ActivityDockWidget::ActivityDataPort:
        // A data port and every computation level on it close through the same port call.
        case ActivityDockWidget::ActivityRangeProfile:
        case ActivityDockWidget::ActivityRangeDoppler:
        case ActivityDockWidget::ActivityDetectionList:
        case ActivityDockWidget::ActivityTargetTracker:
            m_core->ClosePort(key);
            break;
        // Other kinds have nothing to close here.
        default:
            break;
    }
}

void Gui::ShowBufferState(uint64_t id) {
    m_bufferState.ShowBuffer(id);
    // Selects the buffer first, then shows the dock that placePanels and readSettings keep hidden.
    m_bufferState.show();
}

void Gui::ShowDebug() {
    m_extensionDebug.show();
}

void Gui::DisplayError(std::string text) {
    // Messages carry outside words (file names, reader errors): UTF-8 text.
    m_errorBox.ShowText(QString::fromStdString(text));
}

void Gui::info() {
    std::vector<std::string> libraries;
    const std::string version = m_core->GetVersion();
    // Fills the list that the dialog then shows.
    m_core->GetUsedLibraries(libraries);
    AboutDialog about(this);
    about.SetVersion(version);
    about.SetLibraries(libraries);
    about.exec();
}

void Gui::configTargetsAndTracker() {
    VisOptionsDialog dialog(this);
    {
        // The copy is taken under m_optionsMutex, and the dialog works on that copy after the lock
        // is released.
        std::lock_guard<std::mutex> lock(m_optionsMutex);
        const TargetOptions options = *m_targetOptions;
        dialog.SetTargetOptions(options);
    }
    dialog.exec();
}

void Gui::EnableFlashMenu(QModelIndex row) {
    m_devices.EnableFlash(row);
}
