// The radar marker over the map preview, driven by synthetic mouse events as a user's hand
// drives it; the web-map scale formulas and the number texts of the map edits.
#include "GuiTestSupport.h"
#include "gui/visualization/MapLabel.h"
#include "gui/visualization/MapScale.h"
#include "gui/visualization/VisOptionsDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QThread>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The marker's position in label pixels under the fixture's geometry.
const QPointF kCentre(100, 100);

// A marker at (100, 100) of a 200 x 200 label, map shown at scale 1, line length 80.
class MapLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_label.resize(200, 200);
        m_label.show();
        // An offset of 0 and a scale of 1 make label pixels and map pixels coincide, so the radar
        // at (100, 100) is drawn at (100, 100).
        m_label.SetMapGeometry(0, 0, 1.0f, 100);
        m_label.SetRadarPosition(100, 100);
        m_label.SetRadarOrientation(0.0f);
        // The signals are recorded in order, and the tests check their count and values.
        QObject::connect(&m_label, &MapLabel::posChanged,
                         [this](QPointF point) { m_placed.push_back(point); });
        QObject::connect(&m_label, &MapLabel::orientChanged,
                         [this](float orientation) { m_turned.push_back(orientation); });
    }

    // A point 40 pixels from the marker at a bearing (degrees clockwise from up).
    static QPointF At(double bearing) {
        const double radians = bearing * kPi / 180.0;
        // Screen y grows downwards, hence the subtracted cosine: At(90) is (140, 100) and At(180)
        // is (100, 140).
        return {kCentre.x() + 40.0 * std::sin(radians), kCentre.y() - 40.0 * std::cos(radians)};
    }

    void Send(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, point, button, held, Qt::NoModifier);
        // sendEvent delivers the event before returning, so each helper's effect is visible at
        // once.
        QCoreApplication::sendEvent(&m_label, &event);
    }
    void Press(QPointF point, Qt::MouseButton button = Qt::LeftButton) {
        Send(QEvent::MouseButtonPress, point, button, button);
    }
    void Move(QPointF point, Qt::MouseButtons held = Qt::LeftButton) {
        Send(QEvent::MouseMove, point, Qt::NoButton, held);
    }
    void Release(QPointF point, Qt::MouseButton button = Qt::LeftButton,
                 Qt::MouseButtons stillHeld = Qt::NoButton) {
        // `stillHeld` lets a right-button release arrive while the left button is still down.
        Send(QEvent::MouseButtonRelease, point, button, stillHeld);
    }

    MapLabel m_label;
    std::vector<QPointF> m_placed;  // posChanged, in order
    std::vector<float> m_turned;    // orientChanged, in order
};

struct GrabCase {
    const char* name;
    float orientation;
    QPointF press;
    bool grabs;
};

TEST_F(MapLabelTest, APressGrabsTheLineOnlyWithinTheToleranceOnEitherSideAndAcrossNorth) {
    // The press point (100, 60) is bearing 0. A press grabs only when it is less than 30 degrees
    // from the line, measured across north: 331 is 29 degrees off, 350 against bearing 10 is 20
    // off, and -10 and 370 count as 350 and 10.
    const GrabCase cases[] = {
        {"29 degrees off", 29.0f, QPointF(100, 60), true},
        {"exactly 30 degrees off", 30.0f, QPointF(100, 60), false},
        {"29 degrees off the other way", 331.0f, QPointF(100, 60), true},
        {"30 degrees off the other way", 330.0f, QPointF(100, 60), false},
        {"orientation 350, bearing 10", 350.0f, At(10.0), true},
        {"orientation turned below 0", -10.0f, At(350.0), true},
        {"orientation beyond 360", 370.0f, At(10.0), true},
        {"on the line to the right", 90.0f, QPointF(140, 100), true},
        {"opposite the line", 0.0f, QPointF(100, 140), false},
    };
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_label.SetRadarOrientation(c.orientation);
        Press(c.press);
        EXPECT_EQ(m_label.Armed(), c.grabs);
        // Released after each case, so the next press starts with nothing grabbed.
        Release(c.press);
    }
    // The right button never grabs, even on the line.
    Press(QPointF(100, 60), Qt::RightButton);
    EXPECT_FALSE(m_label.Armed());
}

