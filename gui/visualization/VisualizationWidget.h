#pragma once
// The window that plots one data source: a live device buffer or computed result holder
// (mode 0) or a recording (mode 1). It owns the tool bar with the replay controls, two plot
// pages that are filled and shown in turn, one view per camera stream, the "Properties" view of
// the source and the worker (VisualizationHandler) that feeds the pages on its own thread.
//
// Threads: everything runs on the GUI thread except the update functions (UpdateData,
// UpdateRPData, UpdateLevelData, UpdateCamera, UpdateReadFailure, FollowFrame and the plot's
// slots), which the worker calls on its thread. The updates fill the back page (a tracker frame
// also empties the shown page's targets); Refresh (the main window's 40 ms timer) applies what they
// left for the axes, replots the back page and shows it. Lock order: m_cameraMutex, then
// m_plotMutex. m_cameraMutex guards the pending camera images and conversion buffers; m_plotMutex
// guards the page flag, the per-page texts, the new-data flag, the selected channel, the plot
// type's state and the pages' plottables (every replot and the pages' mouse and wheel handling hold
// it). The plot mutex is recursive because a page resize (GUI thread) takes it again while Refresh
// holds it.
#include "gui/docks/FilePropertyWidget.h"
#include "gui/visualization/PlotEventFilter.h"
#include "gui/visualization/PlotType.h"
#include "gui/visualization/TargetOptions.h"
#include "public/VisualizationData.h"

#include <QImage>
#include <QMainWindow>
#include <QTransform>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CameraWidget;
class DetectionListPlot;
class WholeField;
class TargetPlot;
class Gui;
class PlotTransformWidget;
class QComboBox;
class QCustomPlot;
class QDockWidget;
class QLabel;
class QLineEdit;
class QSplitter;
class QStyle;
class QToolBar;
class QToolButton;
class VisualizationHandler;

class VisualizationWidget : public QMainWindow {
    Q_OBJECT
public:
    static constexpr uint32_t kLive = 0;
    static constexpr uint32_t kFile = 1;
    static constexpr int kChannelColours = 16;

    VisualizationWidget(uint32_t mode, QStyle* style, const QString& title, Gui* owner,
                        QWidget* parent);
    ~VisualizationWidget() override;

    void SetTargetOptions(const TargetOptions& options);
    void SetName(const std::string& name);
    // Makes the window's title, now and again at each change of language (the title given to the
    // constructor otherwise stays as it is).
    void SetTitle(std::function<QString()> title);
    QSize sizeHint() const override;
    // Binds the window to its source; called once, right after construction.
    void Init(std::weak_ptr<VisualizationData> source);
    // GUI thread, every refresh of the main window.
    void Refresh();

