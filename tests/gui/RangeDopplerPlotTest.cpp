// Range-Doppler maps on two plot pages: the dB of every cell per channel and of the channels'
// average (the library's value to the last bit), the channel choice and the frame a map chosen
// later shows, the range axis running downwards, what a source without channels gets, and the
// formats refused.
#include "gui/visualization/RangeDopplerPlot.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<float>;

SourceFormat Maps(uint32_t nrChn, uint32_t velocities, uint32_t ranges) {
    SourceFormat f;
    f.type = 2;
    f.nrChn = nrChn;
    f.mult = 1;
    f.frameBytes = nrChn * velocities * ranges * 8;
    f.xMin = -4.0;
    f.xMax = 4.0;
    f.xCount = velocities;
    f.yMin = 0.0;
    f.yMax = 30.0;
    f.yCount = ranges;
    return f;
}

// A frame as a source sends it: channel after channel, range bin after range bin, velocity
// bin after velocity bin.
std::vector<uint8_t> Frame(const SourceFormat& f, const std::vector<Complex>& values) {
    std::vector<uint8_t> bytes(f.frameBytes);
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), std::min(bytes.size(), values.size() * 8));
    }
    return bytes;
}

struct Pages {
    QCustomPlot page0;
    QCustomPlot page1;
    QComboBox channels;
};

void Show(RangeDopplerPlot& plot, QCustomPlot& back, const std::vector<uint8_t>& frame) {
    plot.Prepare(frame.data(), 0);
    ASSERT_TRUE(plot.Fill(back, frame.data(), 0));
}

float Db(Complex z) {
    return 20.0f * std::log10(std::abs(z));
}

TEST(RangeDopplerPlotTest, EveryChannelsMapAndTheAverageInDecibels) {
    const SourceFormat f = Maps(2, 4, 3);
    RangeDopplerPlot plot(f);
    Pages pages;
    plot.Setup(pages.page0, pages.page1, pages.channels, {});
    EXPECT_EQ(pages.channels.count(), 3);
    EXPECT_EQ(pages.channels.itemText(0), "All");
    EXPECT_EQ(pages.channels.itemText(2), "Channel 2");
    ASSERT_EQ(plot.Maps(0).size(), 3u);
    ASSERT_EQ(plot.Maps(1).size(), 3u);

    // Channel 0 holds 1 + cell, channel 1 the same but cell (1, 2) is its negative, so their
    // average vanishes there; cell (0, 0) is zero in both.
    std::vector<Complex> values(2 * 12);
    for (int k = 0; k < 12; ++k) {
        values[k] = Complex(1.0f + k, 0.5f);
        values[12 + k] = values[k];
    }
    const int cancelled = 2 * 4 + 1;
    values[12 + cancelled] = -values[cancelled];
    values[0] = values[12] = Complex(0.0f, 0.0f);
    Show(plot, pages.page0, Frame(f, values));
    // Each map as the combo shows it.
    const std::vector<QCPColorMap*>& maps = plot.Maps(0);
    for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, m));
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                const int k = j * 4 + i;
                const Complex average = (values[k] + values[12 + k]) / 2.0f;
                const float expected = m == 0 ? Db(average) : Db(values[(m - 1) * 12 + k]);
                EXPECT_FLOAT_EQ(maps[m]->data()->cell(i, j), std::isinf(expected) ? 0.0 : expected)
                    << "map " << m << " cell " << i << " " << j;
            }
        }
    }
    EXPECT_EQ(maps[0]->data()->cell(1, 2), 0.0);
    // The colours span the smallest to the largest cell of each map.
    EXPECT_FLOAT_EQ(maps[1]->dataRange().upper, Db(values[11]));
    EXPECT_EQ(maps[1]->dataRange().lower, 0.0);
    // Only the back page was written.
    EXPECT_EQ(plot.Maps(1)[1]->data()->cell(3, 2), 0.0);

    // A frame of zeros gives zeros everywhere.
    Show(plot, pages.page1, Frame(f, {}));
    for (int m = 0; m < 3; ++m) {
        ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, m));
        EXPECT_EQ(plot.Maps(1)[m]->data()->cell(3, 2), 0.0) << m;
        EXPECT_EQ(plot.Maps(1)[m]->data()->cell(0, 0), 0.0) << m;
    }
}