TEST_F(MapLabelTest, AReleaseWithoutADragPlacesTheRadarHoweverLongTheButtonWasHeld) {
    Press(QPointF(100, 60));
    ASSERT_TRUE(m_label.Armed());
    // Longer than the hold delay, yet a release without a move still places the radar.
    GuiTest::Pass(150);
    Release(QPointF(101.4, 59.6));
    ASSERT_EQ(m_placed.size(), 1u);
    // The emitted position is the release point itself, not the press point and not rounded.
    EXPECT_EQ(m_placed[0], QPointF(101.4, 59.6));
    EXPECT_TRUE(m_turned.empty());
    EXPECT_FLOAT_EQ(m_label.Orientation(), 0.0f);
}

TEST_F(MapLabelTest, HoldingBeyondTheDelayAndDraggingTurnsTheLineAndTheLeftReleaseSetsIt) {
    m_label.SetRadarOrientation(10.0f);
    Press(QPointF(100, 60));  // bearing 0: grabbed 10 degrees before the line
    GuiTest::Pass(150);
    Move(QPointF(140, 100));  // bearing 90
    EXPECT_TRUE(m_label.Turning());
    // The turn keeps the grab offset: the new bearing plus the orientation minus the press bearing
    // gives 90 + 10 - 0 = 100, and later 270 + 10 = 280. Orientation() itself holds 10 until the
    // release.
    EXPECT_FLOAT_EQ(m_label.TurnedOrientation(), 100.0f);
    Move(QPointF(60, 100));  // bearing 270: not wrapped
    EXPECT_FLOAT_EQ(m_label.TurnedOrientation(), 280.0f);
    EXPECT_FLOAT_EQ(m_label.Orientation(), 10.0f);
    Release(QPointF(60, 100));
    EXPECT_FALSE(m_label.Turning());
    EXPECT_FLOAT_EQ(m_label.Orientation(), 280.0f);
    ASSERT_EQ(m_turned.size(), 1u);
    EXPECT_FLOAT_EQ(m_turned[0], 280.0f);
    EXPECT_TRUE(m_placed.empty());
}

TEST_F(MapLabelTest, TheRightButtonCancelsATurnAndTheLeftReleaseAfterItPlacesNothing) {
    Press(QPointF(100, 60));
    GuiTest::Pass(150);
    Move(QPointF(140, 100));
    ASSERT_TRUE(m_label.Turning());
    // The right button released while the left is still held cancels the turn: the orientation
    // stays 0 and no signal is sent.
    Release(QPointF(140, 100), Qt::RightButton, Qt::LeftButton);
    EXPECT_FALSE(m_label.Turning());
    EXPECT_FLOAT_EQ(m_label.Orientation(), 0.0f);
    EXPECT_TRUE(m_turned.empty());
    Release(QPointF(140, 100));  // the left button after the cancel places nothing
    EXPECT_TRUE(m_placed.empty());
    EXPECT_FLOAT_EQ(m_label.Orientation(), 0.0f);
    // After the cancel, a fresh click places the radar again.
    Press(QPointF(100, 60));
    Release(QPointF(100, 60));
    EXPECT_EQ(m_placed.size(), 1u);
}

TEST_F(MapLabelTest, ADragBeforeTheHoldDelayOrOffTheLineDoesNotTurn) {
    // With a delay of 60 s the drag comes too early to turn, so the release places the radar.
    m_label.SetHoldDelay(60000);
    Press(QPointF(100, 60));
    Move(QPointF(140, 100));
    EXPECT_FALSE(m_label.Turning());
    Release(QPointF(140, 100));
    EXPECT_EQ(m_placed.size(), 1u);

    m_label.SetHoldDelay(100);
    Press(QPointF(100, 140));  // behind the marker
    GuiTest::Pass(150);
    Move(QPointF(140, 100));
    EXPECT_FALSE(m_label.Turning());
    Move(QPointF(100, 60), Qt::NoButton);  // no button held: nothing happens
    EXPECT_FALSE(m_label.Turning());
}