    // Worker thread: one sub-frame of raw data (the frame number is its first sample), or a
    // whole frame of a computed level with the sub-frame to show; a null text keeps the
    // counter text. Frames of another size than the source's are ignored.
    void UpdateData(uint8_t* frame, int size, const char* text = nullptr);
    void UpdateRPData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                      const char* text = nullptr);
    void UpdateRDData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                      const char* text = nullptr);
    void UpdateLevelData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                         const char* text = nullptr);
    // Worker thread: a frame the replay passes on its way to the one it shows. The plot takes
    // what it keeps from frame to frame (the tracker's slots) and draws nothing.
    void FollowFrame(const uint8_t* frame, int size);
    // Whether the plot keeps anything from frame to frame (fixed once the window is set up).
    bool FollowsFrames() const { return m_plot && m_plot->FollowsFrames(); }
    // Worker thread: what the plot keeps from frame to frame, and giving it back (an empty list:
    // as before the first frame).
    PlotSlots SavePlotSlots();
    void RestorePlotSlots(const PlotSlots& ids);
    // Worker thread: one camera frame, kept as the camera's pending image until the refresh.
    void UpdateCamera(int camera, uint8_t* frame, uint size);
    // Worker thread: reading entry `entry` (counted from 1) of the recording failed; the StopRun
    // that the worker queues next shows it, until a reset or a step back.
    void UpdateReadFailure(int64_t entry);

    // For the main window, tests and screenshots.
    uint32_t GetMode() const { return m_mode; }
    const std::string& GetName() const { return m_name; }
    const TargetOptions& GetTargetOptions() const { return m_options; }
    bool IsSetUp() const { return m_setUpDone; }
    bool IsPlaying() const { return m_playing; }
    bool IsStopped() const { return m_stopped; }
    bool IsAttached() const { return m_attached; }
    bool CamerasAttached() const { return m_camerasAttached; }
    int PageCount() const;
    QCustomPlot* Page(int index) const;
    QCustomPlot* ShownPage() const;
    QComboBox& ChannelCombo() { return *m_channels; }
    QLineEdit& FrameNumberField() { return *m_frameNumber; }
    QLabel& CounterLabel() { return *m_counter; }
    // The message of a failed read (recordings only, else null); hidden while there is none.
    QLabel* ReadFailureLabel() { return m_readFailureLabel; }
    QToolButton& PlayButton() { return *m_playButton; }
    QToolButton* ResetButton() { return m_resetButton; }
    QToolButton* BackButton() { return m_backButton; }
    QToolButton* NextButton() { return m_nextButton; }
    QLineEdit* SpeedEdit() { return m_speedEdit; }
    QLineEdit* StepEdit() { return m_stepEdit; }
    int Step() const { return m_step; }
    QToolButton& DetachButton() { return *m_detachButton; }
    QToolButton& MaximizeButton() { return *m_maximizeButton; }
    QToolButton* CameraDetachButton() { return m_cameraDetachButton; }
    QDockWidget* CameraDock() { return m_cameraDock; }
    const std::vector<CameraWidget*>& CameraViews() const { return m_cameraViews; }
    FilePropertyWidget& PropertyView() { return *m_propertyView; }
    QDockWidget& PropertiesDock() { return *m_propertiesDock; }
    PlotEventFilter& EventFilter() { return m_eventFilter; }
    std::weak_ptr<VisualizationHandler> Worker() const { return m_worker; }
    PlotTransformWidget& PlotStack() { return *m_plotStack; }
    // The detection-list or tracker plot of the window, else null.
    TargetPlot* GetTargetPlot() const { return m_targetPlot; }
    bool MapValid() const { return m_mapValid; }
    const QTransform& MapTransform() const { return m_mapTransform; }
    bool MapTransformValid() const { return m_mapTransformValid; }
    bool IsCollecting() const { return m_collecting; }
    bool IsAdjusting() const { return m_adjusting; }
    QToolButton& CollectButton() { return *m_collectButton; }
    QToolButton& DiscardButton() { return *m_discardButton; }
    QToolButton& ApplyButton() { return *m_applyButton; }
    QLabel& CollectedLabel() { return *m_collectedLabel; }
    // Whether a tool-bar widget is shown (they hide through their actions).
    bool ToolShown(QWidget* widget) const;
    // Runs fn under the plot mutex (the plot types' state); tests and screenshots.
    template <typename Fn>
    auto WithPlotLock(Fn fn) {
        std::lock_guard<std::recursive_mutex> lock(m_plotMutex);
        return fn();
    }

