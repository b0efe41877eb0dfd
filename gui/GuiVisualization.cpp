// The main window's plot windows: opening one for a live source or a recording, moving it out of
// the MDI area into a floating dock and back, and the current target options they copy.
#include "gui/Gui.h"

#include "computation/DetectionListData.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"
#include "gui/ServerStateBar.h"
#include "gui/WindowReasonText.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/VisualizationWidget.h"
#include "public/DataGetter.h"
#include "public/DeviceHandlerBase.h"
#include "public/HdfReader.h"
#include "public/ServerReasonText.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

// What the error box says of a plot window that does not open, in the window's language.
const char* const kFailed = QT_TRANSLATE_NOOP("Gui", "Visualization failed.");
const char* const kFileNotValid = QT_TRANSLATE_NOOP("Gui", "Visualization failed: File not valid.");
// "%1" why, in the window's words or as the reader gives it.
const char* const kFailedBecause = QT_TRANSLATE_NOOP("Gui", "Visualization failed: %1");
const char* const kNoStoredRangeProfiles =
    QT_TRANSLATE_NOOP("Gui", "Visualization failed: Extension Parameters not found.");
const char* const kDefaultTargetOptions = "TargetOptions.conf";
const char* const kTransformNotFinite =
    "Map transform not stored: it holds a value that is no number.";
const char* const kTransformOtherMap =
    "Map transform not stored: the current target options show another map.";
const std::string kTransformNotWritten = "Map transform not written to ";

using Activity = ActivityDockWidget::Activity;

// The recording's name as the core opens it: the file name without its ".h5".
std::string RecordingName(const QString& name) {
    std::string text = name.toStdString();
    if (text.size() >= 3) {
        text.resize(text.size() - 3);
    }
    return text;
}

// One of the error box's texts in the window's language, `words` in its "%1". GUI thread.
std::string ErrorBoxText(const char* text, const QString& words = QString()) {
    const QString said = QCoreApplication::translate("Gui", text);
    return (words.isEmpty() ? said : said.arg(words)).toStdString();
}

// What the error box says of a recording whose frames cannot be shown: why it is refused (as the
// file's properties say it, `refused`, else as its reader's open said it, `why`, in the window's
// words), else that it is not valid. GUI thread.
std::string NotShown(const QString& refused, const std::string& file, const Reason& why) {
    if (!refused.isEmpty()) {
        return ErrorBoxText(kFailedBecause, refused);
    }
    if (why.Empty()) {
        return ErrorBoxText(kFileNotValid);
    }
    return ErrorBoxText(kFailedBecause,
                        WindowReasonText::Words(ServerReasonText::NotOpened(file, why)));
}

// Opens the camera streams a recording's plot window shows with its frames.
void OpenCameras(KorvantePublic::HdfReader& reader) {
    for (int i = 0; i < reader.GetCameraCount(); ++i) {
        reader.OpenCamera(i);
    }
}

// One computation level of the file browser's visualise actions.
struct Level {
    VisualizationData::DataType ownType;
    const char* dataset;
    const char* title;
};

const Level kLevels[] = {
    {VisualizationData::kRangeProfile, "RangeProfile", "Range Profile"},
    {VisualizationData::kRangeDoppler, "RangeDoppler", "Range Doppler"},
    {VisualizationData::kDetectionList, "DetectionList", "Detection List"},
    {VisualizationData::kTargetTracker, "TargetTracker", "Target Tracker"},
};

// The data object of a live kind from a device or a client's data getter.
std::shared_ptr<VisualizationData> LevelData(KorvantePublic::DataGetter& getter, int level) {
    switch (level) {
        case VisualizationData::kRawData:
            return getter.GetRawData();
        case VisualizationData::kRangeProfile:
            return getter.GetRangeProfileData();
        case VisualizationData::kRangeDoppler:
            return getter.GetRangeDopplerData();
        case VisualizationData::kDetectionList:
            return getter.GetDetectionListData();
        case VisualizationData::kTargetTracker:
            return getter.GetTargetTrackerData();
        default:
            return nullptr;
    }
}

}  // namespace

// The reader of a recording made for a plot window: handed to the window's thread with the
// recording opened, or dropped (and the recording closed) on the work thread when refused.
struct Gui::OpenedRecording {
    std::shared_ptr<KorvantePublic::HdfReader> reader;  // null when refused
    // What the error box says when refused, unless `notShown` or `level`: one of its texts,
    // and the reader's words for its "%1".
    const char* failure = kFailed;
    std::string words;
    Reason level;  // why the level cannot be delivered, as its reader says
    bool notShown = false;  // the error box says NotShown of the file, its verdict and refusal
    std::string file;
    RecordingVerdict verdict;
    Reason why;
    Reason failed;  // why the opening failed on the way, where it did
};

