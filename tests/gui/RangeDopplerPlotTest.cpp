// Range-Doppler maps on two plot pages: the dB of every cell per channel and of the channels'
// average, the channel choice, the range axis running downwards, what a source without channels
// gets, and the formats refused.
#include "gui/visualization/RangeDopplerPlot.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <cmath>
#include <complex>
#include <cstring>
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
    const std::vector<QCPColorMap*>& maps = plot.Maps(0);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int k = j * 4 + i;
            const Complex average = (values[k] + values[12 + k]) / 2.0f;
            const double zeroOr = [](float v) { return std::isinf(v) ? 0.0 : v; }(Db(average));
            EXPECT_FLOAT_EQ(maps[0]->data()->cell(i, j), zeroOr) << i << " " << j;
            EXPECT_FLOAT_EQ(maps[1]->data()->cell(i, j), k == 0 ? 0.0 : Db(values[k]));
            EXPECT_FLOAT_EQ(maps[2]->data()->cell(i, j), k == 0 ? 0.0 : Db(values[12 + k]));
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
    for (QCPColorMap* map : plot.Maps(1)) {
        EXPECT_EQ(map->data()->cell(3, 2), 0.0);
        EXPECT_EQ(map->data()->cell(0, 0), 0.0);
    }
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
