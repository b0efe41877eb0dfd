// The plot window: construction, binding to its source, the refresh, the update functions the
// worker calls, camera images, moving the window and its cameras out of the main window and back,
// and destruction. The tool bar and its controls are in VisualizationControls.cpp.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/Gui.h"
#include "gui/visualization/CameraWidget.h"
#include "gui/visualization/ChannelGraphPlot.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotPage.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/RangeDopplerPlot.h"
#include "gui/visualization/TargetTrackerPlot.h"
#include "gui/visualization/VisualizationHandler.h"
#include "platform/ThreadName.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Further values of a source's format the window asks for (a tracker's slot counts and areas).
constexpr int kFormatValues = 60;
const char* const kThreadName = "Visualization";
const char* const kFileInfoTitle = QT_TRANSLATE_NOOP("FilePropertyWidget", "File-Info:");
const char* const kBufferInfoTitle = QT_TRANSLATE_NOOP("FilePropertyWidget", "Buffer-Info:");
// OpenCV's depth code of 16-bit unsigned samples.
constexpr uint32_t kImageType16U = 2;

const QRgb kChannelPalette[VisualizationWidget::kChannelColours] = {
    qRgb(0, 95, 162),  qRgb(253, 188, 0), qRgb(253, 68, 0),   qRgb(0, 59, 100),
    qRgb(156, 116, 0), qRgb(156, 42, 0),  qRgb(11, 152, 251), qRgb(0, 5, 176),
    qRgb(0, 174, 95),  qRgb(0, 3, 109),   qRgb(0, 108, 59),   qRgb(25, 31, 252),
    qRgb(0, 252, 137), qRgb(0, 20, 34),   qRgb(48, 169, 25),  qRgb(253, 143, 0)};

// Bytes of one camera image as the window reads it: 16-bit gray, else one byte per channel.
uint64_t ImageBytes(const VisualizationData::CameraInfo& info) {
    const uint64_t perSample = info.channels == 1 && info.type == kImageType16U ? 2 : 1;
    return uint64_t{info.rows} * info.cols * info.channels * perSample;
}

}  // namespace

VisualizationWidget::VisualizationWidget(uint32_t mode, QStyle* style, const QString& title,
                                         Gui* owner, QWidget* parent)
    : QMainWindow(parent), m_mode(mode), m_owner(owner), m_style(style) {
    setWindowIcon(QIcon());
    m_propertiesDock = new QDockWidget(tr("Properties"), this);
    m_propertiesDock->setObjectName("PropertiesDock");
    m_propertyView = new FilePropertyWidget(
        std::string(), mode == kFile ? kFileInfoTitle : kBufferInfoTitle, m_propertiesDock);
    m_propertiesDock->setWidget(m_propertyView);
    addDockWidget(Qt::LeftDockWidgetArea, m_propertiesDock);
    m_propertiesDock->close();

    BuildToolBar(style);

    m_central = new QSplitter(Qt::Vertical, this);
    m_central->setContentsMargins(0, 0, 0, 0);
    m_plotStack = new PlotTransformWidget(m_central);
    m_plotStack->setMinimumHeight(200);
    m_plotStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_central->addWidget(m_plotStack);
    m_central->setStretchFactor(0, 1);
    setCentralWidget(m_central);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    for (QRgb colour : kChannelPalette) {
        m_colours.append(QColor(colour));
    }
    connect(m_channels, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VisualizationWidget::changeChn);
    connect(m_playButton, &QToolButton::released, this, &VisualizationWidget::playBtnPressed);
    connect(m_detachButton, &QToolButton::released, this, &VisualizationWidget::detach);
    connect(m_maximizeButton, &QToolButton::released, this, &VisualizationWidget::maximize);
    if (m_mode == kFile) {
        connect(m_resetButton, &QToolButton::released, this, &VisualizationWidget::reset);
        connect(m_backButton, &QToolButton::released, this, &VisualizationWidget::back);
        connect(m_nextButton, &QToolButton::released, this, &VisualizationWidget::next);
        connect(m_speedEdit, &QLineEdit::textChanged, this, &VisualizationWidget::updateSpeed);
        connect(m_stepEdit, &QLineEdit::textChanged, this, &VisualizationWidget::updateStep);
    }
    connect(m_collectButton, &QToolButton::released, this, &VisualizationWidget::collectFrames);
    connect(m_discardButton, &QToolButton::released, this, &VisualizationWidget::discardTransform);
    connect(m_applyButton, &QToolButton::released, this, &VisualizationWidget::applyTransform);
}

