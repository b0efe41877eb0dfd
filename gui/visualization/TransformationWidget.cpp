/*
 * Mouse handling and drawing for the map adjustment overlay. A mouse move hit-tests the handle
 * regions, which are rebuilt in pixels from the frame's plot-coordinate corners. A press over a
 * handle starts a drag, and each later move builds a trial transform in plot coordinates from the
 * pixel offset since the press. A release folds a usable trial into the fitted transform and moves
 * the kept points by it. SetPoints must come first: until a page with a plottable and both axes is
 * set, every event and paint returns early. The state goes idle, then over a handle, then
 * dragging, then idle again.
 */
#include "gui/visualization/TransformationWidget.h"

#include <qcustomplot.h>

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

// Side of the square cursor bitmaps, in pixels.
constexpr int kCursorSize = 32;
// Handle index of the move region, placed after the eight scale indices 0 to 7.
constexpr int kMoveIndex = 8;
// Shear indices are 4 to 7, for the top, right, bottom and left strips in that order; BuildDrag
// switches on these values.
constexpr int kShearBase = 4;
// Diameter in pixels of each drawn point.
constexpr double kPointSize = 5.0;
// A drag whose transform maps the plane to less than this area factor cannot be undone.
constexpr double kSmallestDeterminant = 1e-12;

using Region = std::vector<QLineF>;

// Four border lines of an axis-aligned box, in the order top, right, bottom, left; Contains only
// needs a closed outline.
Region Rectangle(double left, double right, double top, double bottom) {
    return {QLineF(left, top, right, top), QLineF(right, top, right, bottom),
            QLineF(right, bottom, left, bottom), QLineF(left, bottom, left, top)};
}

// Odd count of border lines crossed by the ray from the point to the far right: inside.
bool Contains(const Region& region, const QPointF& p) {
    // The ray ends at the largest int as x, far past any overlay pixel, so it crosses every border
    // to the right of the point.
    const QLineF ray(p, QPointF(std::numeric_limits<int>::max(), p.y()));
    int crossings = 0;
    for (const QLineF& line : region) {
        QPointF at;
        if (ray.intersects(line, &at) == QLineF::BoundedIntersection) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

// Refuses a transform with any non-finite entry or with a determinant no larger than 1e-12. For
// example, a scale factor of 0 on x gives a determinant of 0, so the transform is refused.
bool Usable(const QTransform& t) {
    const double values[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(),
                             t.m23(), t.m31(), t.m32(), t.m33()};
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return std::fabs(t.determinant()) > kSmallestDeterminant;
}

// A transform about a point: to the point, the operation, back.
template <typename Operation>
QTransform About(const QPointF& centre, Operation operation) {
    // With QTransform's call order, points are first shifted by minus the centre, then operated
    // on, then shifted back. The centre therefore maps onto itself.
    QTransform t;
    t.translate(centre.x(), centre.y());
    operation(t);
    t.translate(-centre.x(), -centre.y());
    return t;
}

// Two-headed arrows for the shear strips, a bent arrow for the rotate corners.
QBitmap ShearBitmap(bool thick) {
    // The thin drawing is the cursor picture and the thick one is its mask, so the opaque mask
    // gives a border around the lines.
    QBitmap bitmap(kCursorSize, kCursorSize);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(QPen(Qt::color1, thick ? 3 : 1));
    painter.drawLine(2, 4, 22, 4);
    painter.drawLine(2, 4, 6, 1);
    painter.drawLine(2, 10, 22, 10);
    painter.drawLine(22, 10, 18, 13);
    return bitmap;
}

QBitmap RotateBitmap(bool thick) {
    QBitmap bitmap(kCursorSize, kCursorSize);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(QPen(Qt::color1, thick ? 3 : 1));
    // Arc angles are in sixteenths of a degree: a quarter circle from 90 to 180 degrees, ending at
    // (19,8) and (8,19), where the two arrowheads sit.
    painter.drawArc(QRect(8, 8, 22, 22), 90 * 16, 90 * 16);
    painter.drawLine(19, 8, 15, 4);
    painter.drawLine(19, 8, 15, 12);
    painter.drawLine(8, 19, 4, 15);
    painter.drawLine(8, 19, 12, 15);
    return bitmap;
}

// ThresholdDither keeps the turned pixels strictly on or off, as a bitmap needs.
QBitmap Turned(const QBitmap& bitmap, int degrees, bool mirror) {
    QTransform t;
    if (mirror) {
        t.scale(-1, 1);
    }
    t.rotate(degrees);
    return QBitmap::fromImage(bitmap.toImage().transformed(t), Qt::ThresholdDither);
}

}  // namespace

// Mouse tracking is needed so hover moves arrive without a pressed button; FindHandle relies on
// these to set the cursor and state before a press.
TransformationWidget::TransformationWidget(int shearWidth, int shearHeight, QWidget* parent)
    : QWidget(parent), m_shearWidth(shearWidth), m_shearHeight(shearHeight) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    BuildCursors();
    // Placeholder geometry until SetPoints gives the page.
    m_coords[kTopLeft] = QPointF(0, shearHeight);
    m_coords[kTopRight] = QPointF(shearWidth, shearHeight);
    m_coords[kBottomLeft] = QPointF(0, 0);
    m_coords[kBottomRight] = QPointF(shearWidth, 0);
    m_coords[kCentre] = QPointF(shearWidth / 2.0, shearHeight / 2.0);
}

