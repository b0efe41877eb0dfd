#pragma once
// The main window. Built in a fixed order (notifier, panels, MDI area, core facade, tool bar,
// menus, panel placement, language, stored layout, first filling from the facade, Ctrl+D, the
// 40 ms refresh timer); reaches the core only through KorvantePublic::Base and hears from it
// only through its GuiNotifier. GUI thread only; slots the notifier invokes from core threads
// arrive queued.
#include "gui/DockEventFilter.h"
#include "gui/GuiNotifier.h"
#include "gui/RecordingJobs.h"
#include "gui/RecordingSummaries.h"
#include "gui/UpdaterJob.h"
#include "gui/dialogs/ErrorMessageBox.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "gui/docks/ActivityDockWidget.h"
#include "gui/docks/BufferStateDockWidget.h"
#include "gui/docks/DevicesDockWidget.h"
#include "gui/docks/ExtensionDebugDockWidget.h"
#include "gui/docks/FileBrowserDockWidget.h"
#include "gui/docks/FilePropertiesDockWidget.h"
#include "gui/docks/LogDockWidget.h"
#include "gui/docks/VideoDockWidget.h"
#include "public/Base.h"
#include "public/VisualizationData.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QTranslator>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Its definition pulls in the whole plot library; most window sources never look inside it.
struct TargetOptions;

class QActionGroup;
class QMdiArea;
class QMenu;
class QShortcut;
class ServerStateBar;
class VisualizationWidget;

class Gui : public QMainWindow {
    Q_OBJECT
public:
    // Makes the core facade that reports to the given notifier (the program passes the real
    // core's factory, tests may pass a fake).
    using BaseFactory =
        std::function<std::shared_ptr<KorvantePublic::Base>(KorvantePublic::Notifier*)>;

    explicit Gui(const BaseFactory& makeCore, QWidget* parent = nullptr);
    ~Gui() override;

    // The locale a language file "Korvante_<code>.qm" is for.
    static QString LocaleOfFile(const QString& fileName);
    // Which of the offered locales to load at start: the system's, else "en", else the first;
    // -1 when none is offered.
    static int ChooseLanguage(const QString& systemLocale, const QStringList& locales);
    // Where the window opens when no geometry is stored, on a screen whose free area is
    // `available`: all of it below a title bar, at most 1600 x 1000, centred.
    static QRect FirstViewGeometry(const QRect& available);
    // A map transform fitted in a plot window over the map image `map`: stored as the valid
    // transform of the current target options and written to their file ("TargetOptions.conf"
    // when none is current). Refused, with a log line, when the current options show another map
    // or the transform is not finite.
    void SetTransform(const QTransform& transform, const std::string& map);

    void closeVisualizations();
    // Moves a plot window out of the MDI area into a floating dock, and back.
    void detachVisualization(VisualizationWidget* window);
    void attachVisualization(VisualizationWidget* window);
    // Shows a new dock of this window as a floating window of at least 640 x 480 (a plot window
    // or camera views moved out) that no panel area takes in, over `over` (global coordinates:
    // the place its content leaves).
    void AddFloatingDock(QDockWidget* dock, const QRect& over);
    // Where a floating dock of least size `least` opens over `over` on a screen whose free area
    // is `available`: at the corner of `over`, as large as the part of it on the free area and at
    // least `least`, moved back onto the free area where it would stand out of it.
    static QRect FloatingDockGeometry(const QRect& over, const QSize& least,
                                      const QRect& available);
    // Refreshes of the main window per second (the plot windows' pace).
    int RefreshRate() const { return m_refreshRate; }
    // A copy of the current target options and the path of their file, each taken under the
    // options mutex.
    TargetOptions CurrentTargetOptions();
    std::string CurrentTargetOptionsPath();
    // Makes the file and a copy of the options current and rewrites the visualisation
    // settings file; open plot windows keep their own copies.
    void SetTargetOptions(std::string configFile, const TargetOptions& options);
    // Stores the automatic visualisation flags and rewrites the visualisation settings file.
    void SetVisualizationLevels(bool autoStart, bool rangeProfile, bool rangeDoppler,
                                bool detectionList, bool targetTracker);
    // The plot windows, in the MDI area and in floating docks.
    QList<VisualizationWidget*> VisualizationWindows() const;