VisualizationWidget::~VisualizationWidget() {
    // The worker goes first: nothing it fills may go before it has stopped.
    if (std::shared_ptr<VisualizationHandler> worker = m_worker.lock()) {
        worker->DetachWindow();
        worker->Stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Detached camera views live in a dock of the main window, which goes with them.
    if (!m_camerasAttached && m_cameraDock != nullptr) {
        m_cameraDock->close();
        if (m_owner != nullptr) {
            m_owner->removeDockWidget(m_cameraDock);
        }
        delete m_cameraDock;
        m_cameraDock = nullptr;
    }
    if (!m_name.empty() && m_owner != nullptr) {
        m_owner->SetFilePropertiesClosed(m_name);
    }
    // The pages (and attached camera views) go while the plot mutex their replots take lives.
    delete m_central;
    m_central = nullptr;
    m_pages.clear();
    m_cameraViews.clear();
    for (QToolBar* bar : ToolBars()) {
        bar->clear();
    }
}

void VisualizationWidget::SetTargetOptions(const TargetOptions& options) {
    m_options = options;
    if (options.ValidTransform) {
        m_mapTransform.setMatrix(options.Transform11, options.Transform12, options.Transform13,
                                 options.Transform21, options.Transform22, options.Transform23,
                                 options.Transform31, options.Transform32, options.Transform33);
        m_mapTransformValid = true;
    }
}

void VisualizationWidget::SetName(const std::string& name) {
    m_name = name;
}

void VisualizationWidget::SetTitle(std::function<QString()> title) {
    m_title = std::move(title);
    if (m_title) {
        setWindowTitle(m_title());
    }
}

QString VisualizationWidget::CameraDockTitle() const {
    return tr("Camera View of ") + windowTitle();
}

void VisualizationWidget::LogError(const std::string& text) {
    if (m_owner != nullptr) {
        m_owner->Notifier().AddLogError(text);
    } else {
        std::printf("Visualization ERROR: %s\n", text.c_str());
        std::fflush(stdout);
    }
}

std::string VisualizationWidget::CheckCameras(VisualizationData& source) const {
    const int count = source.GetCameraCount();
    for (int i = 0; i < count; ++i) {
        const VisualizationData::CameraInfo info = source.GetCameraInfo(i);
        if (ImageBytes(info) > info.size) {
            return "camera stream " + std::to_string(i) + " does not fit its frames (" +
                   std::to_string(info.cols) + " x " + std::to_string(info.rows) + " x " +
                   std::to_string(info.channels) + ", " + std::to_string(info.size) + " bytes)";
        }
    }
    return {};
}

void VisualizationWidget::Init(std::weak_ptr<VisualizationData> weakSource) {
    std::shared_ptr<VisualizationData> source = weakSource.lock();
    if (!source) {
        return;
    }
    SourceFormat& f = m_format;
    double extra[kFormatValues];
    const int values =
        source->GetFormat(f.n, f.nrChn, f.mult, f.entries, f.frameBytes, kFormatValues, extra);
    f.extra.assign(extra, extra + std::clamp(values, 0, kFormatValues));
    if (f.entries == static_cast<uint32_t>(-2)) {
        return;
    }
    f.type = source->GetType();
    f.rowsSortedByChannel = source->RowsSortedByChannel();
    // Held until the view is filled: a replay that ends meanwhile takes its set with it.
    const std::shared_ptr<VisualizationProperties> properties = source->ShareProperties();
    if (!properties) {
        return;
    }
    source->GetXRange(f.xMin, f.xMax, f.xCount);
    source->GetYRange(f.yMin, f.yMax, f.yCount);
    switch (f.type) {
        case VisualizationData::kRawData:
            m_plot = std::make_unique<ChannelGraphPlot>(ChannelGraphPlot::Kind::kRaw, f);
            break;
        case VisualizationData::kRangeProfile:
            m_plot = std::make_unique<ChannelGraphPlot>(ChannelGraphPlot::Kind::kRangeProfile, f);
            break;
        case VisualizationData::kRangeDoppler:
            m_plot = std::make_unique<RangeDopplerPlot>(f);
            break;
        case VisualizationData::kDetectionList: {
            auto plot = std::make_unique<DetectionListPlot>(m_options, f);
            m_targetPlot = m_detectionPlot = plot.get();
            m_plot = std::move(plot);
            break;
        }
        case VisualizationData::kTargetTracker: {
            auto plot = std::make_unique<TargetTrackerPlot>(m_options, f);
            m_targetPlot = plot.get();
            m_plot = std::move(plot);
            break;
        }
        default:
            break;
    }
    // Everything the plots and the worker index by comes from the source: refused unless it
    // fits the frames, before anything is built.
    std::string refusal;
    if (f.mult == 0 || f.frameBytes == 0) {
        refusal = "no frame to read (Mult " + std::to_string(f.mult) + ", " +
                  std::to_string(f.frameBytes) + " bytes)";
    } else if (m_plot) {
        refusal = m_plot->CheckFormat(f);
    }
    if (refusal.empty()) {
        refusal = CheckCameras(*source);
    }
    if (!refusal.empty()) {
        m_plot.reset();
        m_targetPlot = nullptr;
        m_detectionPlot = nullptr;
        LogError("Visualization failed: " + refusal + ".");
        return;
    }
    m_expectedSize = m_plot ? m_plot->UpdateBytes(f) : f.frameBytes;
    if (m_plot) {
        CreatePlotPages();
        SetupRangeProfilePlot(f.xMin, f.xMax, f.yMin, f.yMax);
        SetupTargetControls();
    }
    // The rows and the minimum width for the controls as the source set them (the channel list),
    // before the window is first given its size.
    WrapToolBars();
    // The camera views and their images exist before the worker can hand over a frame.
    SetupCameras(*source);

    const int refreshRate = m_owner != nullptr ? m_owner->RefreshRate() : 25;
    auto worker = std::make_shared<VisualizationHandler>(m_mode, source, this, refreshRate);
    worker->SetSelf(worker);
    worker->RegisterNotifier(worker);
    m_worker = worker;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_thread = std::thread(ThreadEntry, std::shared_ptr<ThreadBase>(worker));
    ThreadName::Set(m_thread, kThreadName);
    worker.reset();

    FillProperties(*properties);
    m_setUpDone = true;
    if (m_mode == kLive) {
        playBtnPressed();
    }
}

void VisualizationWidget::FillProperties(VisualizationProperties& properties) {
    // The view is filled from a copy: filling takes the channel entries out of the list it is
    // given, and the source's lists are shared with its producer and other windows.
    properties.Lock();
    FilePropertyWidget::Properties general = properties.general;
    FilePropertyWidget::Properties parameters = properties.attributes;
    FilePropertyWidget::Datasets datasets = properties.channelDatasets;
    FilePropertyWidget::CameraStreams streams = properties.cameraStreams;
    FilePropertyWidget::Extensions extensions = properties.computedData;
    const uint32_t mult = properties.GetMult();
    properties.Unlock();
    const auto text = [&general](const char* key) {
        auto it = general.find(key);
        return it != general.end() && it->second.type == ConfigData::kTypeText ? it->second.data
                                                                               : std::string();
    };
    const std::string name = text("Name");
    const std::string path = text("Path");
    if (general.find("Mult") == general.end()) {
        general["Mult"] = ConfigData::Int(static_cast<int32_t>(m_format.mult));
    }
    m_propertyView->SetGeneral(name, path, general);
    m_propertyView->SetDatasets(datasets);
    m_propertyView->SetCameraStreams(streams, mult);
    m_propertyView->SetParameters(parameters);
    m_propertyView->SetExtensions(extensions);
}

void VisualizationWidget::SetupCameras(VisualizationData& source) {
    const int count = std::max(0, source.GetCameraCount());
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    for (int i = 0; i < count; ++i) {
        const VisualizationData::CameraInfo info = source.GetCameraInfo(i);
        m_cameraInfos.push_back(info);
        if (i == 0) {
            m_cameraContainer = new QWidget();
            auto* layout = new QHBoxLayout(m_cameraContainer);
            layout->setSpacing(0);
            layout->setContentsMargins(0, 0, 0, 0);
            m_cameraSplitter = new QSplitter(Qt::Horizontal, m_cameraContainer);
            layout->addWidget(m_cameraSplitter);
            m_central->addWidget(m_cameraContainer);
        }
        auto* view = new CameraWidget(info.name, m_cameraSplitter);
        m_cameraSplitter->addWidget(view);
        m_cameraSplitter->setStretchFactor(m_cameraSplitter->count() - 1, 100);
        m_cameraViews.push_back(view);
        m_pendingImages.emplace_back();
        // One conversion buffer per 16-bit camera, sized once.
        std::vector<uint8_t> conversion;
        if (info.channels == 1 && info.type == kImageType16U) {
            try {
                conversion.resize(static_cast<size_t>(info.size / 2));
            } catch (const std::bad_alloc&) {
                conversion.clear();
            }
        }
        m_conversionBuffers.push_back(std::move(conversion));
    }
    if (count > 0) {
        m_cameraButtons = new QWidget();
        auto* layout = new QVBoxLayout(m_cameraButtons);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_cameraDetachButton = new QToolButton();
        m_cameraDetachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarNormalButton));
        m_cameraDetachButton->setToolTip(tr("Detach"));
        m_cameraDetachButton->setMaximumWidth(40);
        layout->addWidget(m_cameraDetachButton);
        layout->addStretch();
        m_cameraSplitter->addWidget(m_cameraButtons);
        m_cameraSplitter->setStretchFactor(m_cameraSplitter->count() - 1, 0);
        connect(m_cameraDetachButton, &QToolButton::released, this,
                &VisualizationWidget::detachCam);
    }
}