TransformationWidget::~TransformationWidget() = default;

// The four rotate cursors are turned in quarter steps, in the same order as the rotate regions:
// top-left, top-right, bottom-right, bottom-left.
void TransformationWidget::BuildCursors() {
    const QBitmap shear = Turned(ShearBitmap(false), 0, true);
    const QBitmap shearMask = Turned(ShearBitmap(true), 0, true);
    m_shearCursors[0] = QCursor(shear, shearMask, 12, 7);
    m_shearCursors[1] = QCursor(Turned(shear, 90, false), Turned(shearMask, 90, false), 7, 12);
    const QBitmap rotate = Turned(RotateBitmap(false), 0, true);
    const QBitmap rotateMask = Turned(RotateBitmap(true), 0, true);
    const int hot[4][2] = {{19, 19}, {13, 19}, {13, 13}, {19, 13}};
    for (int i = 0; i < 4; ++i) {
        m_rotateCursors[i] = QCursor(Turned(rotate, 90 * i, false),
                                     Turned(rotateMask, 90 * i, false), hot[i][0], hot[i][1]);
    }
}

// m_plot is a QPointer, so it reads null once the page is destroyed; every event and paint checks
// this first.
bool TransformationWidget::Ready() const {
    return m_plot && m_plottable != nullptr && m_plottable->keyAxis() != nullptr &&
           m_plottable->valueAxis() != nullptr;
}

// coordsToPixels gives pixels on the plot widget; adding the plot's origin as seen from the
// overlay turns them into overlay pixels.
QPointF TransformationWidget::ToPixels(const QPointF& coords) const {
    const QPointF onPlot = m_plottable->coordsToPixels(coords.x(), coords.y());
    return onPlot + QPointF(mapFromGlobal(m_plot->mapToGlobal(QPoint(0, 0))));
}

// Passes the pixels to the plottable unchanged, without the overlay offset that ToPixels adds.
QPointF TransformationWidget::ToCoords(const QPointF& pixels) const {
    double key = 0.0;
    double value = 0.0;
    m_plottable->pixelsToCoords(pixels, key, value);
    return QPointF(key, value);
}

QPoint TransformationWidget::CornerPixel(int corner) const {
    return Ready() ? ToPixels(m_coords[corner]).toPoint() : QPoint();
}

// For example, a key range of 0 to 100 over an axis rect 500 pixels wide gives 0.2 units per
// pixel.
QPointF TransformationWidget::UnitsPerPixel() const {
    // The axes' own scale, so the points follow the mouse; not finite over a rectangle of no
    // width or height, which the drag check then refuses.
    const QCPAxis& key = *m_plottable->keyAxis();
    const QCPAxis& value = *m_plottable->valueAxis();
    const double width = key.axisRect()->width();
    const double height = value.axisRect()->height();
    return QPointF(width > 0 ? key.range().size() / width : qInf(),
                   height > 0 ? value.range().size() / height : qInf());
}

