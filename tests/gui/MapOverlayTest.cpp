// The map adjustment overlay over a plot page, driven by synthetic mouse events as a user drags
// it: moving the frame, scaling by an edge, shearing by a strip, cancelling with the right button,
// drags that would scale to nothing or divide by a frame of no width, and a resize that keeps the
// frame on its plot coordinates.
#include "GuiTestSupport.h"
#include "gui/visualization/PlotTransformWidget.h"
#include "gui/visualization/TransformationWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <qcustomplot.h>

namespace {

// The event is delivered with sendEvent, so the widget has handled it before Mouse returns and no
// event loop has to run; the global position is derived from the widget-local point.
void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Hover, press, move, release: one drag with the left button.
void Drag(QWidget& widget, QPoint from, QPoint to) {
    // The buttonless hover comes first so the overlay can pick the handle under the cursor before
    // the press, as the drag test checks after its own hover.
    Mouse(widget, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move reports no single button but carries the held left button in its button set, as Qt
    // reports moves during a drag.
    Mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class MapOverlayTest : public ::testing::Test {
public:
    // Each fixture shows a 600 by 400 area with one plot whose axes span 0..30 and 0..20. The
    // resize, show and replot come before ShowOverlay, and the pending events are then run, so
    // that the viewport and the axes' pixel mapping reflect a widget that has been laid out.
    void SetUp() override {
        m_area = std::make_unique<PlotTransformWidget>(nullptr);
        m_plot = new QCustomPlot();
        m_area->Stack().addWidget(m_plot);
        m_curve = new QCPCurve(m_plot->xAxis, m_plot->yAxis);
        m_plot->xAxis->setRange(0, 30);
        m_plot->yAxis->setRange(0, 20);
        m_area->resize(600, 400);
        m_area->show();
        m_plot->replot();
        m_area->ShowOverlay();
        QApplication::processEvents();
    }

    TransformationWidget& Overlay() { return m_area->Overlay(); }

    // The frame bounds are the viewport's pixel edges, and the first test shows that only points
    // inside both axis ranges are kept.
    void Start(const std::vector<MapPoint>& points) {
        const QRect viewport = m_plot->viewport();
        Overlay().SetPoints(m_plot, m_curve, viewport.left(), viewport.top(), viewport.right(),
                            viewport.bottom(), &points);
    }

    QPoint Pixel(int corner) { return Overlay().CornerPixel(corner); }

    std::unique_ptr<PlotTransformWidget> m_area;
    QCustomPlot* m_plot = nullptr;
    QCPCurve* m_curve = nullptr;
};

// All three points lie inside 0..30 by 0..20, and only the middle one is blue, so both the order
// and the colour of the kept points can be checked.
const std::vector<MapPoint> kPoints = {{10, 8, Qt::red}, {15, 12, Qt::blue}, {20, 6, Qt::red}};

TEST_F(MapOverlayTest, OpensWithAFrameInsideThePageAndThePointsOfTheVisibleArea) {
    std::vector<MapPoint> points = kPoints;
    points.push_back({-3, 5, Qt::red});  // left of the visible area
    points.push_back({10, 25, Qt::red});  // above it
    Start(points);
    // The two extra points lie outside the axis ranges, so three remain; index 1 being blue shows
    // that the input order is kept.
    ASSERT_EQ(Overlay().Points().size(), 3u);
    EXPECT_EQ(Overlay().Points()[1].colour, static_cast<int32_t>(Qt::blue));
    const QRect viewport = m_plot->viewport();
    // The frame is inset by a fifth of the viewport's extent, using integer division: for a
    // viewport from 0 to 599, dx is 119.
    const int dx = (viewport.right() - viewport.left()) / 5;
    const int dy = (viewport.bottom() - viewport.top()) / 5;
    EXPECT_EQ(Pixel(TransformationWidget::kTopLeft), QPoint(viewport.left() + dx, viewport.top() + dy));
    EXPECT_EQ(Pixel(TransformationWidget::kBottomRight),
              QPoint(viewport.right() - dx, viewport.bottom() - dy));
    // No drag has happened yet, so the fitted transform must still be the identity.
    EXPECT_TRUE(Overlay().Fitted().isIdentity());
}

// One drag and where it leaves the first point (10, 8) and the fitted transform.
struct DragCase {
    const char* name;
    // These are built from the fixture after Start, because the handle positions depend on where
    // the frame was placed.
    std::function<QPoint(MapOverlayTest&)> from;
    QPoint by;
    // Kind and index are what the hover alone must select, before any button is pressed.
    int kind;
    int index;
    // upp: plot units per pixel along x and y.
    std::function<QPointF(const QPointF& p, const QPointF& tl, const QPointF& br, QPointF upp)>
        expected;
};

class OverlayDragTest : public MapOverlayTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(OverlayDragTest, MovesThePointsAsTheHandleSays) {
    const DragCase& c = GetParam();
    Start(kPoints);
    const QPointF tl = Overlay().CornerCoords(TransformationWidget::kTopLeft);
    const QPointF br = Overlay().CornerCoords(TransformationWidget::kBottomRight);
    // Plot units per pixel are taken over ten pixels. The y difference is reversed because pixel y
    // grows downwards while plot y grows upwards, which keeps upp.y positive.
    const QPointF upp((m_plot->xAxis->pixelToCoord(10) - m_plot->xAxis->pixelToCoord(0)) / 10,
                      (m_plot->yAxis->pixelToCoord(0) - m_plot->yAxis->pixelToCoord(10)) / 10);
    const QPoint from = c.from(*this);
    Mouse(Overlay(), QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Overlay().HandleKind(), c.kind);
    EXPECT_EQ(Overlay().HandleIndex(), c.index);
    Drag(Overlay(), from, from + c.by);
    // Each point is checked twice: the overlay's stored points, and Fitted() applied to the
    // original point. Both must match the case's formula, so the stored points and the transform
    // agree.
    for (size_t i = 0; i < kPoints.size(); ++i) {
        const QPointF want = c.expected(QPointF(kPoints[i].x, kPoints[i].y), tl, br, upp);
        EXPECT_NEAR(Overlay().Points()[i].x, want.x(), 1e-6) << i;
        EXPECT_NEAR(Overlay().Points()[i].y, want.y(), 1e-6) << i;
        const QPointF fitted = Overlay().Fitted().map(QPointF(kPoints[i].x, kPoints[i].y));
        EXPECT_NEAR(fitted.x(), want.x(), 1e-6) << i;
        EXPECT_NEAR(fitted.y(), want.y(), 1e-6) << i;
    }
    EXPECT_EQ(Overlay().RefusedDrags(), 0);
}

QPoint Centre(MapOverlayTest& t) {
    // This is the midpoint of corners 0 and 3, which the move handle (index 8) must cover.
    return (t.Overlay().CornerPixel(0) + t.Overlay().CornerPixel(3)) / 2;
}
QPoint RightMiddle(MapOverlayTest& t) {
    return QPoint(t.Overlay().CornerPixel(1).x(), Centre(t).y());
}
QPoint LeftMiddle(MapOverlayTest& t) {
    return QPoint(t.Overlay().CornerPixel(0).x(), Centre(t).y());
}
QPoint TopStrip(MapOverlayTest& t) {
    // On the top edge, clear of the corner and middle handles.
    return t.Overlay().CornerPixel(0) + QPoint(40, 0);
}

const DragCase kDrags[] = {
    {"MoveTenPixelsRight", Centre, {10, 0}, TransformationWidget::kMove, 8,
     [](const QPointF& p, const QPointF&, const QPointF&, QPointF upp) {
         // A ten-pixel drag to the right adds ten pixels' worth of plot units to x.
         return p + QPointF(10 * upp.x(), 0);
     }},
    {"MoveUpAndLeft", Centre, {-20, -10}, TransformationWidget::kMove, 8,
     [](const QPointF& p, const QPointF&, const QPointF&, QPointF upp) {
         // Ten pixels up on screen is plus ten pixels' worth in plot y, because the two axes run
         // in opposite directions.
         return p + QPointF(-20 * upp.x(), 10 * upp.y());
     }},
    {"RightEdgeOutwards", RightMiddle, {12, 0}, TransformationWidget::kScale, 5,
     [](const QPointF& p, const QPointF& tl, const QPointF& br, QPointF) {
         // The left edge stays fixed and distances from it scale by (12 + e) / e. For example,
         // with e = 18, a point 9 units right of the left edge ends up 9 * 30 / 18 = 15 units
         // right of it.
         const double e = br.x() - tl.x();
         return QPointF(tl.x() + (p.x() - tl.x()) * (12 + e) / e, p.y());
     }},
    {"LeftEdgeOutwards", LeftMiddle, {-12, 0}, TransformationWidget::kScale, 7,
     [](const QPointF& p, const QPointF& tl, const QPointF& br, QPointF) {
         const double e = br.x() - tl.x();
         // This mirrors the right-edge case: the right edge stays fixed and distances from it
         // scale by the same factor.
         return QPointF(br.x() + (p.x() - br.x()) * (12 + e) / e, p.y());
     }},
    {"TopStripShearOfOne", TopStrip, {100, 0}, TransformationWidget::kShear, 4,
     [](const QPointF& p, const QPointF&, const QPointF& br, QPointF) {
         // A shear of one shifts x by the point's height above the bottom edge and leaves y
         // unchanged. If br.y were 4, the point (10, 8) would go to (14, 8).
         return QPointF(p.x() + (p.y() - br.y()), p.y());
     }},
};

INSTANTIATE_TEST_SUITE_P(Drags, OverlayDragTest, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapOverlayTest, ARightPressDuringADragPutsThePointsBack) {
    Start(kPoints);
    const QPoint from = Centre(*this);
    Mouse(Overlay(), QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    Mouse(Overlay(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(Overlay(), QEvent::MouseMove, from + QPoint(30, 5), Qt::NoButton, Qt::LeftButton);
    Mouse(Overlay(), QEvent::MouseButtonPress, from + QPoint(30, 5), Qt::RightButton,
          Qt::LeftButton | Qt::RightButton);
    Mouse(Overlay(), QEvent::MouseButtonRelease, from + QPoint(30, 5), Qt::LeftButton,
          Qt::NoButton);
    // The right press cancels the drag, so the left release that follows must not apply the
    // 30-pixel move.
    EXPECT_EQ(Overlay().GetState(), TransformationWidget::kIdle);
    EXPECT_TRUE(Overlay().Fitted().isIdentity());
    EXPECT_EQ(Overlay().Points()[0].x, 10.0);
    EXPECT_EQ(Overlay().Points()[0].y, 8.0);
}

TEST_F(MapOverlayTest, DragsThatCannotBeUndoneAreRefused) {
    // One plot unit per pixel, so the frame is a whole number of units wide.
    m_plot->xAxis->setRange(0, m_plot->axisRect()->width());
    m_plot->replot();
    Start(kPoints);
    const QPointF tl = Overlay().CornerCoords(TransformationWidget::kTopLeft);
    const QPointF br = Overlay().CornerCoords(TransformationWidget::kBottomRight);
    const int width = static_cast<int>(std::lround(br.x() - tl.x()));
    ASSERT_NEAR(width, br.x() - tl.x(), 1e-6);
    // The right edge dragged left by as many pixels as the frame is wide in plot units: a scale
    // of zero.
    Drag(Overlay(), RightMiddle(*this), RightMiddle(*this) - QPoint(width, 0));
    EXPECT_EQ(Overlay().RefusedDrags(), 1);
    EXPECT_TRUE(Overlay().Fitted().isIdentity());
    EXPECT_EQ(Overlay().Points()[0].x, 10.0);

    // A frame of no width (an empty page): its edge scale divides by zero and is refused.
    std::vector<MapPoint> none;
    const QRect viewport = m_plot->viewport();
    // The left and right edges are both 300, so the frame has zero width and holds no points.
    Overlay().SetPoints(m_plot, m_curve, 300, viewport.top(), 300, viewport.bottom(), &none);
    const QPoint edge(300, (viewport.top() + viewport.bottom()) / 2);
    Drag(Overlay(), edge, edge + QPoint(15, 0));
    // The counter counts every refusal, so the second one brings it to 2.
    EXPECT_EQ(Overlay().RefusedDrags(), 2);
    EXPECT_TRUE(Overlay().Fitted().isIdentity());
}

TEST_F(MapOverlayTest, TwoDragsComposeAndTheWindowsTransformAppliesFirst) {
    Start(kPoints);
    Drag(Overlay(), Centre(*this), Centre(*this) + QPoint(10, 0));
    Drag(Overlay(), RightMiddle(*this), RightMiddle(*this) + QPoint(6, 0));
    QTransform window;
    window.rotate(30);
    QTransform total = window;
    // GetTransform composes into a transform that already holds the window's rotation.
    Overlay().GetTransform(total);
    const QPointF p(4, 9);
    const QPointF afterWindow = window.map(p);
    // The points after both drags are where the fitted transform takes them.
    const QPointF fitted = Overlay().Fitted().map(QPointF(kPoints[0].x, kPoints[0].y));
    EXPECT_NEAR(Overlay().Points()[0].x, fitted.x(), 1e-9);
    // The check total(p) = Fitted(window(p)) means the window's rotation applies first and the
    // fitted transform after it.
    EXPECT_NEAR(total.map(p).x(), Overlay().Fitted().map(afterWindow).x(), 1e-9);
    EXPECT_NEAR(total.map(p).y(), Overlay().Fitted().map(afterWindow).y(), 1e-9);
}

TEST_F(MapOverlayTest, AResizeKeepsTheFrameOnItsPlotCoordinates) {
    Start(kPoints);
    const QPointF tl = Overlay().CornerCoords(TransformationWidget::kTopLeft);
    const QPointF br = Overlay().CornerCoords(TransformationWidget::kBottomRight);
    // The sizes end at the original 600 by 400. The top-left plot coordinates must be exactly
    // unchanged, while the bottom-right pixel is allowed to differ by up to one pixel because
    // pixels are integers.
    for (const QSize size : {QSize(900, 500), QSize(300, 250), QSize(600, 400)}) {
        m_area->resize(size);
        QApplication::processEvents();
        // The replot is needed after the events run, so that coordToPixel uses the new axis rect.
        m_plot->replot();
        EXPECT_EQ(Overlay().CornerCoords(TransformationWidget::kTopLeft), tl);
        const QPoint pixel = Pixel(TransformationWidget::kBottomRight);
        EXPECT_NEAR(pixel.x(), m_plot->xAxis->coordToPixel(br.x()), 1.0) << size.width();
        EXPECT_NEAR(pixel.y(), m_plot->yAxis->coordToPixel(br.y()), 1.0) << size.width();
    }
    // A move after the resize still follows the mouse.
    const double upp = m_plot->xAxis->pixelToCoord(10) - m_plot->xAxis->pixelToCoord(0);
    Drag(Overlay(), Centre(*this), Centre(*this) + QPoint(10, 0));
    EXPECT_NEAR(Overlay().Points()[0].x, 10 + upp, 1e-6);
}

}  // namespace