void VisualizationWidget::CreatePlotPages() {
    for (int p = 0; p < 2; ++p) {
        auto* page = new PlotPage(m_plotMutex);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_plotStack->Stack().addWidget(page);
        page->installEventFilter(&m_eventFilter);
        // Every replot of a page reads its graphs, which the worker writes on the back page:
        // whatever starts one (the refresh, a resize, a drag or zoom) holds the plot mutex.
        connect(page, &QCustomPlot::beforeReplot, this, [this] { m_plotMutex.lock(); });
        connect(page, &QCustomPlot::afterReplot, this, [this] { m_plotMutex.unlock(); });
        m_pages.push_back(page);
    }
    // The updates fill page 0 first, so page 1 is the one shown.
    m_plotStack->Stack().setCurrentWidget(m_pages[1]);
}

void VisualizationWidget::SetupRangeProfilePlot(double& xmin, double& xmax, double& ymin,
                                                double& ymax) {
    m_format.xMin = xmin;
    m_format.xMax = xmax;
    m_format.yMin = ymin;
    m_format.yMax = ymax;
    m_plot->Setup(*m_pages[0], *m_pages[1], *m_channels, m_colours);
}

int VisualizationWidget::PageCount() const {
    return static_cast<int>(m_pages.size());
}

QCustomPlot* VisualizationWidget::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