    // What an edit of a recording came to: saved, refused (none of it reached the recording),
    // or written but not confirmed as saved; why where it was not saved (none where the server
    // gave no reason) or not confirmed; the attributes it wrote, where it wrote attributes.
    struct EditResult {
        KorvantePublic::EditOutcome outcome = KorvantePublic::EditOutcome::kRefused;
        Reason why;
        std::vector<std::string> written;
    };
    // The edits of the recording dialogs, each run off the window's thread (it may wait on
    // another program's lock and on the disk's syncs) and carried out once asked; `done` gets the
    // result on the window's thread while `asker` lives. Each is bound to the recording its
    // dialog read (`read`, HdfPropertyReader::FileRead): saved only into that very file.
    // A level's Save: the parameters as one edit, written over what the file holds.
    void SetFileParam(std::string path, FileIdentity read, ParameterMap parameters, QObject* asker,
                      std::function<void(const EditResult&)> done);
    // Writes the attributes marked changed as one edit, refused where the file changed since it
    // was read; `written` names them once they are in the recording.
    void SetFileAttributes(std::string path, FileIdentity read, AttributeStates states,
                           ParameterMap attributes, ParameterMap previous, QObject* asker,
                           std::function<void(const EditResult&)> done);
    // Before a recording is renamed or deleted: an edit of it cut short is settled, off the
    // window's thread; `done` hears whether it was, or why not (a clause), while `asker` lives.
    void SettleRecording(std::string path, QObject* asker,
                         std::function<void(bool settled, const Reason& why)> done);