TargetOptions Gui::CurrentTargetOptions() {
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    return *m_targetOptions;
}

QList<VisualizationWidget*> Gui::VisualizationWindows() const {
    QList<VisualizationWidget*> windows;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (auto* window = qobject_cast<VisualizationWidget*>(sub->widget())) {
            windows.append(window);
        }
    }
    for (QDockWidget* dock : m_detachedDocks) {
        if (auto* window = qobject_cast<VisualizationWidget*>(dock->widget())) {
            windows.append(window);
        }
    }
    return windows;
}

void Gui::AddToMdiArea(VisualizationWidget* window) {
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Restored, it shows its controls in one row where the middle area has the room, and never
    // more than the area.
    if (m_mdiArea->isVisible()) {
        sub->resize(sub->sizeHint()
                        .boundedTo(m_mdiArea->viewport()->size())
                        .expandedTo(sub->minimumSizeHint()));
    }
    sub->setWindowState(Qt::WindowMaximized);
    sub->show();
    m_toolBar->ShowCloseAll();
}

void Gui::OpenVisualization(uint32_t mode, const std::function<QString()>& title,
                            const std::string& name,
                            const std::shared_ptr<VisualizationData>& source) {
    auto* window = new VisualizationWidget(mode, style(), title(), this, this);
    window->SetTitle(title);
    window->SetTargetOptions(CurrentTargetOptions());
    window->SetName(name);
    window->Init(source);
    AddToMdiArea(window);
}

void Gui::Visualize(ActivityDockWidget::Activity kind, QString name, int64_t id) {
    if (kind < Activity::ActivityReplay || kind > Activity::ActivityReplayTargetTracker ||
        kind == Activity::ActivityReplayExtension) {
        return;
    }
    const auto key = static_cast<uint64_t>(id);
    if (kind == Activity::ActivityFile) {
        ShowRecording(
            [this, recording = RecordingName(name)] {
                std::shared_ptr<KorvantePublic::HdfReader> reader =
                    m_core->CreateHdfReader(0, recording, 0);
                if (!reader || !reader->OpenChannels(true)) {
                    return NotShownBy(reader, true);
                }
                OpenCameras(*reader);
                OpenedRecording opened;
                opened.reader = std::move(reader);
                return opened;
            },
            [name] { return tr("Visualize %1").arg(name); });
        return;
    }
    std::shared_ptr<VisualizationData> source;
    bool found = false;
    if (kind == Activity::ActivityRecording || kind == Activity::ActivityDataPort) {
        if (auto device = m_notifier.GetDevice(key)) {
            found = true;
            source = device->GetBufferData();
        }
    } else if (kind >= Activity::ActivityRangeProfile && kind <= Activity::ActivityTargetTracker) {
        const int level = kind - Activity::ActivityRangeProfile + VisualizationData::kRangeProfile;
        if (auto device = m_notifier.GetDevice(key)) {
            found = true;
            source = LevelData(*device, level);
        } else if (auto client = m_notifier.GetClient(key)) {
            found = true;
            source = LevelData(*client, level);
        }
    } else if (auto client = m_notifier.GetClient(key)) {
        found = true;
        source = kind == Activity::ActivityReplay
                     ? client->GetHdfReader()
                     : LevelData(*client, kind - Activity::ActivityReplayRawData);
    }
    if (!found) {
        DisplayError(ErrorBoxText(kFailed));
        return;
    }
    OpenVisualization(
        VisualizationWidget::kLive, [name] { return name; }, std::string(), source);
}