// The old page is disconnected so its replots no longer repaint this overlay. All drag state is
// cleared and the fitted transform is reset to identity.
void TransformationWidget::SetPoints(QCustomPlot* plot, QCPAbstractPlottable* plottable, int left,
                                     int top, int right, int bottom,
                                     const std::vector<MapPoint>* points) {
    if (m_plot) {
        disconnect(m_plot, nullptr, this, nullptr);
    }
    m_plot = plot;
    m_plottable = plottable;
    m_points.clear();
    m_state = kIdle;
    m_kind = kNone;
    m_index = kMoveIndex;
    m_dragActive = false;
    m_fitted.reset();
    m_drag.reset();
    if (!Ready()) {
        update();
        return;
    }
    // The page redraws after a resize or a change of its axes; the frame follows.
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { update(); });
    // The frame is inset by a fifth of the viewport on each side. For example, left 0 and right
    // 500 give dx 100 and a frame from x 100 to 400. The centre is offset by half the width,
    // truncated to an integer: 300 / 2 = 150, so the centre sits at x 250.
    const int dx = (right - left) / 5;
    const int dy = (bottom - top) / 5;
    const QPointF tl(left + dx, top + dy);
    const QPointF tr(right - dx, top + dy);
    const QPointF bl(left + dx, bottom - dy);
    const QPointF br(right - dx, bottom - dy);
    const QPointF centre(tl.x() + static_cast<int>(tr.x() - tl.x()) / 2,
                         tl.y() + static_cast<int>(bl.y() - tl.y()) / 2);
    const QPointF corners[] = {tl, tr, bl, br, centre};
    for (int i = 0; i < 5; ++i) {
        m_coords[i] = ToCoords(corners[i]);
    }
    // a and b are the viewport's top-left and bottom-right in plot units. A point is kept only if
    // it lies strictly between them, with b.y below a.y, so points on the border are dropped.
    const QPointF a = ToCoords(QPointF(left, top));
    const QPointF b = ToCoords(QPointF(right, bottom));
    if (points != nullptr) {
        for (const MapPoint& point : *points) {
            if (a.x() < point.x && point.x < b.x() && b.y() < point.y && point.y < a.y()) {
                m_points.push_back(point);
            }
        }
    }
    update();
}

void TransformationWidget::GetTransform(QTransform& t) const {
    t = t * m_fitted;
}

// Rebuilt from the current pixel corners on each hit test, so the regions follow resizes and axis
// changes.
void TransformationWidget::BuildRegions() {
    const QPointF p0 = ToPixels(m_coords[kTopLeft]);
    const QPointF p1 = ToPixels(m_coords[kTopRight]);
    const QPointF p2 = ToPixels(m_coords[kBottomLeft]);
    const QPointF p3 = ToPixels(m_coords[kBottomRight]);
    const double x0 = p0.x(), y0 = p0.y(), x1 = p1.x(), y1 = p1.y();
    const double x2 = p2.x(), y2 = p2.y(), x3 = p3.x(), y3 = p3.y();
    const double topMiddle = x0 + (x1 - x0) / 2;
    const double bottomMiddle = x2 + (x3 - x2) / 2;
    const double sideMiddle = y1 + (y3 - y1) / 2;
    // Corner boxes (0 to 3) reach 15 pixels inward and 5 outward. Edge-middle boxes (4 to 7) cover
    // top, right, bottom and left; both side boxes use the right edge's middle height.
    m_scaleRegions = {
        Rectangle(x0 - 5, x0 + 15, y0 - 5, y0 + 15),
        Rectangle(x1 - 15, x1 + 5, y1 - 5, y1 + 15),
        Rectangle(x3 - 15, x3 + 5, y3 - 15, y3 + 5),
        Rectangle(x2 - 5, x2 + 15, y2 - 15, y2 + 5),
        Rectangle(topMiddle - 20, topMiddle + 20, y0 - 10, y0 + 10),
        Rectangle(x1 - 10, x1 + 10, sideMiddle - 20, sideMiddle + 20),
        Rectangle(bottomMiddle - 20, bottomMiddle + 20, y2 - 10, y2 + 10),
        Rectangle(x2 - 10, x2 + 10, sideMiddle - 20, sideMiddle + 20),
    };
    // Rotate boxes reach 20 pixels outward and overlap the scale corners. Because FindHandle tests
    // scale first, rotation only takes the outer band.
    m_rotateRegions = {
        Rectangle(x0 - 20, x0 + 15, y0 - 20, y0 + 15),
        Rectangle(x1 - 15, x1 + 20, y1 - 20, y1 + 15),
        Rectangle(x3 - 15, x3 + 20, y3 - 15, y3 + 20),
        Rectangle(x2 - 20, x2 + 15, y2 - 15, y2 + 20),
    };
    // Strips 20 pixels wide along each edge; their middles are already taken by the scale boxes.
    m_shearRegions = {
        Rectangle(x0, x1, y0 - 10, y0 + 10),
        Rectangle(x1 - 10, x1 + 10, y1, y3),
        Rectangle(x2, x3, y2 - 10, y2 + 10),
        Rectangle(x0 - 10, x0 + 10, y0, y2),
    };
    // The move region is the frame's own outline, so any point inside the frame moves it.
    m_moveRegions = {{QLineF(p0, p1), QLineF(p1, p3), QLineF(p3, p2), QLineF(p2, p0)}};
}