// Magnitudes across the whole float range: every cell must be the float that 20·log10 of the
// magnitude gives through the library's log10 in double, to the last bit.
TEST(RangeDopplerPlotTest, CellsAreTheLibrarysDecibelsToTheLastBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Complex> values = {
        {0.0f, 0.0f},
        {-0.0f, 0.0f},
        {1.0f, 0.0f},
        {0.0f, -1.0f},
        {std::sqrt(0.5f), 0.0f},
        {std::nextafter(std::sqrt(0.5f), 1.0f), 0.0f},
        {std::sqrt(2.0f), 0.0f},
        {std::nextafter(std::sqrt(2.0f), 0.0f), 0.0f},
        {2.0f, 0.0f},
        {std::nextafter(1.0f, 0.0f), 0.0f},
        {std::numeric_limits<float>::denorm_min(), 0.0f},
        {std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min()},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
        {-std::numeric_limits<float>::max(), 1.0f},
        {inf, 0.0f},
        {1.0f, -inf},
        {nan, 1.0f},
        {0.0f, nan},
        {1e-3f, 1e-3f},
        {3.0e5f, -4.0e5f},
    };
    std::mt19937 random(17);
    std::uniform_real_distribution<float> exponent(-45.0f, 38.0f);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    while (values.size() < 65536) {
        values.emplace_back(mantissa(random) * std::pow(10.0f, exponent(random)),
                            mantissa(random) * std::pow(10.0f, exponent(random)));
    }
    const auto cells = static_cast<uint32_t>(values.size());
    const SourceFormat f = Maps(1, cells, 1);
    RangeDopplerPlot plot(f);
    Pages pages;
    plot.Setup(pages.page0, pages.page1, pages.channels, {});
    Show(plot, pages.page0, Frame(f, values));
    // One channel: the average is the channel itself.
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 1));
    int wrong = 0;
    for (int m = 0; m < 2; ++m) {
        for (uint32_t k = 0; k < cells && wrong < 10; ++k) {
            const double re = values[k].real();
            const double im = values[k].imag();
            const auto expected = static_cast<float>(10.0 * std::log10(re * re + im * im));
            const double want = std::isinf(expected) ? 0.0 : expected;
            const double cell = plot.Maps(0)[m]->data()->cell(static_cast<int>(k), 0);
            const bool same = std::isnan(want) ? std::isnan(cell) : cell == want;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << "map " << m << ": " << values[k] << " gives " << cell
                              << ", the library " << want;
            }
        }
    }
}

// Only the shown map is made per frame; a map chosen later shows the frame its page holds,
// also when it is chosen while the worker prepares the next frame.
TEST(RangeDopplerPlotTest, AMapChosenLaterShowsTheFrameItsPageHolds) {
    const SourceFormat f = Maps(2, 3, 2);
    RangeDopplerPlot plot(f);
    Pages pages;
    plot.Setup(pages.page0, pages.page1, pages.channels, {});
    // Frame n: channel c holds n + 10·c + 1 + cell in every cell.
    const auto frame = [&f](int n) {
        std::vector<Complex> values(2 * 6);
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < 6; ++k) {
                values[c * 6 + k] = Complex(n + 10.0f * c + 1.0f + k, 0.0f);
            }
        }
        return Frame(f, values);
    };
    const auto cellOf = [](int n, int map, int k) {
        const float channel0 = n + 1.0f + k;
        const float channel1 = n + 11.0f + k;
        return Db(Complex(map == 0   ? (channel0 + channel1) / 2.0f
                          : map == 1 ? channel0
                                     : channel1,
                          0.0f));
    };
    // Cells and colour range of a page's map hold frame n.
    const auto holds = [&](int page, int map, int n) {
        QCPColorMap& shown = *plot.Maps(page)[map];
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(shown.data()->cell(k % 3, k / 3), cellOf(n, map, k))
                << "page " << page << " map " << map << " frame " << n << " cell " << k;
        }
        EXPECT_FLOAT_EQ(shown.dataRange().lower, cellOf(n, map, 0));
        EXPECT_FLOAT_EQ(shown.dataRange().upper, cellOf(n, map, 5));
    };
    const auto frame0 = frame(0);
    const auto frame1 = frame(1);
    const auto frame2 = frame(2);
    Show(plot, pages.page0, frame0);
    Show(plot, pages.page1, frame1);
    holds(0, 0, 0);
    holds(1, 0, 1);
    // "Channel 2" on both pages, each from its own frame.
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 2));
    holds(0, 2, 0);
    holds(1, 2, 1);
    // A frame prepared while "Channel 2" is shown, filled after "Channel 1" was chosen.
    plot.Prepare(frame2.data(), 0);
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 1));
    ASSERT_TRUE(plot.Fill(pages.page0, frame2.data(), 0));
    holds(0, 1, 2);
    holds(1, 1, 1);
    // Back to "All": the average of the frame each page holds now.
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 0));
    holds(0, 0, 2);
    holds(1, 0, 1);
}

