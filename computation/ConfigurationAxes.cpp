// Axis rules shared by the level parsers and the readers that size a client's data from its
// configuration alone: range axis, velocity axis, detection windows and range thresholds; and
// the detection lists' angle axis.
#include "computation/ConfigurationBase.h"

#include "computation/CentredAxis.h"
#include "computation/LevelParsing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace LevelParsing;

namespace {

// Whole steps toward zero; a count within rounding error of a whole number is that number, so a
// range on a bin gives that bin.
int32_t StepsBelow(double steps) {
    // A count within 1e-9 of a whole number is replaced by that number before conversion, so
    // 6.9999999999 becomes 7 while 6.99 is passed on as it is.
    const double whole = std::round(steps);
    return SafeInt(std::fabs(steps - whole) < 1e-9 ? whole : steps);
}

// A reader's parameters without the defaults a parse reports back: a probe changes nothing.
class ProbeReader : public ConfigReader {
public:
    explicit ProbeReader(ConfigReader& reader) : m_reader(reader) {}
    // Drops the defaults the parse reports back, so probing writes nothing into the wrapped
    // reader.
    void AddDefaults(std::map<std::string, ConfigData>& /*defaults*/) override {}
    bool GetConfig(const std::string& name, ConfigData& value) override {
        return m_reader.GetConfig(name, value);
    }

private:
    // Refers to the caller's reader, which must outlive the probe.
    ConfigReader& m_reader;
};

}  // namespace

// Clips the window [RMin, RMax] to the measurable ranges, snaps it to range bins and writes the
// bins, count, step and snapped limits back into config; first, last and count return the same
// cut.
void ConfigurationBase::ComputeRangeAxis(RangeProfileConfig& config, double& first, double& last,
                                         uint32_t& count) {
    const double slope2 =
        config.TRampUp == 0.0 ? 0.0 : 2.0 * (config.fStop - config.fStrt) / config.TRampUp;
    // dR = fs / NFFT * c / slope2 is the width of one range bin in metres; it is 0 where the ramp
    // has no slope or there is no FFT length.
    const double dR = config.NFFT < 1 || slope2 == 0.0
                          ? 0.0
                          : config.fs * (1.0 / config.NFFT) * kSpeedOfLight / slope2;
    // No axis without a ramp, an FFT length or a usable bin width.
    if (config.TRampUp == 0.0 || config.NFFT < 1 || !std::isfinite(dR) || dR == 0.0) {
        first = 0.0;
        last = 0.0;
        count = 0;
        return;
    }
    const int32_t half = config.NFFT / 2;
    // For an even NFFT this equals (NFFT / 2 - 1) * dR, the range of the bin just below half.
    const double rangeMax =
        ((0.5 * config.NFFT - 1.0) / config.NFFT) * config.fs * kSpeedOfLight / slope2;
    if (config.RMin > config.RMax) {
        std::swap(config.RMin, config.RMax);
    }
    // A window wholly below zero keeps its width from 0: RMin -5 and RMax -2 become 0 and 3. A
    // window straddling zero is only cut at 0.
    if (config.RMin < 0.0) {
        if (config.RMax < 0.0) {
            config.RMax = config.RMax - config.RMin;
        }
        config.RMin = 0.0;
    }
    // A window wholly above rangeMax slides down to end there, keeping its width but never
    // starting below 0.
    if (config.RMax > rangeMax) {
        if (config.RMin > rangeMax) {
            const double width = config.RMax - config.RMin;
            config.RMin = std::max(0.0, rangeMax - width);
        }
        config.RMax = rangeMax;
    }
    const int32_t iMin = SafeInt(Nearest(config.RMin / dR));
    // The upper bin is one past the bin nearest RMax: with dR 0.5, RMin 1 and RMax 5 give bins 2
    // and 11 and a count of 10, and the cut runs from 1.0 to 5.5 m.
    const int32_t iMax = SafeInt(Nearest(config.RMax / dR) + 1.0);
    // Bins outside 0 .. half fall back to the axis ends, as does a top bin below the bottom one.
    config.minBin = (iMin >= 0 && iMin <= half) ? iMin : 0;
    config.maxBin = (iMax >= config.minBin && iMax <= half) ? iMax : half;
    first = config.minBin * dR;
    last = config.maxBin * dR;
    count = static_cast<uint32_t>(config.maxBin - config.minBin + 1);
    config.RMin = first;
    config.RMax = last;
    config.binCount = static_cast<int32_t>(count);
    // The step is the spacing of the bins, (last - first) / (count - 1): bin k of the cut lies at
    // first + k * step, where the range profile has it.
    config.rangeStep = dR;
}

