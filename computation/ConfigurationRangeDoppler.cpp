// The range-Doppler level parser.
#include "computation/ConfigurationBase.h"

#include "computation/LevelParsing.h"

#include <cmath>

using namespace LevelParsing;

// Fills m_rangeDoppler from the parsed range-profile level and the reader's rows. It returns false
// with m_error set or through Refuse, and sets isSet only after every check has passed and the
// velocity axis has been computed. Any exception, allocation included, becomes kErrorAllocation.
bool ConfigurationBase::ParseRangeDopplerConfig(ConfigReader& reader) {
    try {
        // The range-profile level must have parsed first, because its channel count, frequencies
        // and range bins are copied below; without it the call returns false and leaves m_error as
        // it was.
        if (!m_rangeProfile.isSet) {
            return false;
        }
        RangeDopplerConfig& config = m_rangeDoppler;
        const RangeProfileConfig& profile = m_rangeProfile;
        // Cleared before anything else, so a refusal further down leaves the level unset rather
        // than marked valid with a half-written block.
        config.isSet = false;
        // The channel, frequency and range-bin fields come from the profile, so this level always
        // shares the profile's range axis.
        config.NrChn = profile.NrChn;
        config.fStrt = profile.fStrt;
        config.fStop = profile.fStop;
        config.rangeFirst = profile.RMin;
        config.rangeLast = profile.RMax;
        config.minBin = profile.minBin;
        config.maxBin = profile.maxBin;
        config.rangeCount = profile.binCount;
        config.rangeStep = profile.rangeStep;

        LevelReader in(reader);
        ConfigData value;
        bool complete = true;
        // Tp and Np are both looked up before the early return, so m_missing names every absent
        // required row at once rather than only the first.
        if (in.Has(ParameterTable::kTp, value)) {
            config.Tp = value.doubleValue;
        } else {
            m_missing.push_back(RowName(ParameterTable::kTp));
            complete = false;
        }
        if (in.Has(ParameterTable::kNp, value)) {
            config.Np = value.intValue;
        } else {
            m_missing.push_back(RowName(ParameterTable::kNp));
            complete = false;
        }
        if (!complete) {
            m_error = kErrorRangeDopplerParameters;
            return false;
        }
        config.NFFT = in.Int(ParameterTable::kVel_NFFT, Twice(config.Np));
        // The window type row is read so the reader records it, but its value is dropped and
        // winType stays 0 whatever the row holds.
        in.Int(ParameterTable::kVel_WinType);
        config.winType = 0;
        config.BufSiz = in.Int(ParameterTable::kRD_BufSiz);
        config.subtractMean = in.Int(ParameterTable::kRange_SubtractMean) != 0;

        // Np must be a whole multiple of the profile's Mult; e.g. Mult 4 with Np 64 passes and Np
        // 66 is refused. Mult 0 is tested first so the modulo never divides by zero.
        if (profile.Mult == 0 ||
            static_cast<uint32_t>(config.Np) % static_cast<uint32_t>(profile.Mult) != 0) {
            m_error = kErrorNpNotMultiple;
            return false;
        }

        Checker check;
        check.Whole(ParameterTable::kNp, config.Np);
        check.Whole(ParameterTable::kVel_NFFT, config.NFFT);
        check.Whole(ParameterTable::kRD_BufSiz, config.BufSiz);
        check.Number(ParameterTable::kTp, config.Tp);
        check.NotZero(ParameterTable::kTp, config.Tp);
        // Bytes in one range row across channels, e.g. 4 channels and 256 bins give 4 * 256 * 8 =
        // 8192. Times NFFT 128 this gives the 1048576-byte map; times Np it gives the input size.
        const int64_t rangeBytes = Product({config.NrChn, config.rangeCount, 8});
        check.Bytes<ReasonId::kMapBytes>(Product({rangeBytes, config.NFFT}));
        check.Bytes<ReasonId::kMapInputBytes>(Product({rangeBytes, config.Np}));
        // The velocity axis is only tried once the sizes are valid, and on a copy, so a failing
        // probe writes neither config nor the m_rd members.
        if (!check.Failed()) {
            double rangeFirst = 0.0;
            double rangeLast = 0.0;
            uint32_t rangeCount = 0;
            double velFirst = 0.0;
            double velLast = 0.0;
            uint32_t velCount = 0;
            RangeDopplerConfig probe = config;
            ComputeVelocityAxis(probe, rangeFirst, rangeLast, rangeCount, velFirst, velLast,
                                velCount);
            // A zero, NaN or infinite velocity step is refused, as is an axis with no points.
            check.Require(velCount > 0 && std::isfinite(probe.velStep) && probe.velStep != 0.0,
                          Reason::Of<ReasonId::kNoVelocityStep>());
        }
        if (check.Failed()) {
            return Refuse(Reason::Of<ReasonId::kInvalidRangeDoppler>(check.Refusal()));
        }

        uint32_t rangeCount = 0;
        // This second call writes the real axis into the m_rd members; its range count is not
        // kept.
        ComputeVelocityAxis(config, m_rdRangeFirst, m_rdRangeLast, rangeCount, m_rdVelFirst,
                            m_rdVelLast, m_rdVelCount);
        config.isSet = true;
        // The defaults this level fell back on reach the reader only on success.
        reader.AddDefaults(in.Defaults());
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}
