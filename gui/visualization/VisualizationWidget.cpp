// The plot window: construction, binding to its source, its properties, moving it out of the
// main window and back, and destruction. The tool bar and its controls are in
// VisualizationControls.cpp, the plot pages and the frames the worker hands them in
// VisualizationPages.cpp, the camera views in VisualizationCameras.cpp.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/Gui.h"
#include "gui/WholeField.h"
#include "gui/visualization/ChannelGraphPlot.h"
#include "gui/visualization/DetectionListPlot.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/RangeDopplerPlot.h"
#include "gui/visualization/TargetTrackerPlot.h"
#include "gui/visualization/VisualizationHandler.h"
#include "platform/ThreadName.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

// Further values of a source's format the window asks for (a tracker's slot counts and areas).
constexpr int kFormatValues = 60;
const char* const kThreadName = "Visualization";
const char* const kFileInfoTitle = QT_TRANSLATE_NOOP("FilePropertyWidget", "File-Info:");
const char* const kBufferInfoTitle = QT_TRANSLATE_NOOP("FilePropertyWidget", "Buffer-Info:");
const QRgb kChannelPalette[VisualizationWidget::kChannelColours] = {
    qRgb(0, 95, 162),  qRgb(253, 188, 0), qRgb(253, 68, 0),   qRgb(0, 59, 100),
    qRgb(156, 116, 0), qRgb(156, 42, 0),  qRgb(11, 152, 251), qRgb(0, 5, 176),
    qRgb(0, 174, 95),  qRgb(0, 3, 109),   qRgb(0, 108, 59),   qRgb(25, 31, 252),
    qRgb(0, 252, 137), qRgb(0, 20, 34),   qRgb(48, 169, 25),  qRgb(253, 143, 0)};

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
        connect(m_speedEdit, &QLineEdit::editingFinished, this, [this] { m_speedField->Finish(); });
        connect(m_stepEdit, &QLineEdit::editingFinished, this, [this] { m_stepField->Finish(); });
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

void VisualizationWidget::LogError(const std::string& text) {
    if (m_owner != nullptr) {
        m_owner->Notifier().AddLogError(text);
    } else {
        std::printf("Visualization ERROR: %s\n", text.c_str());
        std::fflush(stdout);
    }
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