void ConfigurationBase::ComputeVelocityAxis(RangeDopplerConfig& config, double& rangeFirst,
                                            double& rangeLast, uint32_t& rangeCount,
                                            double& velFirst, double& velLast, uint32_t& velCount) {
    // Every output is zeroed first, so each early return leaves an empty axis and config
    // untouched.
    rangeFirst = 0.0;
    rangeLast = 0.0;
    rangeCount = 0;
    velFirst = 0.0;
    velLast = 0.0;
    velCount = 0;
    const int32_t M = config.NFFT;
    if (M < 1 || config.Tp == 0.0) {
        return;
    }
    const double fc = (config.fStrt + config.fStop) * 0.5;
    // The step is the spacing of the map's bins, (last - first) / (M - 1): bin q lies at
    // first + q * step, where the map has it, and bin M / 2 at exactly 0 m/s.
    const double step = 1.0 / M / config.Tp * kSpeedOfLight / (2 * fc);
    // The map's bins in the centred order, from the most negative velocity to the highest.
    const double first = CentredAxis::Offset(0, M) * step;
    // With M 8 the offsets run from -4 to 3, so the axis spans -4 to 3 steps with zero at bin 4; M
    // 7 spans -3 to 3 steps.
    const double lastValue = static_cast<double>(CentredAxis::Offset(M - 1, M)) / M / config.Tp *
                             kSpeedOfLight / (2 * fc);
    // A zero centre frequency makes the step non-finite, and the axis is then left empty.
    if (!std::isfinite(first) || !std::isfinite(lastValue)) {
        return;
    }
    velFirst = first;
    velLast = lastValue;
    velCount = static_cast<uint32_t>(M);
    config.velFirst = velFirst;
    config.velLast = velLast;
    config.velCount = M;
    config.velStep = step;
    // The range outputs only pass on what config already holds; a negative count becomes 0.
    rangeFirst = config.rangeFirst;
    rangeLast = config.rangeLast;
    rangeCount = static_cast<uint32_t>(std::max(config.rangeCount, 0));
}

// Moves the velocity window onto the axis, snaps its edges to bins, derives the velocity bins to
// search and snaps the two range thresholds to range bins. false means the window's bins fell off
// the axis.
bool ConfigurationBase::ComputeDetectionWindows(DetectionListConfig& config) {
    // The window keeps its width where it is moved onto the axis.
    if (config.velFirst > config.minVel) {
        // A window wholly below the axis slides up to start at velFirst, keeping its width.
        if (config.velFirst > config.maxVel) {
            config.maxVel = config.maxVel - config.minVel + config.velFirst;
        }
        config.minVel = config.velFirst;
    }
    // A window wholly above slides down to end at velLast, keeping its width but not starting
    // before velFirst.
    if (config.maxVel > config.velLast) {
        if (config.minVel > config.velLast) {
            config.minVel =
                std::max(config.velFirst, config.velLast - (config.maxVel - config.minVel));
        }
        config.maxVel = config.velLast;
    }
    // Each edge to its nearest bin, counted from the first: an edge on a bin stays on it even
    // where the division comes out a little below the whole number.
    const int32_t minVelBin =
        SafeInt(std::floor((config.minVel - config.velFirst) / config.velStep + 0.5));
    const int32_t maxVelBin =
        SafeInt(std::floor((config.maxVel - config.velFirst) / config.velStep + 0.5));
    // Bins outside the axis would make the search segments reach outside the map.
    if (minVelBin < 0 || minVelBin >= config.velCount || maxVelBin < 0 ||
        maxVelBin >= config.velCount) {
        // On this return config keeps the moved minVel and maxVel.
        return false;
    }
    config.minVelBin = minVelBin;
    config.maxVelBin = maxVelBin;
    config.minVel = config.minVelBin * config.velStep + config.velFirst;
    config.maxVel = config.maxVelBin * config.velStep + config.velFirst;
    const bool top = config.maxVelBin == config.velCount - 1;
    config.touchesFirst = false;
    config.touchesLast = false;
    // With useVel the window itself is searched. Bins 0 and velCount - 1 never enter a segment and
    // are flagged by touchesFirst and touchesLast instead. With velCount 64 and a window of 0 ..
    // 63, the segment is 1 .. 62 and both ends are flagged.
    if (config.useVel) {
        config.singleSegment = true;
        config.segment1Start = config.minVelBin;
        config.segment1Length = config.maxVelBin - config.minVelBin + 1;
        if (config.minVelBin == 0) {
            config.segment1Start = 1;
            config.segment1Length = config.maxVelBin;
            config.touchesFirst = true;
        }
        if (top) {
            config.segment1Length -= 1;
            config.touchesLast = true;
        }
    } else if (config.minVelBin == 0 && top) {
        // Without useVel the bins outside the window are searched, leaving one bin free on each
        // side of it and leaving out the axis ends. In this case the window covers the whole axis,
        // and every bin is still marked as searched.
        config.singleSegment = true;
        config.touchesFirst = true;
        config.touchesLast = true;
        config.segment1Start = 1;
        config.segment1Length = config.velCount - 2;
    } else if (config.minVelBin == 0) {
        config.singleSegment = true;
        config.segment1Start = config.maxVelBin + 2;
        config.segment1Length = config.velCount - config.maxVelBin - 3;
    } else if (top) {
        config.singleSegment = true;
        config.segment1Start = 1;
        config.segment1Length = config.minVelBin - 2;
    } else {
        // With velCount 64 and a window of 20 .. 40, the segments are 1 .. 18 and 42 .. 62, and
        // bins 19 and 41 are left out as gaps.
        config.singleSegment = false;
        config.segment1Start = 1;
        config.segment1Length = config.minVelBin - 2;
        config.segment2Start = config.maxVelBin + 2;
        config.segment2Length = config.velCount - config.maxVelBin - 3;
    }
    // The range thresholds are ordered, counted in whole range steps from rangeFirst and written
    // back as the range of that bin.
    const double lo = std::min(config.range1, config.range2);
    const double hi = std::max(config.range1, config.range2);
    config.range1Bin = StepsBelow((lo - config.rangeFirst) / config.rangeStep);
    config.range1 = config.range1Bin * config.rangeStep + config.rangeFirst;
    config.range2Bin = StepsBelow((hi - config.rangeFirst) / config.rangeStep);
    config.range2 = config.range2Bin * config.rangeStep + config.rangeFirst;
    return true;
}

