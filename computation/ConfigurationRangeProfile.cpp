// The range-profile level parser.
#include "computation/ConfigurationBase.h"

#include "computation/LevelParsing.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace LevelParsing;

// Fills m_rangeProfile, the calibration storage and the range axis members from the caller's N,
// NrChn and Mult and the reader's rows. It returns false with m_error set or through Refuse, and
// any exception becomes kErrorAllocation. Of the parsers shown here, only this one clears
// m_missing, so the range-Doppler parser appends to what this one leaves.
bool ConfigurationBase::ParseRangeProfileConfig(ConfigReader& reader, int32_t N, int32_t NrChn,
                                                int32_t Mult) {
    try {
        RangeProfileConfig& config = m_rangeProfile;
        m_missing.clear();
        // A failed parse leaves the level unset, so no later level runs on a half-written block.
        config.isSet = false;
        config.N = N;
        config.NrChn = NrChn;

        LevelReader in(reader);
        ConfigData value;
        // The pointer table and the row table pair up by index, and both loops over these rows run
        // to 5, so an entry added to one table must be added to the other and to both loop bounds.
        double* const required[] = {&config.FuSca, &config.fStrt, &config.fStop, &config.TRampUp,
                                    &config.fs};
        const Row requiredRows[] = {ParameterTable::kFuSca, ParameterTable::kfStrt,
                                    ParameterTable::kfStop, ParameterTable::kTRampUp,
                                    ParameterTable::kfs};
        // Each absent row is added to m_missing, but the loop does not stop, so one failure lists
        // every absent required row.
        for (size_t i = 0; i < 5; ++i) {
            if (in.Has(requiredRows[i], value)) {
                *required[i] = value.doubleValue;
            } else {
                m_missing.push_back(RowName(requiredRows[i]));
            }
        }
        // Calibration arrays count only where their row's rule takes their elements (one per
        // channel).
        std::vector<double> calRe;
        std::vector<double> calIm;
        const Row calRows[] = {ParameterTable::kCalRe, ParameterTable::kCalIm};
        std::vector<double>* const calValues[] = {&calRe, &calIm};
        // A calibration row counts as missing when it is absent, or when it is present but its
        // element count breaks the row's count rule for NrChn. Any other state is left for
        // Merge(in.Invalid()) below.
        for (size_t i = 0; i < 2; ++i) {
            // A malformed array is refused below with its own reason.
            const LevelReader::ArrayState state = in.Array(calRows[i], *calValues[i]);
            if (state == LevelReader::ArrayState::kAbsent ||
                (state == LevelReader::ArrayState::kPresent &&
                 !ParameterTable::RefusalOfCount(ParameterTable::Get(calRows[i]),
                                                 calValues[i]->size(), NrChn)
                      .Empty())) {
                m_missing.push_back(RowName(calRows[i]));
            }
        }
        if (!m_missing.empty()) {
            m_error = kErrorRangeProfileParameters;
            return false;
        }

        config.NFFT = in.Int(ParameterTable::kRange_NFFT, Twice(N));
        config.iniN = in.Int(ParameterTable::kRange_IniN);
        // The window type row is read so the reader records it, but winType is always 0.
        in.Int(ParameterTable::kRange_WinType);
        config.winType = 0;
        if (in.Has(ParameterTable::kRP_Mult, value)) {
            config.Mult = value.intValue;
        }
        // A Mult of 0 is replaced by the caller's Mult and reported as the value taken.
        if (config.Mult == 0) {
            config.Mult = Mult;
            in.ReportInt(ParameterTable::kRP_Mult, Mult);
        }
        config.RMin = in.Double(ParameterTable::kRange_RMin);
        config.RMax = in.Double(ParameterTable::kRange_RMax);
        config.sortOutput = in.Int(ParameterTable::kRP_SortOutput) != 0;
        // A Mult row that disagrees with the caller's Mult is refused, because the raw frame sizes
        // below are built from the caller's value.
        if (config.Mult != Mult) {
            m_error = kErrorMultMismatch;
            return false;
        }

        // Refuse what would break the computations before anything is sized from it.
        Checker check;
        check.AtLeast("N", N, 1);
        check.AtLeast("NrChn", NrChn, 1);
        check.AtLeast("RP_Mult", config.Mult, 1);
        // Raw frame bytes are N * NrChn * Mult * 2, e.g. 256 * 4 * 2 * 2 = 4096.
        check.Bytes<ReasonId::kRawFrameBytes>(Product({N, NrChn, config.Mult, 2}));
        check.Merge(in.Invalid());
        check.Whole(ParameterTable::kRange_NFFT, config.NFFT);
        if (!check.Failed()) {
            // IniN must lie in 0 through min(N, NFFT) - 1; e.g. N 256 with NFFT 512 allows 0 to
            // 255. This is only checked once N and NFFT have passed.
            const int64_t limit = std::min<int64_t>(N, config.NFFT);
            check.Require(config.iniN >= 0 && config.iniN < limit,
                          Reason::Of<ReasonId::kFromTo>(RowName(ParameterTable::kRange_IniN), 0,
                                                        limit - 1, config.iniN));
        }
        for (size_t i = 0; i < 5; ++i) {
            check.Number(requiredRows[i], *required[i]);
        }
        check.Number(ParameterTable::kRange_RMin, config.RMin);
        check.Number(ParameterTable::kRange_RMax, config.RMax);
        // The loop is bounded by NrChn and by both vector sizes, so no index goes past either
        // vector.
        for (size_t i = 0;
             i < static_cast<size_t>(std::max(NrChn, 0)) && i < calRe.size() && i < calIm.size();
             ++i) {
            check.Number(ParameterTable::kCalRe, calRe[i]);
            check.Number(ParameterTable::kCalIm, calIm[i]);
        }
        check.NotZero(ParameterTable::kTRampUp, config.TRampUp);
        // Equal start and stop frequencies would make slope2 below zero and the range step
        // infinite.
        check.Require(config.fStop != config.fStrt, Reason::Of<ReasonId::kStartStopEqual>());
        // Every profile is scaled by 1 / FuSca.
        check.NotZero(ParameterTable::kFuSca, config.FuSca);
        if (!check.Failed()) {
            // dR is fs / NFFT * c / slope2. For example, fs 1e6, NFFT 512, a 1e9 sweep over
            // TRampUp 1e-4 and c near 3e8 give slope2 = 2e13 and dR of about 0.0293.
            const double slope2 = 2.0 * (config.fStop - config.fStrt) / config.TRampUp;
            const double dR = config.fs * (1.0 / config.NFFT) * kSpeedOfLight / slope2;
            check.Require(std::isfinite(dR) && dR != 0.0, Reason::Of<ReasonId::kNoRangeStep>());
            // The profile frame keeps NFFT / 2 + 1 bins per channel and per Mult at 8 bytes each;
            // the FFT buffer keeps NFFT values of 4 bytes.
            check.Bytes<ReasonId::kProfileFrameBytes>(
                Product({NrChn, config.Mult, config.NFFT / 2 + 1, 8}));
            check.Bytes<ReasonId::kRangeFftBytes>(Product({NrChn, config.Mult, config.NFFT, 4}));
        }
        if (check.Failed()) {
            return Refuse(Reason::Of<ReasonId::kInvalidRangeProfile>(check.Refusal()));
        }

        // The trailing () zero-fills the array, so each += below leaves exactly the calibration
        // value. The nothrow form turns an allocation failure into kErrorNoCalData instead of an
        // exception.
        std::unique_ptr<std::complex<float>[]> cal(new (std::nothrow) std::complex<float>[NrChn]());
        if (!cal) {
            config.cal = nullptr;
            m_calStorage.reset();
            m_error = kErrorNoCalData;
            return false;
        }
        for (int32_t i = 0; i < NrChn; ++i) {
            cal[i] +=
                std::complex<float>(static_cast<float>(calRe[i]), static_cast<float>(calIm[i]));
        }
        // The old storage is released only now, so config.cal always points at memory m_calStorage
        // owns.
        m_calStorage = std::move(cal);
        config.cal = m_calStorage.get();

        ComputeRangeAxis(config, m_rangeFirst, m_rangeLast, m_rangeCount);
        reader.AddDefaults(in.Defaults());
        // isSet is set last, after the axis and the defaults are in place.
        config.isSet = true;
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}
