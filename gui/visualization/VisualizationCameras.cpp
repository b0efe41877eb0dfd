// The camera views of a plot window: checked against the source's frames, built beside the
// plots, filled with the images the worker hands over, and moved out of the window and back.
#include "gui/visualization/VisualizationWidget.h"

#include "gui/Gui.h"
#include "gui/visualization/CameraWidget.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

namespace {

// OpenCV's depth code of 16-bit unsigned samples.
constexpr uint32_t kImageType16U = 2;

// Bytes of one camera image as the window reads it: 16-bit gray, else one byte per channel.
uint64_t ImageBytes(const VisualizationData::CameraInfo& info) {
    // A single-channel image of the 16-bit depth takes two bytes a sample; every other type is
    // counted one byte a channel, so 640 x 480 16-bit gray needs 640 * 480 * 1 * 2 = 614400 bytes.
    const uint64_t perSample = info.channels == 1 && info.type == kImageType16U ? 2 : 1;
    // The first factor is 64 bits wide, so the whole product is worked out in 64 bits.
    return uint64_t{info.rows} * info.cols * info.channels * perSample;
}

}  // namespace

// Retranslate and changeEvent call this again, so a detached dock keeps up with the window's title
// and language.
QString VisualizationWidget::CameraDockTitle() const {
    return tr("Camera View of ") + windowTitle();
}

// Returns an empty string when every stream's image fits in its frame; otherwise it names the
// first stream that does not. UpdateCamera reads a whole image from a frame of info.size bytes, so
// it relies on this check. For example, 100 x 100 x 3 needs 30000 bytes and fails against 20000.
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

void VisualizationWidget::SetupCameras(VisualizationData& source) {
    // A negative count is taken as zero, so no views are built.
    const int count = std::max(0, source.GetCameraCount());
    // The vectors filled here are the ones UpdateCamera fills under the same mutex.
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    for (int i = 0; i < count; ++i) {
        const VisualizationData::CameraInfo info = source.GetCameraInfo(i);
        m_cameraInfos.push_back(info);
        // The container and splitter are built once, with the first camera, and hold all the
        // views.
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
        // Each view stretches by 100 and the button column (below) by 0, so the views share the
        // extra width.
        m_cameraSplitter->setStretchFactor(m_cameraSplitter->count() - 1, 100);
        m_cameraViews.push_back(view);
        // Each camera gets a pending slot and a buffer at its own index, matching m_cameraInfos
        // and m_cameraViews.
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
    // The detach button exists only when there is at least one camera.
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

// A frame is dropped for an unknown camera, a null frame or a size other than the stream's frame
// size.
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
        // The QImage only borrows frame; copy() gives the pending image its own pixels, so the
        // frame's memory may be reused once this returns.
        pending.image = QImage(frame, cols, rows, cols, QImage::Format_Grayscale8).copy();
    } else if (info.channels == 1) {
        std::vector<uint8_t>& gray = m_conversionBuffers[static_cast<size_t>(camera)];
        const size_t samples = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        // Also catches a buffer left empty by a failed allocation.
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
        // The samples are stretched from their own minimum to their maximum. With smallest 1000
        // and largest 3000, a value of 2000 gives 1000 / 2000 * 255 = 127.5, which truncates to
        // 127.
        const double span = static_cast<double>(largest) - smallest;
        for (size_t i = 0; i < samples; ++i) {
            // A flat image, where span is 0, shows all black.
            gray[i] = span > 0.0 ? static_cast<uint8_t>((values[i] - smallest) / span * 255.0) : 0;
        }
        // The copy is needed because gray is reused for the next frame.
        pending.image = QImage(gray.data(), cols, rows, cols, QImage::Format_Grayscale8).copy();
    } else {
        return;
    }
    // ShowCameraImages picks the image up on the GUI thread and clears the flag.
    pending.pending = true;
}

void VisualizationWidget::detachCam() {
    if (m_cameraContainer == nullptr || m_owner == nullptr) {
        return;
    }
    // When attached, the container moves into a floating dock placed over its current screen
    // rectangle; when detached, it goes back and the dock is deleted.
    if (m_camerasAttached) {
        m_cameraDock = new QDockWidget(CameraDockTitle(), m_owner);
        m_cameraDock->setObjectName("CameraViewDock");
        // The dock cannot be closed, so the views come back only through this button.
        m_cameraDock->setFeatures(m_cameraDock->features() & ~QDockWidget::DockWidgetClosable);
        // Where the views were.
        m_owner->AddFloatingDock(m_cameraDock, QRect(m_cameraContainer->mapToGlobal(QPoint(0, 0)),
                                                     m_cameraContainer->size()));
        m_cameraDock->setWidget(m_cameraContainer);
        m_cameraContainer->show();
        m_cameraDetachButton->setIcon(m_style->standardIcon(QStyle::SP_TitleBarMinButton));
        m_camerasAttached = false;
    } else {
        // The container is taken out of the dock and put back in m_central before the dock is
        // deleted, so deleting the dock does not delete the views.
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

void VisualizationWidget::ShowCameraImages() {
    // The smallest of the three sizes keeps every index valid for all three vectors.
    const size_t cameras =
        std::min({m_cameraInfos.size(), m_pendingImages.size(), m_cameraViews.size()});
    for (size_t i = 0; i < cameras; ++i) {
        if (m_pendingImages[i].pending) {
            m_cameraViews[i]->SetImage(QPixmap::fromImage(m_pendingImages[i].image));
            m_pendingImages[i].pending = false;
        }
    }
}
