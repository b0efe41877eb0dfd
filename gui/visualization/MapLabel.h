#pragma once
// The radar marker over the map preview of the target options dialog: a red marker at the
// radar's map position with its orientation line and the two lines of the grab sector. A left
// click places the radar (posChanged with the release point); a press on the orientation line,
// held beyond the hold delay and dragged, turns it (blue lines while turning, orientChanged on
// the left release; the right button cancels). Angles are degrees clockwise from straight up.
// GUI thread only.
#include <QLabel>
#include <QPointF>
#include <chrono>
#include <cstdint>

class MapLabel : public QLabel {
    Q_OBJECT
public:
    explicit MapLabel(QWidget* parent = nullptr);
    ~MapLabel() override;

    // Each setter repaints at once.
    void SetRadarPosition(int x, int y);
    // Where the picture is shown in the label, its shown pixels per map pixel (0 or less: no
    // map, nothing drawn, clicks ignored) and its larger shown side, which sets the line length.
    void SetMapGeometry(int offsetX, int offsetY, float displayScale, int size);
    void SetRadarOrientation(float degrees);

    // For tests and screenshots.
    float Orientation() const { return m_orientation; }
    float TurnedOrientation() const { return m_turnedOrientation; }
    bool Turning() const { return m_turning; }
    bool Armed() const { return m_armed; }
    QPoint Marker() const { return {m_markerX, m_markerY}; }
    int LineLength() const { return m_lineLength; }
    void SetHoldDelay(int64_t milliseconds) { m_holdDelay = milliseconds; }

    // The bearing of a point from the marker, degrees in [0, 360).
    float BearingOf(const QPointF& point) const;

signals:
    void orientChanged(float orientation);
    void posChanged(QPointF point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateMarker();

    float m_tolerance = 30.0f;
    int m_radarX = 0;
    int m_radarY = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    float m_displayScale = 1.0f;
    int m_lineLength = 1;
    float m_orientation = 0.0f;
    int m_markerX = 0;
    int m_markerY = 0;
    int64_t m_holdDelay = 100;
    std::chrono::steady_clock::time_point m_pressTime{};
    bool m_turning = false;
    bool m_armed = false;
    bool m_cancelled = false;  // the right button ended this press's turn: nothing to place
    float m_grabOffset = 0.0f;
    float m_turnedOrientation = 0.0f;
};