QCustomPlot* VisualizationWidget::ShownPage() const {
    return m_pages.empty() ? nullptr
                           : static_cast<QCustomPlot*>(m_plotStack->Stack().currentWidget());
}

void VisualizationWidget::UpdatePage(const uint8_t* frame, int size, int subFrame,
                                     int16_t frameNumber, const char* text) {
    if (!m_plot || frame == nullptr || size < 0 || static_cast<uint64_t>(size) != m_expectedSize) {
        return;
    }
    m_plot->Prepare(frame, subFrame);
    std::lock_guard<std::mutex> cameraLock(m_cameraMutex);
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    const int back = m_pageFlag ? 1 : 0;
    if (m_plot->ShowsFrameNumber()) {
        m_frameText[back] = QString::number(frameNumber);
    }
    if (text != nullptr) {
        m_counterText[back] = QStringLiteral(" ") + QString::fromLatin1(text);
    }
    if (m_plot->Fill(*m_pages[static_cast<size_t>(back)], frame, subFrame)) {
        m_newData = true;
    }
}

void VisualizationWidget::UpdateData(uint8_t* frame, int size, const char* text) {
    if (frame == nullptr || size < 2) {
        return;
    }
    // The first sample of the sub-frame carries the frame counter.
    int16_t counter;
    std::memcpy(&counter, frame, sizeof(counter));
    UpdatePage(frame, size, 0, counter, text);
}