// searched holds one flag per velocity bin, set to 1 where a segment or a flagged end searches it.
void ConfigurationBase::MarkSearchedBins(const DetectionListConfig& config, int64_t bins,
                                         std::vector<uint8_t>& searched) {
    searched.assign(static_cast<size_t>(bins), 0);
    auto mark = [&](int64_t start, int64_t length) {
        // Segment bounds are clipped to 0 .. bins - 1, so a negative length marks nothing.
        for (int64_t v = std::max<int64_t>(start, 0); v < std::min(start + length, bins); ++v) {
            searched[v] = 1;
        }
    };
    if (!config.singleSegment) mark(config.segment2Start, config.segment2Length);
    mark(config.segment1Start, config.segment1Length);
    // The axis ends are set apart from the segments, which stop short of them.
    if (config.touchesFirst) searched[0] = 1;
    if (config.touchesLast) searched[bins - 1] = 1;
}

float ConfigurationBase::AngleOfColumn(int32_t column, int32_t nfft) {
    const float offset = static_cast<float>(CentredAxis::Offset(column, nfft));
    // Column n / 2 gives 0 rad. For n 8, column 6 has offset 2 and gives asin(0.5), about 0.524
    // rad, and column 0 gives -pi/2.
    return std::asin(2.0f * offset / static_cast<float>(nfft));
}

float ConfigurationBase::AngleBelowColumn(int32_t column, double below, int32_t nfft) {
    // The column's offset is lowered by a fraction of a bin: for nfft 8, column 6 with below 0.5
    // gives asin(0.375).
    const double offset = static_cast<double>(CentredAxis::Offset(column, nfft)) - below;
    return static_cast<float>(std::asin(2.0 * offset / nfft));
}

// Sizes the range axis from the four ramp parameters alone; without any of them, or on any
// exception, first, last and count stay 0. mult keeps its incoming value unless a nonzero RP_Mult
// is given.
void ConfigurationBase::ReadRangeAxis(ConfigReader& reader, uint32_t N, double& first, double& last,
                                      uint32_t& count, uint32_t& mult, bool& sortOutput) {
    first = 0.0;
    last = 0.0;
    count = 0;
    sortOutput = false;
    try {
        LevelReader in(reader);
        ConfigData value;
        RangeProfileConfig config;
        double* const required[] = {&config.TRampUp, &config.fStrt, &config.fStop, &config.fs};
        const Row rows[] = {ParameterTable::kTRampUp, ParameterTable::kfStrt,
                            ParameterTable::kfStop, ParameterTable::kfs};
        for (size_t i = 0; i < 4; ++i) {
            if (!in.Has(rows[i], value)) {
                return;
            }
            *required[i] = value.doubleValue;
        }
        // Without Range_NFFT the length is Twice N, with N capped at INT32_MAX. The default RMax
        // of 100000 lets the cut end at the top of the axis.
        config.NFFT = in.Has(ParameterTable::kRange_NFFT, value)
                          ? value.intValue
                          : Twice(static_cast<int32_t>(std::min<uint32_t>(N, INT32_MAX)));
        config.RMin = in.Has(ParameterTable::kRange_RMin, value) ? value.doubleValue : 0.0;
        config.RMax = in.Has(ParameterTable::kRange_RMax, value) ? value.doubleValue : 100000.0;
        ComputeRangeAxis(config, first, last, count);
        if (in.Has(ParameterTable::kRP_Mult, value) && value.intValue != 0) {
            mult = static_cast<uint32_t>(value.intValue);
        }
        if (in.Has(ParameterTable::kRP_SortOutput, value)) {
            sortOutput = value.intValue != 0;
        }
    } catch (...) {
        first = 0.0;
        last = 0.0;
        count = 0;
    }
}