TEST_F(MapLabelTest, WithoutAMapClicksAreIgnoredAndTheMarkerFollowsTheGeometry) {
    // The marker is the offset plus the position times the scale: (30 + 100 × 0.5, 20 + 100 × 0.5)
    // = (80, 70). In both setups the line is 0.8 of the given length: 300 gives 240 and 100 gives
    // 80.
    m_label.SetMapGeometry(30, 20, 0.5f, 300);
    EXPECT_EQ(m_label.Marker(), QPoint(80, 70));
    EXPECT_EQ(m_label.LineLength(), 240);
    // A scale of 0 means no map: a press does not grab and a release places nothing.
    m_label.SetMapGeometry(0, 0, 0.0f, 0);
    Press(QPointF(0, 0));
    EXPECT_FALSE(m_label.Armed());
    Release(QPointF(10, 10));
    EXPECT_TRUE(m_placed.empty());
}

enum class Formula { kOsm, kGoogle };

struct ScaleCase {
    Formula formula;
    double latitude;
    double zoom;
    const char* shown;  // as the scale edit shows it; nullptr: refused
};

TEST(MapNumbersTest, WebMapScalesInFloatingPointAndZoomsOutsideTheServedRangeAreRefused) {
    const double nan = std::nan("");
    // OpenStreetMap at zoom 18 on the equator gives 156543.03393 / 2^18 = 0.597164. At latitude 60
    // the cosine, 0.5, halves that to 0.298582, and ±30 give the same value. At zoom 18.5
    // OpenStreetMap drops the fraction, while Google divides by 2^18.5, giving 0.422259. Zooms
    // past 30, negative zooms, and non-finite zooms or latitudes are refused.
    const ScaleCase cases[] = {
        {Formula::kOsm, 0.0, 18.0, "0.597164"},
        {Formula::kOsm, 60.0, 18.0, "0.298582"},
        {Formula::kOsm, 0.0, 0.0, "156543.03393"},
        {Formula::kGoogle, 0.0, 0.0, "156543.03392"},
        {Formula::kOsm, 0.0, 18.5, "0.597164"},
        {Formula::kGoogle, 0.0, 18.5, "0.422259"},
        {Formula::kOsm, -30.0, 18.0, "0.517159"},
        {Formula::kOsm, 30.0, 18.0, "0.517159"},
        {Formula::kOsm, 0.0, 23.0, "0.018661"},  // beyond 32-bit shifts
        {Formula::kOsm, 0.0, 30.0, "0.000146"},
        {Formula::kOsm, 0.0, 30.5, nullptr},
        {Formula::kGoogle, 0.0, 31.0, nullptr},
        {Formula::kOsm, 0.0, -1.0, nullptr},
        {Formula::kGoogle, 0.0, -0.5, nullptr},
        {Formula::kOsm, 0.0, 1e12, nullptr},
        {Formula::kOsm, 0.0, nan, nullptr},
        {Formula::kGoogle, nan, 18.0, nullptr},
        {Formula::kGoogle, 0.0, HUGE_VAL, nullptr},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.zoom));
        // The result is empty when the inputs are refused.
        const auto scale = c.formula == Formula::kOsm ? MapScale::OpenStreetMap(c.latitude, c.zoom)
                                                      : MapScale::GoogleMaps(c.latitude, c.zoom);
        if (c.shown == nullptr) {
            EXPECT_FALSE(scale.has_value());
        } else {
            ASSERT_TRUE(scale.has_value());
            EXPECT_EQ(VisOptionsDialog::FormatNumber(*scale), c.shown);
        }
    }
}

TEST(MapNumbersTest, FormatNumberGivesSixDecimalsWithoutTheTrailingZerosBeyondTheFirst) {
    // Values are rounded to six decimals, then trailing zeros are dropped down to one:
    // 1234.5678901 becomes 1234.567890 and then 1234.56789, and 0.0000001 becomes 0.000000 and
    // then 0.0.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},         {45.0, "45.0"},     {2.5, "2.5"},
        {0.125, "0.125"},     {-20.0, "-20.0"},   {1234.5678901, "1234.56789"},
        {0.0000001, "0.0"},   {-0.5, "-0.5"},     {1e6, "1000000.0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(VisOptionsDialog::FormatNumber(value), text) << value;
    }
}

}  // namespace
