/*
 * Places a map image under a page's plots and maps target positions onto it. Load reads the
 * extents, an optional transform and the image, and sets the image's corners in metres. Place adds
 * the image on a layer below the main one. Map rotates a point and then applies the transform.
 * Place and Map do nothing extra until Load has read a non-empty image.
 */
#include "gui/visualization/TargetMap.h"

#include <qcustomplot.h>

#include <algorithm>

namespace {

const char* const kMapLayer = "map";
const char* const kMainLayer = "main";

}  // namespace

void TargetMap::Load(const TargetOptions& options) {
    m_minX = options.MinX;
    m_maxX = options.MaxX;
    m_minY = options.MinY;
    m_maxY = options.MaxY;
    if (options.ValidTransform) {
        SetMapTransform(QTransform(options.Transform11, options.Transform12, options.Transform13,
                                   options.Transform21, options.Transform22, options.Transform23,
                                   options.Transform31, options.Transform32, options.Transform33));
    }
    if (options.Map.empty()) {
        return;
    }
    // Pixel (PosX, PosY) lands on the origin, and y grows upwards. With PosX 100, PosY 50, 0.5
    // m/px and a 400×200 image, the corners are (−50, 25) and (150, −75).
    m_pixmap = QPixmap(QString::fromStdString(options.Map));
    if (m_pixmap.width() == 0 || m_pixmap.height() == 0) {
        m_pixmap = QPixmap();
        return;
    }
    m_valid = true;
    const double metres = options.mPerPx;
    const double left = -options.PosX * metres;
    const double top = options.PosY * metres;
    m_topLeft = QPointF(left, top);
    m_bottomRight = QPointF(m_pixmap.width() * metres + left, top - m_pixmap.height() * metres);
    // Once the image is loaded, the extents become the bounding box of the rotated corners.
    // Without an image, they stay as the options gave them.
    m_rotation.rotate(-options.Orient, Qt::ZAxis);
    const QPointF corners[] = {
        m_rotation.map(QPointF(options.MinX, options.MinY)),
        m_rotation.map(QPointF(options.MinX, options.MaxY)),
        m_rotation.map(QPointF(options.MaxX, options.MinY)),
        m_rotation.map(QPointF(options.MaxX, options.MaxY)),
    };
    m_minX = m_maxX = corners[0].x();
    m_minY = m_maxY = corners[0].y();
    for (const QPointF& corner : corners) {
        m_minX = std::min(m_minX, corner.x());
        m_maxX = std::max(m_maxX, corner.x());
        m_minY = std::min(m_minY, corner.y());
        m_maxY = std::max(m_maxY, corner.y());
    }
}

void TargetMap::Place(QCustomPlot& page) const {
    if (!m_valid) {
        return;
    }
    // The layer is made once per page, below "main", so the graphs draw over the image.
    if (page.layer(kMapLayer) == nullptr) {
        page.addLayer(kMapLayer, page.layer(kMainLayer), QCustomPlot::limBelow);
    }
    auto* item = new QCPItemPixmap(&page);
    item->setLayer(kMapLayer);
    item->setVisible(true);
    item->setScaled(true, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    item->setPixmap(m_pixmap);
    item->setSelectable(false);
    item->topLeft->setCoords(m_topLeft);
    item->bottomRight->setCoords(m_bottomRight);
}

// Without a loaded image, the point comes back unchanged, even when a transform was loaded.
QPointF TargetMap::Map(double x, double y) const {
    if (!m_valid) {
        return QPointF(x, y);
    }
    const QPointF turned = m_rotation.map(QPointF(x, y));
    return m_transformValid ? m_transform.map(turned) : turned;
}