// Regions are tested in priority order: scale, rotate, shear, then move. The first hit sets the
// kind, the index and the cursor.
bool TransformationWidget::FindHandle(const QPointF& position) {
    BuildRegions();
    const Qt::CursorShape scaleCursors[] = {
        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
        Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor};
    for (int i = 0; i < 8; ++i) {
        if (Contains(m_scaleRegions[static_cast<size_t>(i)], position)) {
            m_kind = kScale;
            m_index = i;
            setCursor(scaleCursors[i]);
            return true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (Contains(m_rotateRegions[static_cast<size_t>(i)], position)) {
            m_kind = kRotate;
            m_index = i;
            setCursor(m_rotateCursors[i]);
            return true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (Contains(m_shearRegions[static_cast<size_t>(i)], position)) {
            m_kind = kShear;
            m_index = kShearBase + i;
            // Top and bottom strips shear across, the side strips along.
            setCursor(m_shearCursors[i % 2]);
            return true;
        }
    }
    if (Contains(m_moveRegions[0], position)) {
        m_kind = kMove;
        m_index = kMoveIndex;
        setCursor(Qt::SizeAllCursor);
        return true;
    }
    return false;
}

void TransformationWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!Ready()) {
        return;
    }
    // While dragging, the trial transform is rebuilt from the press point to the current point,
    // not from the previous move.
    if (m_state == kDragging) {
        BuildDrag(event->localPos().toPoint());
        update();
        return;
    }
    if (FindHandle(event->localPos())) {
        m_state = kOverHandle;
    } else {
        m_kind = kNone;
        m_state = kIdle;
        setCursor(Qt::ArrowCursor);
    }
}

// A right press during a drag clears m_dragActive, so the coming release changes nothing.
void TransformationWidget::mousePressEvent(QMouseEvent* event) {
    if (m_state == kDragging) {
        if (event->button() == Qt::RightButton) {
            m_state = kIdle;
            m_dragActive = false;
            update();
        }
        return;
    }
    // Any button starts a drag over a handle. m_dragActive stays false until the first move, so a
    // click without moving changes nothing.
    if (m_state == kOverHandle && m_kind < kNone) {
        m_state = kDragging;
        m_press = event->localPos().toPoint();
        m_drag.reset();
        m_dragActive = false;
        m_dragUsable = true;
    }
}

// m_fitted * m_drag applies the earlier fitted transform first, then this drag. The frame keeps
// its own coordinates, so after a release it is drawn where it was while the points stay moved.
void TransformationWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
    if (m_state == kDragging && m_kind < kNone && m_dragActive) {
        if (m_dragUsable) {
            m_fitted = m_fitted * m_drag;
            for (MapPoint& point : m_points) {
                const QPointF moved = m_drag.map(QPointF(point.x, point.y));
                point.x = moved.x();
                point.y = moved.y();
            }
        } else {
            ++m_refused;
        }
        update();
    }
    m_dragActive = false;
    m_state = kIdle;
}

