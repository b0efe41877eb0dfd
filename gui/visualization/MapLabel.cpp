/*
 * Draws the radar marker and its orientation lines over the map preview and turns mouse input into
 * placement and turning. The setters store the geometry and recompute the marker position, which
 * BearingOf and the press handler use. A left press near the orientation line arms a turn, and a
 * move after the hold delay starts it. The left release then either commits the turn or places the
 * radar. The right button aborts a turn, and m_cancelled keeps the following left release from
 * placing.
 */
#include "gui/visualization/MapLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// 180 divided by pi.
constexpr float kDegreesPerRadian = 57.29577951308232f;

// Mouse positions count in whole pixels, halves rounded upward.
QPointF WholePixels(const QPointF& point) {
    // Halves round toward positive infinity, e.g. 2.5 gives 3 and -2.5 gives -2.
    return {std::floor(point.x() + 0.5), std::floor(point.y() + 0.5)};
}

}  // namespace

MapLabel::MapLabel(QWidget* parent) : QLabel(parent) {}

MapLabel::~MapLabel() = default;

void MapLabel::SetRadarPosition(int x, int y) {
    m_radarX = x;
    m_radarY = y;
    UpdateMarker();
    repaint();
}

void MapLabel::SetMapGeometry(int offsetX, int offsetY, float displayScale, int size) {
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    m_displayScale = displayScale;
    m_lineLength = static_cast<int>(0.8 * size);
    UpdateMarker();
    repaint();
}

void MapLabel::SetRadarOrientation(float degrees) {
    m_orientation = degrees;
    repaint();
}

// The marker is also kept up to date by the setters, so that the mouse handlers find it where
// it is drawn even before the first paint.
void MapLabel::UpdateMarker() {
    // Truncated toward zero, e.g. radar (100, 50), scale 0.5 and offset (10, 20) give the marker
    // (60, 45).
    m_markerX = static_cast<int>(static_cast<float>(m_radarX) * m_displayScale +
                                 static_cast<float>(m_offsetX));
    m_markerY = static_cast<int>(static_cast<float>(m_radarY) * m_displayScale +
                                 static_cast<float>(m_offsetY));
}

float MapLabel::BearingOf(const QPointF& point) const {
    const QPointF p = WholePixels(point);
    // The y difference is reversed because screen y grows downward, so a point straight above
    // gives 0 and one to the right gives 90; e.g. marker (60, 45) and point (70, 45) give
    // atan2(10, 0), which is 90.
    float bearing = std::atan2(static_cast<float>(p.x()) - static_cast<float>(m_markerX),
                               static_cast<float>(m_markerY) - static_cast<float>(p.y())) *
                    kDegreesPerRadian;
    if (bearing < 0.0f) {
        // A point to the left gives -90, which becomes 270.
        bearing += 360.0f;
    }
    return bearing;
}

void MapLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Each left press starts from nothing armed and nothing cancelled, even when it misses the
    // line.
    m_armed = false;
    m_cancelled = false;
    if (m_displayScale <= 0.0f) {
        return;
    }
    // The difference to the line, brought into [-180, 180] (an orientation typed or turned
    // beyond 0 to 360 still grabs).
    const float difference = std::remainder(BearingOf(event->localPos()) - m_orientation, 360.0f);
    // Strictly inside the sector drawn by the two outer lines, e.g. bearing 350 and orientation 10
    // give -20, which grabs with offset -20.
    if (-m_tolerance < difference && difference < m_tolerance) {
        m_grabOffset = difference;
        m_pressTime = std::chrono::steady_clock::now();
        m_armed = true;
    }
}

void MapLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if (m_armed && !m_turning) {
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - m_pressTime)
                              .count();
        // A move within the hold delay leaves the press armed; if the button is then released, the
        // press places the radar.
        if (held <= m_holdDelay) {
            return;
        }
        m_turning = true;
        m_armed = false;
    }
    if (m_turning) {
        // Subtracting the grab offset keeps the line at the same angle from the pointer as at the
        // press; the result is not brought into [0, 360).
        m_turnedOrientation = BearingOf(event->localPos()) - m_grabOffset;
        repaint();
    }
}

void MapLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_turning) {
            m_orientation = m_turnedOrientation;
            m_turning = false;
            m_armed = false;
            emit orientChanged(m_orientation);
            repaint();
        } else if (m_displayScale > 0.0f && !m_cancelled) {
            m_armed = false;
            // The unrounded release position; a press that missed the line or never started
            // turning ends here.
            emit posChanged(event->localPos());
        }
        m_cancelled = false;
    } else if (event->button() == Qt::RightButton) {
        // A turn cancelled while the left button is held: its release places nothing either.
        m_cancelled = m_turning && (event->buttons() & Qt::LeftButton);
        m_turning = false;
        m_armed = false;
        repaint();
    }
}

void MapLabel::paintEvent(QPaintEvent* /*event*/) {
    if (m_displayScale <= 0.0f) {
        return;
    }
    // Recomputed here as well, so the drawing matches the current geometry.
    UpdateMarker();
    QPainter painter(this);
    const int x = m_markerX;
    const int y = m_markerY;
    auto drawLines = [&](float degrees) {
        const float length = static_cast<float>(m_lineLength);
        // The orientation line and the two sector edges, at plus and minus the tolerance.
        for (const float angle : {degrees, degrees - m_tolerance, degrees + m_tolerance}) {
            const float theta = angle / kDegreesPerRadian;
            painter.drawLine(x, y,
                             static_cast<int>(static_cast<float>(x) + length * std::sin(theta)),
                             static_cast<int>(static_cast<float>(y) - length * std::cos(theta)));
        }
    };
    painter.setPen(QPen(Qt::red));
    painter.drawEllipse(QRect(QPoint(x - 1, y - 1), QPoint(x, y)));
    painter.drawEllipse(QRect(QPoint(x - 2, y - 2), QPoint(x + 1, y + 1)));
    drawLines(m_orientation);
    if (m_turning) {
        painter.setPen(QPen(Qt::blue));
        drawLines(m_turnedOrientation);
    }
}