void VisualizationWidget::UpdateRPData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                                       const char* text) {
    UpdatePage(frame, size, subFrame, frameNumber, text);
}

void VisualizationWidget::UpdateRDData(uint8_t* frame, int size, int subFrame, int16_t frameNumber,
                                       const char* text) {
    // A frame holds one map per channel: there is no sub-frame to pick.
    UpdatePage(frame, size, subFrame, frameNumber, text);
}

void VisualizationWidget::UpdateLevelData(uint8_t* frame, int size, int subFrame,
                                          int16_t frameNumber, const char* text) {
    switch (m_format.type) {
        case VisualizationData::kRangeProfile:
            UpdateRPData(frame, size, subFrame, frameNumber, text);
            break;
        case VisualizationData::kRangeDoppler:
            UpdateRDData(frame, size, subFrame, frameNumber, text);
            break;
        case VisualizationData::kDetectionList:
        case VisualizationData::kTargetTracker: {
            // While the map adjustment is shown, targets stand still; the plot still follows.
            std::lock_guard<std::mutex> pause(m_overlayMutex);
            if (!m_overlayPause) {
                UpdatePage(frame, size, subFrame, frameNumber, text);
            } else {
                FollowFrame(frame, size);
            }
            break;
        }
        default:
            break;
    }
}