// Needs Tp, fStrt and fStop, plus a length from Vel_NFFT or else Twice Np; otherwise the axis
// stays empty.
void ConfigurationBase::ReadVelocityAxis(ConfigReader& reader, double& first, double& last,
                                         uint32_t& count) {
    first = 0.0;
    last = 0.0;
    count = 0;
    try {
        LevelReader in(reader);
        ConfigData value;
        RangeDopplerConfig config;
        double* const required[] = {&config.Tp, &config.fStrt, &config.fStop};
        const Row rows[] = {ParameterTable::kTp, ParameterTable::kfStrt, ParameterTable::kfStop};
        for (size_t i = 0; i < 3; ++i) {
            if (!in.Has(rows[i], value)) {
                return;
            }
            *required[i] = value.doubleValue;
        }
        if (in.Has(ParameterTable::kVel_NFFT, value)) {
            config.NFFT = value.intValue;
        } else if (in.Has(ParameterTable::kNp, value)) {
            config.NFFT = Twice(value.intValue);
        } else {
            return;
        }
        double rangeFirst = 0.0;
        double rangeLast = 0.0;
        uint32_t rangeCount = 0;
        // Only the velocity outputs are kept; the range ones are dropped.
        ComputeVelocityAxis(config, rangeFirst, rangeLast, rangeCount, first, last, count);
    } catch (...) {
        first = 0.0;
        last = 0.0;
        count = 0;
    }
}

void ConfigurationBase::ReadNumDetections(ConfigReader& reader, uint32_t& count) {
    count = 100;
    try {
        ConfigData value;
        if (LevelReader(reader).Has(ParameterTable::kDL_NumDetections, value)) {
            count = static_cast<uint32_t>(value.intValue);
        }
    } catch (...) {
    }
}

void ConfigurationBase::ReadTrackerSizes(ConfigReader& reader, uint32_t NrChn,
                                         uint32_t& numDetections, uint32_t& wordsPerSlot,
                                         uint32_t& numTracks, uint32_t& histLen) {
    // These defaults hold where a value is absent; an exception keeps whatever was read before it.
    numDetections = 100;
    wordsPerSlot = 2;
    numTracks = 10;
    histLen = 100;
    try {
        LevelReader in(reader);
        ConfigData value;
        if (in.Has(ParameterTable::kTT_NumDetections, value)) {
            numDetections = static_cast<uint32_t>(value.intValue);
        }
        if (in.Has(ParameterTable::kTT_OutputCluster, value) && value.intValue != 0) {
            // Clustered slots hold 2 * NrChn + 6 words, which is 14 for NrChn 4.
            wordsPerSlot = 2 * NrChn + 6;
        }
        if (in.Has(ParameterTable::kTT_NumTracks, value)) {
            numTracks = static_cast<uint32_t>(value.intValue);
        }
        if (in.Has(ParameterTable::kTT_HistLen, value)) {
            histLen = static_cast<uint32_t>(value.intValue);
        }
    } catch (...) {
    }
}

// Runs the parse up to level against a probe. A default Reason means no refusal, which is also
// returned when the parse failed only on range profile or range-Doppler parameters.
Reason ConfigurationBase::RefusalOfValues(ConfigReader& reader, uint32_t level, int32_t N,
                                          int32_t NrChn, int32_t Mult) {
    ProbeReader probe(reader);
    ConfigurationBase levels;
    if (levels.ParseLevels(probe, level, N, NrChn, Mult) == level) {
        return Reason{};
    }
    const int32_t code = levels.GetError();
    return code == kErrorRangeProfileParameters || code == kErrorRangeDopplerParameters
               ? Reason{}
               : levels.GetErrorReason();
}