TEST(RangeDopplerPlotTest, RangeRunsDownwardsAndTheComboPicksAMapOnBothPages) {
    const SourceFormat f = Maps(3, 8, 16);
    RangeDopplerPlot plot(f);
    Pages pages;
    plot.Setup(pages.page0, pages.page1, pages.channels, {});
    pages.page0.resize(300, 300);
    pages.page0.replot();
    for (QCustomPlot* page : {&pages.page0, &pages.page1}) {
        EXPECT_TRUE(page->yAxis->rangeReversed());
        EXPECT_EQ(page->yAxis->range(), QCPRange(0.0, 30.0));
        EXPECT_EQ(page->xAxis->range(), QCPRange(-4.0, 4.0));
        EXPECT_EQ(page->yAxis->label(), "Range");
        EXPECT_EQ(page->xAxis->label(), "Velocity");
    }
    // The near end of the range is at the top.
    EXPECT_LT(pages.page0.yAxis->coordToPixel(0.0), pages.page0.yAxis->coordToPixel(30.0));
    const auto visible = [&](int page) {
        std::vector<bool> shown;
        for (QCPColorMap* map : plot.Maps(page)) {
            shown.push_back(map->visible());
        }
        return shown;
    };
    EXPECT_EQ(visible(0), std::vector<bool>({true, false, false, false}));
    // "Channel 1" is the second map, the one of channel 0.
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 1));
    EXPECT_EQ(visible(0), std::vector<bool>({false, true, false, false}));
    EXPECT_EQ(visible(1), visible(0));
    ASSERT_TRUE(plot.SelectChannel(pages.page1, pages.page0, 0));
    EXPECT_EQ(visible(1), std::vector<bool>({true, false, false, false}));
}

TEST(RangeDopplerPlotTest, ASourceWithoutChannelsGetsNoMap) {
    const SourceFormat f = Maps(0, 4, 4);
    RangeDopplerPlot plot(f);
    EXPECT_EQ(plot.CheckFormat(f), "");
    Pages pages;
    plot.Setup(pages.page0, pages.page1, pages.channels, {});
    EXPECT_TRUE(plot.Maps(0).empty());
    EXPECT_EQ(pages.page0.plottableCount(), 0);
    EXPECT_EQ(pages.channels.count(), 1);
    const uint8_t byte = 0;
    plot.Prepare(&byte, 0);
    EXPECT_FALSE(plot.Fill(pages.page0, &byte, 0));
    EXPECT_FALSE(plot.SelectChannel(pages.page1, pages.page0, 0));
}

TEST(RangeDopplerPlotTest, MapsTheFrameCannotHoldAreRefused) {
    struct Case {
        SourceFormat format;
        bool refused;
    };
    SourceFormat shortFrame = Maps(4, 256, 512);
    shortFrame.frameBytes -= 1;
    SourceFormat huge = Maps(4, 65536, 65536);
    huge.frameBytes = 4096;
    const Case cases[] = {{Maps(4, 256, 512), false},
                          {shortFrame, true},
                          {huge, true},
                          {Maps(2, 0, 8), true},
                          {Maps(2, 8, 0), true}};
    for (const Case& c : cases) {
        RangeDopplerPlot plot(c.format);
        EXPECT_EQ(plot.CheckFormat(c.format).empty(), !c.refused)
            << c.format.xCount << " x " << c.format.yCount;
    }
}

}  // namespace