void Gui::VisualizeLevel(int level, ActivityDockWidget::Activity kind, const QString& name,
                         VisualizationData::DataType type) {
    if (kind != Activity::ActivityFile) {
        return;
    }
    const Level& row = kLevels[level - 1];
    const std::string recording = RecordingName(name);
    bool stored = type == row.ownType;
    bool computed = !stored;
    // Range profiles compute from raw data only, range-Doppler maps from raw data or stored
    // range profiles.
    if ((level == VisualizationData::kRangeProfile && type != VisualizationData::kRawData) ||
        (level == VisualizationData::kRangeDoppler && type > VisualizationData::kRangeProfile)) {
        computed = false;
    }
    if (!stored && !computed) {
        DisplayError(ErrorBoxText(kFailed));
        return;
    }
    ShowRecording(
        [this, level, recording, computed, type, dataset = row.dataset] {
            OpenedRecording opened;
            std::shared_ptr<KorvantePublic::HdfReader> reader;
            if (computed) {
                reader = m_core->CreateHdfReader(
                    level, recording, level == VisualizationData::kRangeProfile ? 0u : type);
                if (!reader || !reader->IsValid()) {
                    opened.level = reader ? reader->GetConfigError() : Reason{};
                    return opened;
                }
            } else {
                reader = m_core->CreateHdfReader(0, recording, 0);
                if (!reader || !reader->OpenChannels(false)) {
                    return NotShownBy(reader, true);
                }
                uint32_t samples = 0;
                if (!reader->OpenExtension(dataset, 0, samples)) {
                    if (level == VisualizationData::kRangeProfile) {
                        opened.failure = kNoStoredRangeProfiles;
                        return opened;
                    }
                    return NotShownBy(reader, false);
                }
            }
            OpenCameras(*reader);
            opened.reader = std::move(reader);
            return opened;
        },
        [word = QString::fromLatin1(row.title), name] {
            return tr("Visualize %1 of %2").arg(word, name);
        });
}

Gui::OpenedRecording Gui::NotShownBy(const std::shared_ptr<KorvantePublic::HdfReader>& reader,
                                     bool describe) {
    OpenedRecording opened;
    opened.notShown = true;
    if (!reader) {
        return opened;
    }
    opened.file = reader->GetFileName();
    if (describe) {
        opened.verdict = ReadVerdict(opened.file);
    }
    opened.why = reader->GetRefusal();
    return opened;
}

void Gui::ShowRecording(std::function<OpenedRecording()> open, std::function<QString()> title) {
    m_recordingJobs.Run<OpenedRecording>(
        RecordingJobs::Kind::kRead, this, std::move(open),
        [this, title = std::move(title)](OpenedRecording& opened) {
            if (!opened.failed.Empty()) {
                DisplayError(ErrorBoxText(kFailedBecause, WindowReasonText::Words(opened.failed)));
                return;
            }
            if (!opened.reader) {
                // The level's reason in the window's language.
                DisplayError(
                    opened.notShown ? NotShown(WhyNotOpened(opened.file, opened.verdict),
                                               opened.file, opened.why)
                    : !opened.level.Empty()
                        ? ErrorBoxText(kFailedBecause, WindowReasonText::Words(opened.level))
                        : ErrorBoxText(opened.failure, QString::fromStdString(opened.words)));
                return;
            }
            const std::string file = opened.reader->GetFileName();
            SetFilePropertiesOpen(file);
            OpenVisualization(VisualizationWidget::kFile, title, file, opened.reader);
        },
        [](const Reason& why) {
            OpenedRecording opened;
            opened.failed = why;
            return opened;
        });
}

void Gui::VisualizeRP(ActivityDockWidget::Activity kind, QString name, int64_t /*id*/,
                      VisualizationData::DataType type) {
    VisualizeLevel(VisualizationData::kRangeProfile, kind, name, type);
}

void Gui::VisualizeRD(ActivityDockWidget::Activity kind, QString name, int64_t /*id*/,
                      VisualizationData::DataType type) {
    VisualizeLevel(VisualizationData::kRangeDoppler, kind, name, type);
}

void Gui::VisualizeDL(ActivityDockWidget::Activity kind, QString name, int64_t /*id*/,
                      VisualizationData::DataType type) {
    VisualizeLevel(VisualizationData::kDetectionList, kind, name, type);
}

void Gui::VisualizeTT(ActivityDockWidget::Activity kind, QString name, int64_t /*id*/,
                      VisualizationData::DataType type) {
    VisualizeLevel(VisualizationData::kTargetTracker, kind, name, type);
}

void Gui::detachVisualization(VisualizationWidget* window) {
    QMdiSubWindow* holder = nullptr;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (sub->widget() == window) {
            holder = sub;
        }
    }
    if (holder == nullptr) {
        return;
    }
    auto* dock = new QDockWidget(window->windowTitle(), this);
    dock->setWindowFlags(dock->windowFlags() | Qt::WindowMaximizeButtonHint);
    dock->setAttribute(Qt::WA_DeleteOnClose);
    // The title follows the window's (a language change makes it anew).
    connect(window, &QWidget::windowTitleChanged, dock, &QWidget::setWindowTitle);
    // Over the middle area the window leaves, not at the screen's corner over the menu bar.
    AddFloatingDock(dock, QRect(m_mdiArea->mapToGlobal(QPoint(0, 0)), m_mdiArea->size()));
    // Out of the sub-window first (it is deleted when it closes), then into the dock.
    holder->setWidget(nullptr);
    dock->setWidget(window);
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    dock->installEventFilter(&m_dockFilter);
    // A dock the user closes is deleted with its window and leaves the list.
    connect(dock, &QObject::destroyed, this, [this, dock] { m_detachedDocks.removeAll(dock); });
    window->show();
    m_detachedDocks.append(dock);
    holder->close();
}