public slots:
    void StopRun();
    void playBtnPressed();
    void changeChn(int index);
    void reset();
    void back();
    void next();
    // The speed and step typed: taken where the text reads as a number of the field's range.
    void updateSpeed(QString text);
    void updateStep(QString text);
    void detach();
    void detachCam();
    void maximize();
    void collectFrames();
    void discardTransform();
    void applyTransform();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A tool bar's place: its bar, and whether it starts a row.
    struct ToolBarPlace {
        QToolBar* bar;
        bool newRow;
        bool operator==(const ToolBarPlace& other) const {
            return bar == other.bar && newRow == other.newRow;
        }
    };
    struct PendingImage {
        bool pending = false;
        QImage image;
    };

    void BuildToolBar(QStyle* style);
    // A bar of the tool-bar area, in the order of one row.
    QToolBar* AddBar();
    void CreatePlotPages();
    void SetupRangeProfilePlot(double& xmin, double& xmax, double& ymin, double& ymax);
    // Detection-list and tracker windows: the tool bar counts entries, a map offers adjustment.
    void SetupTargetControls();
    void ShowTool(QWidget* widget, bool visible);
    // The tool bars there are, in their order in one row.
    std::vector<QToolBar*> ToolBars() const;
    // Puts the bars on as many rows as the window's width needs and keeps the window as wide as
    // its widest bar.
    void WrapToolBars();
    // The groups of controls with at least one control shown, in their order.
    std::vector<QToolBar*> ShownGroups() const;
    // Widens the frame that holds the window in the main window's middle area to the window's
    // minimum width.
    void FitHolder();
    // The steps that discarding and applying share, up to emptying the collected label.
    void EndAdjustment();
    void SetTargetCurvesVisible(bool visible);
    // Checks the frame and camera formats in 64 bits; the reason when they do not fit.
    std::string CheckCameras(VisualizationData& source) const;
    void SetupCameras(VisualizationData& source);
    // Shows the camera images handed over since the last refresh; the caller holds
    // m_cameraMutex.
    void ShowCameraImages();
    void FillProperties(VisualizationProperties& properties);
    void LogError(const std::string& text);
    void UpdatePage(const uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                    const char* text);
    void play();
    void pause();
    // The play button, the replay buttons and the plot filter as playing or paused shows them.
    void ShowPlaying(bool playing);
    // After a reset or a step back: play and step forward are possible again.
    void PlayableAgain();
    // The message that reading entry `entry` (counted from 1) failed; 0 hides it.
    void ShowReadFailure(int64_t entry);
    void Retranslate();
    QString PlayToolTip() const;
    // The title of the floating camera views' dock.
    QString CameraDockTitle() const;
    std::shared_ptr<VisualizationHandler> LockWorker() const;

    // Identity.
    uint32_t m_mode;
    Gui* m_owner;
    QStyle* m_style;
    std::string m_name;
    std::function<QString()> m_title;  // empty: the title stays as it was given
    bool m_attached = true;
    bool m_setUpDone = false;

    // Options.
    TargetOptions m_options;
    QTransform m_mapTransform;
    bool m_mapTransformValid = false;
    bool m_mapValid = false;
    TargetPlot* m_targetPlot = nullptr;            // m_plot, when it draws targets
    DetectionListPlot* m_detectionPlot = nullptr;  // m_plot, when it draws detection lists
    bool m_entryUnits = false;                     // speed and step count entries

    // Map adjustment (GUI thread). While the overlay is shown the target updates are skipped:
    // m_overlayPause, guarded by m_overlayMutex, taken before the camera and plot mutexes.
    bool m_collecting = false;
    bool m_adjusting = false;
    std::mutex m_overlayMutex;
    bool m_overlayPause = false;

    // Source format.
    SourceFormat m_format;
    uint64_t m_expectedSize = 0;

    // Worker.
    std::weak_ptr<VisualizationHandler> m_worker;
    std::thread m_thread;

    // Plot pages.
    PlotTransformWidget* m_plotStack = nullptr;
    std::vector<QCustomPlot*> m_pages;
    std::unique_ptr<PlotType> m_plot;
    std::recursive_mutex m_plotMutex;
    bool m_pageFlag = false;    // guarded by m_plotMutex: true while updates fill page 1
    bool m_newData = false;     // guarded by m_plotMutex
    QString m_frameText[2];     // guarded by m_plotMutex
    QString m_counterText[2];   // guarded by m_plotMutex
    int m_selectedChannel = 0;  // guarded by m_plotMutex
    QList<QColor> m_colours;
    PlotEventFilter m_eventFilter;

    // Cameras.
    std::mutex m_cameraMutex;
    std::vector<VisualizationData::CameraInfo> m_cameraInfos;
    std::vector<CameraWidget*> m_cameraViews;
    std::vector<PendingImage> m_pendingImages;              // guarded by m_cameraMutex
    std::vector<std::vector<uint8_t>> m_conversionBuffers;  // guarded by m_cameraMutex
    bool m_camerasAttached = true;
    QDockWidget* m_cameraDock = nullptr;
    QWidget* m_cameraContainer = nullptr;
    QSplitter* m_cameraSplitter = nullptr;
    QWidget* m_cameraButtons = nullptr;
    QToolButton* m_cameraDetachButton = nullptr;

    // Replay controls.
    bool m_playing = false;
    bool m_stopped = false;
    // The entry whose read failed, set by the worker before it queues StopRun, which takes it
    // (0: none); atomic, as the two threads meet at no lock there.
    std::atomic<int64_t> m_failedEntry{0};
    int64_t m_readFailure = 0;  // the entry the shown message names, 0 while it is hidden
    int m_step = 1;
    int m_speed = 1;
    // The speed and step fields read what is typed as the window's language writes numbers, in
    // the ranges the replay takes; null without replay controls.
    std::unique_ptr<WholeField> m_speedField;
    std::unique_ptr<WholeField> m_stepField;

    // Widgets.
    QDockWidget* m_propertiesDock = nullptr;
    FilePropertyWidget* m_propertyView = nullptr;
    std::vector<QToolBar*> m_bars;    // the groups of controls in their order on one row
    QToolBar* m_windowBar = nullptr;  // detach and maximise, at the right end of the first row
    // The bars in their order, as WrapToolBars left them.
    std::vector<ToolBarPlace> m_toolBarPlaces;
    QComboBox* m_channels = nullptr;
    QLabel* m_frameCounterLabel = nullptr;
    QLineEdit* m_frameNumber = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_resetButton = nullptr;
    QToolButton* m_backButton = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLineEdit* m_speedEdit = nullptr;
    QLabel* m_speedUnit = nullptr;
    QLabel* m_stepLabel = nullptr;
    QLineEdit* m_stepEdit = nullptr;
    QLabel* m_stepUnit = nullptr;
    QLabel* m_readFailureLabel = nullptr;
    QToolButton* m_collectButton = nullptr;
    QToolButton* m_discardButton = nullptr;
    QToolButton* m_applyButton = nullptr;
    QLabel* m_collectedLabel = nullptr;
    QToolButton* m_detachButton = nullptr;
    QToolButton* m_maximizeButton = nullptr;
    QSplitter* m_central = nullptr;
};