    // For tests and screenshots.
    GuiNotifier& Notifier() { return m_notifier; }
    ServerStateBar* ToolBar() const { return m_toolBar; }
    ActivityDockWidget& ActivityPanel() { return m_activity; }
    BufferStateDockWidget& BufferStatePanel() { return m_bufferState; }
    FileBrowserDockWidget& FileBrowserPanel() { return m_fileBrowser; }
    FilePropertiesDockWidget& FilePropertiesPanel() { return m_fileProperties; }
    // What the file browser's menu knows of recordings, read off the GUI thread.
    RecordingSummaries& Summaries() { return m_summaries; }
    LogDockWidget& LogPanel() { return m_log; }
    VideoDockWidget& VideoPanel() { return m_video; }
    DevicesDockWidget& DevicesPanel() { return m_devices; }
    ExtensionDebugDockWidget& ExtensionDebugPanel() { return m_extensionDebug; }
    QMenu* LanguageMenu() const { return m_languageMenu; }
    QMenu* OptionsMenu() const { return m_optionsMenu; }
    QMenu* ViewMenu() const { return m_viewMenu; }
    const QString& CurrentLanguage() const { return m_currentLanguage; }
    QTimer& RefreshTimer() { return m_refreshTimer; }
    QErrorMessage& ErrorBox() { return m_errorBox; }

public slots:
    bool StartServer(std::string& status, std::string ip, int port, int maxClients,
                     int dataPortStart);
    void StopServer();
    void SetAutoStart(bool on);
    // False when the server cannot take the folder as its recording folder.
    bool SetHdfPath(std::string path);
    void UpdateHdfPath(std::string path);
    void SetHdfTime(bool on);
    void UpdateHdfTime(bool on);
    void SetHdfVideo(bool on);
    void UpdateHdfVideo(bool on);
    void SetVisVideo(bool on);
    void SetLogVideo(bool on);
    void SetDPVideo(bool on);
    void UpdateDPVideo(bool on);
    void UpdateLogVideo(bool on);
    void SetDPLog(bool on);
    void SetDPLogLevel(uint level);
    // False when the server refuses the name (not a plain file name).
    bool SetDPLogName(std::string name);
    void UpdateDPLog(bool enabled, std::string name, uint32_t level);
    void EnableFlashMenu(QModelIndex row);
    void GetDevices();
    void UpdateCameras();
    void CloseActivity(ActivityDockWidget::Activity kind, int64_t id);
    // A plot window of a live source, or of a recording of the file browser; a recording is
    // opened off this thread, and its window (or why not) shown once it is.
    void Visualize(ActivityDockWidget::Activity kind, QString name, int64_t id);
    // A recording of the file browser at a computation level: its stored results when type is
    // the level's own data type, else recomputed from the stored data of that type; opened as
    // Visualize opens a recording.
    void VisualizeRP(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType type);
    void VisualizeRD(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType type);
    void VisualizeDL(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType type);
    void VisualizeTT(ActivityDockWidget::Activity kind, QString name, int64_t id,
                     VisualizationData::DataType type);
    void AddCamera(std::shared_ptr<KorvantePublic::CameraHandler> camera);
    void HideOptrisCamera(uint cameraId);
    // Camera panel: cameras opened for recording with their camera records, and the Optris
    // cameras by serial number (unsigned 32 bits throughout).
    bool SelectCamera(uint32_t id, int rate, std::string datasetName, int width, int height);
    bool DeselectCamera(uint32_t id);
    void AddOptrisCam(uint32_t serial, const std::string& configurationFile, float emissivity,
                      float transmissivity, const std::string& palette, const std::string& scaling,
                      bool rawData);
    void ReColorOptrisCam(uint32_t serial, float emissivity, float transmissivity,
                          const std::string& palette, const std::string& scaling, bool rawData);
    void GetOptrisSettings(uint32_t serial, float& emissivity, float& transmissivity,
                           std::string& palette, std::string& scaling, bool& rawData);
    void RemoveOptrisCam(uint32_t serial);
    // Updater jobs: a firmware update (from the flash dialog) and the conversion of an older
    // recording (from the file browser), each on its own thread with a progress dialog; a
    // conversion is made (its source read) off this thread first.
    bool FlashDevice(std::weak_ptr<KorvantePublic::DeviceHandlerBase> device, QModelIndex row,
                     std::string name, std::string softwareFile, std::string hardwareFile);
    void UpdateHdfFile(std::string sourcePath, std::string newPath);
    void UpdateFlashProgress(std::thread::id job, std::string text, int value);
    void UpdateFlashInfo(std::thread::id job, std::string text);
    void EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                     KorvantePublic::UpdaterState state);
    void ShowBufferState(uint64_t id);
    void DisplayError(std::string text);
    bool AreFilePropertiesOpen(std::string path);
    void SetFilePropertiesOpen(std::string path);
    void SetFilePropertiesClosed(std::string path);
    // Recording actions of the file browser and its dialogs, by the recording's path.
    void ShowFileProperties(std::string path);
    void ManageFileProperties(std::string path);
    void ManageFilePropertiesRP(std::string path);
    void ManageFilePropertiesRD(std::string path);
    void ManageFilePropertiesDL(std::string path);
    void ManageFilePropertiesTT(std::string path);
    bool GetAvailableFileData(std::string path, std::vector<VisualizationData::DataType>& types);
    bool UpdateFileVersion(std::string path);
    // Whether a client, a replay or a window has the recording open: it is then neither
    // deleted, renamed nor replaced.
    bool IsRecordingInUse(std::string path);
    // Who holds the recording: the core's holders and the window's plot windows.
    RecordingUse RecordingUseOf(std::string path);
    // The file a new recording (or a conversion) of that name is written to; empty when the
    // name is refused.
    std::string RecordingFileName(std::string name);
    void UpdateView();
    void ShowDebug();
    void info();
    void configExtension();
    bool SetExtension(std::string path);
    void SetExtensionParam(int selection, int count, const double* values);
    void configVisualization();
    void configTargetsAndTracker();
    void slotLanguageChanged(QAction* action);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void createMenus();
    void placePanels();
    void createLanguageMenu();
    void loadLanguage(const QString& locale);
    void loadTranslator(QTranslator& translator, const QString& fileName);
    void retranslate();
    void readSettings();
    void readVisualizationConfig();
    // Rewrites "KorvanteVisualization.conf"; the caller holds m_optionsMutex.
    void writeVisualizationConfig();
    void initFromServer();
    void setServerStateMessages();
    void initServerStateBar();
    void initFileBrowser();
    void initCameraDock();
    void listCameras();
    // A summary the workers read: a refused recording is reported in the log.
    void recordingDescribed(QString path);
    // The verdict on a recording an action found refused, and the state of its file it is for.
    struct RecordingVerdict {
        RecordingSummaries::State state;
        RecordingSummary summary;
    };
    // Reads the verdict through the facade (the work thread asks).
    RecordingVerdict ReadVerdict(const std::string& path);
    // Why the recording at path does not open, in the user's language ("" when it opens); its
    // refusal is logged once per state of the file.
    QString WhyNotOpened(const std::string& path, const RecordingVerdict& verdict);
    // The refusal of a recording, as a client is told it, in the Server Log once per state of
    // its file; nothing for one this process writes or edits.
    void LogRefusalOnce(const std::string& path, const RecordingSummaries::State& state,
                        const RecordingSummary& summary);
    // Manage Properties of a recording that does not open says why in a message.
    void ShowWhyNotOpened(const std::string& path, const RecordingVerdict& verdict);
    // The verdict said where the work on the recording at path failed on the way (`why`).
    static RecordingVerdict WorkFailed(const std::string& path, const Reason& why);
    // Fills the File Properties tab of the recording at path from the file, read off this
    // thread: brought to the front, or in its place (and only where a tab shows it).
    void FillFileProperties(const std::string& path, bool inPlace);
    // A Manage Properties dialog is being read or open: false when one is already (a second
    // one would open inside it).
    bool BeginManaging();
    // Once the recording was read for a Manage Properties dialog: runs the dialog and then
    // refreshes a tab of the recording, or says why it was not read.
    void RunManaged(const std::string& path, bool read, const RecordingVerdict& refused,
                    const std::function<void()>& dialog);
    void manageLevelParameters(const std::string& path,
                               bool (KorvantePublic::Base::*read)(const std::string&, ParameterMap&,
                                                                  std::vector<ParameterNote>*,
                                                                  KorvantePublic::LevelRead*));
    void startJob(std::shared_ptr<UpdaterBase> updater, const std::string& name, int kind,
                  QModelIndex row, const std::string& title);
    // Opens a plot window on the source in the MDI area; `title` makes its title in the current
    // language.
    void OpenVisualization(uint32_t mode, const std::function<QString()>& title,
                           const std::string& name,
                           const std::shared_ptr<VisualizationData>& source);
    // A recording at a computation level (the VisualizeRP family).
    void VisualizeLevel(int level, ActivityDockWidget::Activity kind, const QString& name,
                        VisualizationData::DataType type);
    // A recording opened for a plot window on the work thread, or what says why not.
    struct OpenedRecording;
    // Runs `open` on the work thread (it may wait on another program's lock), then shows the
    // plot window titled by `title`, or the error.
    void ShowRecording(std::function<OpenedRecording()> open, std::function<QString()> title);
    // On the work thread: a recording whose frames cannot be shown by `reader` (none when it was
    // not made); `describe` reads the verdict on its file for the error.
    OpenedRecording NotShownBy(const std::shared_ptr<KorvantePublic::HdfReader>& reader,
                               bool describe);
    void AddToMdiArea(VisualizationWidget* window);

    GuiNotifier m_notifier;
    int m_refreshRate = 25;
    std::unique_ptr<Form> m_form;
    DockEventFilter m_dockFilter;
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;
    QString m_currentLanguage;
    QString m_languageFolder;
    QMenu* m_extensionsMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_infoMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QAction* m_configureAction = nullptr;
    QAction* m_visualizationAction = nullptr;
    QAction* m_targetsAction = nullptr;
    QAction* m_aboutAction = nullptr;
    ServerStateBar* m_toolBar = nullptr;
    ActivityDockWidget m_activity;
    BufferStateDockWidget m_bufferState;
    FileBrowserDockWidget m_fileBrowser;
    FilePropertiesDockWidget m_fileProperties;
    LogDockWidget m_log;
    VideoDockWidget m_video;
    DevicesDockWidget m_devices;
    ExtensionDebugDockWidget m_extensionDebug;
    QMdiArea* m_mdiArea = nullptr;
    ErrorMessageBox m_errorBox;
    std::shared_ptr<KorvantePublic::Base> m_core;
    // After the facade, which its workers use: destroyed (and its workers ended) first.
    RecordingSummaries m_summaries;
    // The work on recordings off the window's thread; a child of the window ("RecordingJobs").
    RecordingJobs m_recordingJobs;
    bool m_managing = false;
    std::mutex m_jobsMutex;
    std::map<std::thread::id, UpdaterJob*> m_jobs;  // guarded by m_jobsMutex
    QTimer m_refreshTimer;
    QFont m_toolBarFont;
    // Recordings shown in plot windows: canonical path -> windows.
    std::map<std::string, int> m_filesWithOpenProperties;
    QShortcut* m_debugShortcut = nullptr;
    QList<QDockWidget*> m_detachedDocks;
    std::mutex m_optionsMutex;
    std::unique_ptr<TargetOptions> m_targetOptions;  // guarded by m_optionsMutex; never null
    std::string m_targetOptionsPath;  // guarded by m_optionsMutex: the current option file
};