void VisualizationWidget::FollowFrame(const uint8_t* frame, int size) {
    if (!FollowsFrames() || frame == nullptr || size < 0 ||
        static_cast<uint64_t>(size) != m_expectedSize) {
        return;
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    m_plot->Follow(frame);
}

PlotSlots VisualizationWidget::SavePlotSlots() {
    if (!FollowsFrames()) {
        return {};
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    return m_plot->Slots();
}

void VisualizationWidget::RestorePlotSlots(const PlotSlots& ids) {
    if (!FollowsFrames()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    m_plot->RestoreSlots(ids);
}

void VisualizationWidget::UpdateCamera(int camera, uint8_t* frame, uint size) {
    if (camera < 0 || static_cast<size_t>(camera) >= m_cameraInfos.size() || frame == nullptr) {
        return;
    }
    const VisualizationData::CameraInfo& info = m_cameraInfos[static_cast<size_t>(camera)];
    if (size != info.size) {
        return;
    }
    const int cols = static_cast<int>(info.cols);
    const int rows = static_cast<int>(info.rows);
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    PendingImage& pending = m_pendingImages[static_cast<size_t>(camera)];
    // The worker hands over a QImage of its own; the GUI thread makes the pixmap.
    if (info.channels == 3) {
        // Frames arrive blue, green, red.
        pending.image = QImage(frame, cols, rows, cols * 3, QImage::Format_RGB888).rgbSwapped();
    } else if (info.channels == 1 && info.type != kImageType16U) {
        pending.image = QImage(frame, cols, rows, cols, QImage::Format_Grayscale8).copy();
    } else if (info.channels == 1) {
        std::vector<uint8_t>& gray = m_conversionBuffers[static_cast<size_t>(camera)];
        const size_t samples = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        if (gray.size() < samples) {
            return;
        }
        const auto* values = reinterpret_cast<const uint16_t*>(frame);
        uint16_t smallest = UINT16_MAX;
        uint16_t largest = 0;
        for (size_t i = 0; i < samples; ++i) {
            smallest = std::min(smallest, values[i]);
            largest = std::max(largest, values[i]);
        }
        const double span = static_cast<double>(largest) - smallest;
        for (size_t i = 0; i < samples; ++i) {
            gray[i] = span > 0.0 ? static_cast<uint8_t>((values[i] - smallest) / span * 255.0) : 0;
        }
        pending.image = QImage(gray.data(), cols, rows, cols, QImage::Format_Grayscale8).copy();
    } else {
        return;
    }
    pending.pending = true;
}

void VisualizationWidget::UpdateReadFailure(int64_t entry) {
    m_failedEntry.store(entry);
}

void VisualizationWidget::Refresh() {
    std::lock_guard<std::mutex> cameraLock(m_cameraMutex);
    const size_t cameras =
        std::min({m_cameraInfos.size(), m_pendingImages.size(), m_cameraViews.size()});
    for (size_t i = 0; i < cameras; ++i) {
        if (m_pendingImages[i].pending) {
            m_cameraViews[i]->SetImage(QPixmap::fromImage(m_pendingImages[i].image));
            m_pendingImages[i].pending = false;
        }
    }
    std::lock_guard<std::recursive_mutex> plotLock(m_plotMutex);
    if (!m_newData || m_pages.size() < 2) {
        return;
    }
    // A window nobody can see (covered by another, minimised) is not drawn: its back page
    // keeps the newest frame and is shown by the first refresh that finds the window visible.
    if (!isVisible() || visibleRegion().isEmpty()) {
        return;
    }
    const int back = m_pageFlag ? 1 : 0;
    QCustomPlot& backPage = *m_pages[static_cast<size_t>(back)];
    QCustomPlot& shownPage = *m_pages[static_cast<size_t>(1 - back)];
    // Zoom and pan carry over to the page about to be shown.
    backPage.xAxis->setRange(shownPage.xAxis->range());
    backPage.yAxis->setRange(shownPage.yAxis->range());
    m_plot->Apply(backPage, shownPage);
    if (m_detectionPlot != nullptr && m_detectionPlot->Collecting()) {
        m_collectedLabel->setText(
            tr(" %n Frames collected", nullptr, m_detectionPlot->CollectedFrames()));
    }
    backPage.replot(QCustomPlot::rpRefreshHint);
    m_plotStack->Stack().setCurrentWidget(&backPage);
    m_frameNumber->setText(m_frameText[back]);
    m_counter->setText(m_counterText[back]);
    m_pageFlag = !m_pageFlag;
    m_newData = false;
}

void VisualizationWidget::detach() {
    if (m_owner == nullptr) {
        return;
    }
    if (m_attached) {
        m_owner->detachVisualization(this);
        m_detachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarMinButton));
        m_attached = false;
    } else {
        m_owner->attachVisualization(this);
        m_detachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarNormalButton));
        m_attached = true;
    }
    m_detachButton->setToolTip(m_attached ? tr("Detach") : tr("Attach"));
    ShowTool(m_maximizeButton, !m_attached);
}

void VisualizationWidget::maximize() {
    if (QWidget* holder = parentWidget()) {
        holder->showMaximized();
    }
}

void VisualizationWidget::detachCam() {
    if (m_cameraContainer == nullptr || m_owner == nullptr) {
        return;
    }
    if (m_camerasAttached) {
        m_cameraDock = new QDockWidget(CameraDockTitle(), m_owner);
        m_cameraDock->setObjectName("CameraViewDock");
        m_cameraDock->setFeatures(m_cameraDock->features() & ~QDockWidget::DockWidgetClosable);
        // Where the views were.
        m_owner->AddFloatingDock(m_cameraDock, QRect(m_cameraContainer->mapToGlobal(QPoint(0, 0)),
                                                     m_cameraContainer->size()));
        m_cameraDock->setWidget(m_cameraContainer);
        m_cameraContainer->show();
        m_cameraDetachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarMinButton));
        m_camerasAttached = false;
    } else {
        m_cameraDock->setWidget(nullptr);
        m_central->addWidget(m_cameraContainer);
        m_cameraContainer->show();
        m_owner->removeDockWidget(m_cameraDock);
        delete m_cameraDock;
        m_cameraDock = nullptr;
        m_cameraDetachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarNormalButton));
        m_camerasAttached = true;
    }
    m_cameraDetachButton->setToolTip(m_camerasAttached ? tr("Detach") : tr("Attach"));
}
