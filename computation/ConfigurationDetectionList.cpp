// The detection-list level parser.
#include "computation/ConfigurationBase.h"

#include "computation/LevelParsing.h"

using namespace LevelParsing;

// Builds the detection-list level on the parsed range-Doppler level. It inherits that level's
// axes, NrChn and Np, reads the threshold, angle and list values, and checks them all. On a
// refusal it records a kInvalidDetectionList reason that wraps the checker's refusal. On success
// it places the detection windows, hands the collected defaults to the reader and marks the level
// set. Any exception is recorded as kErrorAllocation.
bool ConfigurationBase::ParseDetectionListConfig(ConfigReader& reader) {
    try {
        // Returns without setting m_error, so whatever error the earlier level left stays in
        // place.
        if (!m_rangeDoppler.isSet) {
            return false;
        }
        DetectionListConfig& config = m_detectionList;
        const RangeDopplerConfig& map = m_rangeDoppler;
        // The level is cleared before reading, so a refusal or an exception leaves it unset even
        // if an earlier parse had set it.
        config.isSet = false;
        // Assigns only the range-axis and velocity-axis parts of the config from the range-Doppler
        // map.
        static_cast<LevelRangeAxis&>(config) = map;
        static_cast<LevelVelocityAxis&>(config) = map;
        config.NrChn = map.NrChn;
        config.Np = map.Np;
        // Both thresholds start at rangeLast. A given value is taken only within [0, rangeLast),
        // while an absent one becomes 0 and is reported. For example, with rangeLast 10, a given 3
        // gives 3 and a given 12 keeps 10.
        config.range1 = config.rangeLast;
        config.range2 = config.rangeLast;

        LevelReader in(reader);
        ConfigData value;
        config.NFFT = in.Int(ParameterTable::kAng_NFFT);
        // The given value is taken only if the table row accepts it. A missing or refused value
        // falls back to 0.95 and is reported as a default.
        if (in.Has(ParameterTable::kThres_Old, value) &&
            ParameterTable::Refusal(ParameterTable::Get(ParameterTable::kThres_Old), value)
                .Empty()) {
            config.oldMult = value.doubleValue;
        } else {
            config.oldMult = 0.95;
            in.Report(ParameterTable::kThres_Old);
        }
        // Kept precomputed, so that 0.95 gives 0.05.
        config.oneMinusOldMult = 1.0 - config.oldMult;
        config.mult = in.Double(ParameterTable::kThres_Mult);
        config.minVel = in.Double(ParameterTable::kThres_VelMin);
        config.maxVel = in.Double(ParameterTable::kThres_VelMax);
        config.useVel = in.Int(ParameterTable::kThres_UseVel) != 0;
        const Row thresholdRows[] = {ParameterTable::kThres_Range1, ParameterTable::kThres_Range2};
        double* const thresholds[] = {&config.range1, &config.range2};
        for (size_t i = 0; i < 2; ++i) {
            if (!in.Has(thresholdRows[i], value)) {
                *thresholds[i] = 0.0;
                in.Report(thresholdRows[i]);
            } else if (value.doubleValue >= 0.0 && value.doubleValue < config.rangeLast) {
                *thresholds[i] = value.doubleValue;
            }
        }
        config.mult2 = in.Double(ParameterTable::kThres_Mult2);
        config.NumDetections = in.Int(ParameterTable::kDL_NumDetections);
        config.sortAsc = in.Int(ParameterTable::kDL_SortAsc) != 0;
        config.BufSiz = in.Int(ParameterTable::kDL_BufSiz);
        config.mode = in.Int(ParameterTable::kDL_Mode);
        config.interpolateAng = in.Int(ParameterTable::kAng_Interpolate) != 0;
        config.flipAng = in.Int(ParameterTable::kAng_Flip) != 0;

        Checker check;
        check.Whole(ParameterTable::kAng_NFFT, config.NFFT);
        // An NFFT below 1 passes this rule because Whole judges it. Otherwise the angle transform
        // needs at least as many points as channels: for example, NrChn 8 with NFFT 4 is refused.
        check.Require(config.NFFT < 1 || config.NrChn <= config.NFFT,
                      Reason::Of<ReasonId::kChannelsBeyondAngles>(config.NrChn, config.NFFT));
        check.Whole(ParameterTable::kDL_NumDetections, config.NumDetections);
        check.Whole(ParameterTable::kDL_BufSiz, config.BufSiz);
        check.Require(config.rangeCount >= 2,
                      Reason::Of<ReasonId::kFewRangeBins>(config.rangeCount));
        check.Require(config.velCount >= 2,
                      Reason::Of<ReasonId::kFewVelocityBins>(config.velCount));
        check.Number(ParameterTable::kThres_Mult, config.mult);
        check.Number(ParameterTable::kThres_Mult2, config.mult2);
        check.Number(ParameterTable::kThres_VelMin, config.minVel);
        check.Number(ParameterTable::kThres_VelMax, config.maxVel);
        // These are byte sizes of the angle transforms and the detection frame. For example, 100
        // detections with 4 channels make a frame of 100 * (32 + 20) = 5200 bytes.
        check.Bytes<ReasonId::kAngleFftBytes>(Product({config.NumDetections, config.NFFT, 8}));
        check.Bytes<ReasonId::kDetectionFrameBytes>(
            Product({config.NumDetections, 8 * static_cast<int64_t>(config.NrChn) + 20}));
        // The windows are tried only after every earlier check passed, and on a copy, so that a
        // failed placement leaves config as it was read.
        if (!check.Failed()) {
            DetectionListConfig probe = config;
            check.Require(ComputeDetectionWindows(probe), Reason::Of<ReasonId::kWindowOutside>());
        }
        if (check.Failed()) {
            return Refuse(Reason::Of<ReasonId::kInvalidDetectionList>(check.Refusal()));
        }

        // Placed again on the real block now that the probe showed it fits.
        ComputeDetectionWindows(config);
        // Defaults reach the reader only on success, so a refused parse reports none.
        reader.AddDefaults(in.Defaults());
        config.isSet = true;
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}
