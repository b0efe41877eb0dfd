#pragma once
// The map adjustment overlay: a transparent layer over a plot page that shows the collected
// target points inside a frame with handles. Dragging the frame moves the points, its corners and
// edge middles scale them, its corner surroundings rotate them and its edges shear them; each
// finished drag is folded into one fitted transform in plot coordinates.
//
// The frame is kept in plot coordinates and turned into pixels through the page's axes whenever
// it is drawn or hit, so it stays on the same plot coordinates when the window is resized. A drag
// whose transform is not finite or cannot be undone (a scale to zero, an extent of zero) is
// refused: the points stay where they were. GUI thread only.
#include "gui/visualization/TargetMap.h"

#include <QCursor>
#include <QLineF>
#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;

class TransformationWidget : public QWidget {
    Q_OBJECT
public:
    enum Kind { kScale = 0, kRotate = 1, kShear = 2, kMove = 3, kNone = 4 };
    enum State { kOverHandle = 0, kDragging = 1, kIdle = 2 };
    enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3, kCentre = 4 };

    TransformationWidget(int shearWidth, int shearHeight, QWidget* parent);
    ~TransformationWidget() override;

    // Starts a new adjustment on the page: the frame inside its viewport (left, top, right,
    // bottom in pixels), the points inside the visible area, an identity fitted transform.
    void SetPoints(QCustomPlot* plot, QCPAbstractPlottable* plottable, int left, int top,
                   int right, int bottom, const std::vector<MapPoint>* points);
    // t = t × fitted: t applies first, then the fitted transform.
    void GetTransform(QTransform& t) const;

    // For tests and screenshots.
    const std::vector<MapPoint>& Points() const { return m_points; }
    const QTransform& Fitted() const { return m_fitted; }
    QPointF CornerCoords(int corner) const { return m_coords[corner]; }
    // The corner's pixel position on the overlay now.
    QPoint CornerPixel(int corner) const;
    int HandleKind() const { return m_kind; }
    int HandleIndex() const { return m_index; }
    int GetState() const { return m_state; }
    // Drags refused because their transform was not usable.
    int RefusedDrags() const { return m_refused; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Region = std::vector<QLineF>;

    bool Ready() const;
    QPointF ToPixels(const QPointF& coords) const;
    QPointF ToCoords(const QPointF& pixels) const;
    // Plot units per pixel along x and y, from the page's axes as they are now.
    QPointF UnitsPerPixel() const;
    void BuildRegions();
    bool FindHandle(const QPointF& position);
    void BuildDrag(const QPoint& position);
    void BuildCursors();

    QPointer<QCustomPlot> m_plot;
    QCPAbstractPlottable* m_plottable = nullptr;
    int m_shearWidth;
    int m_shearHeight;
    int m_kind = kNone;
    int m_state = kIdle;
    int m_index = 8;
    std::vector<MapPoint> m_points;
    QPointF m_coords[5];
    std::vector<Region> m_moveRegions;
    std::vector<Region> m_rotateRegions;
    std::vector<Region> m_scaleRegions;
    std::vector<Region> m_shearRegions;
    QTransform m_fitted;
    QTransform m_drag;
    bool m_dragActive = false;
    bool m_dragUsable = false;
    QPoint m_press;
    int m_refused = 0;
    QCursor m_shearCursors[2];   // horizontal, vertical
    QCursor m_rotateCursors[4];  // top-left, top-right, bottom-right, bottom-left
};