// Builds the trial transform in plot coordinates from the pixel offset since the press. It returns
// without touching the trial when no handle kind is set.
void TransformationWidget::BuildDrag(const QPoint& p) {
    const QPoint& q = m_press;
    const double dx = p.x() - q.x();
    const double dy = p.y() - q.y();
    const QPointF& tl = m_coords[kTopLeft];
    const QPointF& tr = m_coords[kTopRight];
    const QPointF& bl = m_coords[kBottomLeft];
    const QPointF& br = m_coords[kBottomRight];
    QTransform t;
    switch (m_kind) {
        case kMove: {
            const QPointF units = UnitsPerPixel();
            // The y offset is negated because it is applied as plot units against the pixel
            // offset. For example, 10 pixels at 0.2 units per pixel gives 2 units.
            t.translate(dx * units.x(), -dy * units.y());
            break;
        }
        case kRotate: {
            const QPointF c = ToPixels(m_coords[kCentre]);
            // The rotation angle is the difference between the press and current directions, seen
            // from the centre's pixel position. The rotation then turns about the plot-coordinate
            // centre.
            const double a1 = std::atan2(p.x() - c.x(), p.y() - c.y());
            const double a0 = std::atan2(q.x() - c.x(), q.y() - c.y());
            t = About(m_coords[kCentre], [&](QTransform& r) { r.rotateRadians(a1 - a0); });
            break;
        }
        case kShear: {
            // Top and bottom strips divide dx by m_shearWidth; side strips divide dy by
            // m_shearHeight. A 50-pixel drag with a width of 500 gives s = 0.1.
            const double s = m_index == 4 || m_index == 6 ? dx / m_shearWidth : dy / m_shearHeight;
            // The pivot corner lies on the opposite edge, and that edge stays in place. For
            // example, with shear(0.1, 0) about br, a point 10 units above br moves 1 unit in x.
            switch (m_index) {
                case 4:
                    t = About(s < 0 ? bl : br, [&](QTransform& r) { r.shear(s, 0); });
                    break;
                case 6:
                    t = About(s < 0 ? tr : tl, [&](QTransform& r) { r.shear(-s, 0); });
                    break;
                case 7:
                    t = About(s < 0 ? br : tr, [&](QTransform& r) { r.shear(0, s); });
                    break;
                default:
                    t = About(s < 0 ? tl : bl, [&](QTransform& r) { r.shear(0, -s); });
                    break;
            }
            break;
        }
        case kScale: {
            // e is the corner-to-corner extent in plot units for corners, or the height or width
            // for edge middles. For the non-scaled axis, x or y is set to false.
            const double diagonal = std::fabs(br.x() - tl.x()) + std::fabs(br.y() - tl.y());
            const double width = tr.x() - tl.x();
            const double height = tl.y() - bl.y();
            // d in pixels, e in plot units, the opposite corner or edge staying.
            double d = 0.0;
            double e = diagonal;
            QPointF about;
            bool x = true;
            bool y = true;
            switch (m_index) {
                case 0:
                    d = -dx - dy;
                    about = br;
                    break;
                case 1:
                    d = dx - dy;
                    about = bl;
                    break;
                case 2:
                    d = dx + dy;
                    about = tl;
                    break;
                case 3:
                    d = dy - dx;
                    about = tr;
                    break;
                case 4:
                    d = -dy;
                    e = height;
                    about = bl;
                    x = false;
                    break;
                case 5:
                    d = dx;
                    e = width;
                    about = tl;
                    y = false;
                    break;
                case 6:
                    d = dy;
                    e = height;
                    about = tl;
                    x = false;
                    break;
                default:
                    d = -dx;
                    e = width;
                    about = tr;
                    y = false;
                    break;
            }
            // f mixes pixels and plot units. For example, dragging the right middle 20 pixels
            // across a width of 100 gives f = 1.2 about tl. When d = -e, f is 0 and Usable refuses
            // the transform.
            const double f = (d + e) / e;
            t = About(about, [&](QTransform& r) { r.scale(x ? f : 1.0, y ? f : 1.0); });
            break;
        }
        default:
            return;
    }
    m_drag = t;
    m_dragActive = true;
    m_dragUsable = Usable(t);
}

void TransformationWidget::paintEvent(QPaintEvent* /*event*/) {
    if (!Ready()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(kPointSize, kPointSize);
    for (const MapPoint& point : m_points) {
        // point.colour is read as a Qt::GlobalColor value.
        const QColor colour(static_cast<Qt::GlobalColor>(point.colour));
        painter.setPen(colour);
        painter.setBrush(colour);
        const QPointF at = ToPixels(QPointF(point.x, point.y));
        painter.drawEllipse(QRectF(at - QPointF(kPointSize / 2, kPointSize / 2), size));
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // An unusable trial is not shown: the frame and points are drawn unchanged until the mouse
    // reaches a usable position again.
    const bool dragging = m_dragActive && m_dragUsable;
    const QTransform shown = dragging ? m_drag : QTransform();
    const QPointF p0 = ToPixels(shown.map(m_coords[kTopLeft]));
    const QPointF p1 = ToPixels(shown.map(m_coords[kTopRight]));
    const QPointF p2 = ToPixels(shown.map(m_coords[kBottomLeft]));
    const QPointF p3 = ToPixels(shown.map(m_coords[kBottomRight]));
    painter.drawLine(p0, p1);
    painter.drawLine(p1, p3);
    painter.drawLine(p3, p2);
    painter.drawLine(p2, p0);
    // The trial positions are drawn as black outlines over the points' present positions.
    if (dragging) {
        for (const MapPoint& point : m_points) {
            const QPointF at = ToPixels(m_drag.map(QPointF(point.x, point.y)));
            painter.drawEllipse(QRectF(at - QPointF(kPointSize / 2, kPointSize / 2), size));
        }
    }
}