void Gui::AddFloatingDock(QDockWidget* dock, const QRect& over) {
    // Docked into the left column its least size pushed the main window past the screen. A dock
    // put into no dock area is never docked: not by a double click on the title Qt draws, not by
    // a float button (it has none), not when dragged (it stays where it is dropped). Nor is it
    // part of the stored layout.
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);
    dock->setMinimumSize(640, 480);
    dock->setFloating(true);
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (screen == nullptr) {
        screen = this->screen();
    }
    // The frame a platform puts around it is on the screen too (where Qt draws the title, as on
    // X, there is none).
    QMargins frame;
    if (dock->winId() != 0 && dock->windowHandle() != nullptr) {
        frame = dock->windowHandle()->frameMargins();
    }
    const QRect place = FloatingDockGeometry(
        over, dock->minimumSize().grownBy(frame),
        screen != nullptr ? screen->availableGeometry() : QRect(over.topLeft(), over.size()));
    dock->resize(place.size().shrunkBy(frame));
    // The position of the frame.
    dock->move(place.topLeft());
    dock->show();
}

QRect Gui::FloatingDockGeometry(const QRect& over, const QSize& least, const QRect& available) {
    // The free area from the corner on: a place that runs off the screen is cut to it, so that
    // the dock keeps its corner rather than covering what lies above or left of the place.
    const QSize room(available.right() + 1 - std::max(over.left(), available.left()),
                     available.bottom() + 1 - std::max(over.top(), available.top()));
    const QSize size =
        over.size().boundedTo(room).expandedTo(least).boundedTo(available.size()).expandedTo(least);
    const int x =
        std::max(available.left(), std::min(over.left(), available.right() + 1 - size.width()));
    const int y =
        std::max(available.top(), std::min(over.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void Gui::attachVisualization(VisualizationWidget* window) {
    QDockWidget* holder = nullptr;
    for (QDockWidget* dock : m_detachedDocks) {
        if (dock->widget() == window) {
            holder = dock;
        }
    }
    if (holder == nullptr) {
        return;
    }
    holder->removeEventFilter(&m_dockFilter);
    m_detachedDocks.removeAll(holder);
    // Taken out of its dock the window is hidden; a hidden window draws nothing.
    holder->setWidget(nullptr);
    AddToMdiArea(window);
    window->show();
    removeDockWidget(holder);
    delete holder;
}

void Gui::SetTransform(const QTransform& transform, const std::string& map) {
    const float values[9] = {
        static_cast<float>(transform.m11()), static_cast<float>(transform.m12()),
        static_cast<float>(transform.m13()), static_cast<float>(transform.m21()),
        static_cast<float>(transform.m22()), static_cast<float>(transform.m23()),
        static_cast<float>(transform.dx()),  static_cast<float>(transform.dy()),
        static_cast<float>(transform.m33())};
    // A value the file cannot hold would move every later target to nowhere.
    for (float v : values) {
        if (!std::isfinite(v)) {
            m_notifier.AddLogError(kTransformNotFinite);
            return;
        }
    }
    std::lock_guard<std::mutex> lock(m_optionsMutex);
    TargetOptions& o = *m_targetOptions;
    if (o.Map != map) {
        m_notifier.AddLogError(kTransformOtherMap);
        return;
    }
    // Without a current file the transform would be lost at the next start.
    if (m_targetOptionsPath.empty()) {
        m_targetOptionsPath = kDefaultTargetOptions;
        writeVisualizationConfig();
    }
    o.ValidTransform = true;
    float* fields[9] = {&o.Transform11, &o.Transform12, &o.Transform13,
                        &o.Transform21, &o.Transform22, &o.Transform23,
                        &o.Transform31, &o.Transform32, &o.Transform33};
    for (int i = 0; i < 9; ++i) {
        *fields[i] = values[i];
    }
    o.Path = m_targetOptionsPath;
    if (!WriteTargetOptions(m_targetOptionsPath, o)) {
        m_notifier.AddLogError(kTransformNotWritten + m_targetOptionsPath + ".");
    }
}
