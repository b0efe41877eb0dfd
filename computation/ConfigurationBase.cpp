#include "computation/ConfigurationBase.h"

#include "access/DetectionListData.h"
#include "access/RangeDopplerData.h"
#include "access/RangeProfileData.h"
#include "access/RawData.h"
#include "access/TargetTrackerData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace {

using Row = ParameterTable::Row;

const char* const kRangeProfileName = "Range Profile";
const char* const kRangeDopplerName = "Range Doppler";
const char* const kDetectionListName = "Detection List";
const char* const kTargetTrackerName = "Target Tracker";

// Frames and FFT sizes are handed around as int; every product is checked against this.
constexpr int64_t kMaxBytes = INT32_MAX;

// Nearest integer, halves away from zero.
double Nearest(double value) {
    return std::round(value);
}

// Truncation to int; NaN and values outside the int range give INT_MIN, which every bin rule
// below treats as out of range.
int32_t SafeInt(double value) {
    const double low = static_cast<double>(INT_MIN) - 1.0;
    const double high = static_cast<double>(INT_MAX) + 1.0;
    if (!(value > low && value < high)) {
        return INT_MIN;
    }
    return static_cast<int32_t>(value);
}

// Twice a count, wrapped into int32 without undefined behaviour.
int32_t Twice(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 2u);
}

std::string Text(int64_t value) {
    return std::to_string(value);
}

// Reads parameters of one level by the lookup rule and collects the defaults it takes.
class LevelReader {
public:
    explicit LevelReader(ConfigReader& reader) : m_reader(reader) {}

    // Present only with the row's type code.
    bool Has(Row row, ConfigData& value) {
        const ConfigParameter& parameter = ParameterTable::Get(row);
        if (!m_reader.GetConfig(parameter.name, value)) {
            return false;
        }
        return value.type == parameter.value.type;
    }

    int32_t Int(Row row) { return Int(row, ParameterTable::Get(row).value.intValue); }

    int32_t Int(Row row, int32_t fallback) {
        ConfigData value;
        if (Has(row, value)) {
            return value.intValue;
        }
        ReportInt(row, fallback);
        return fallback;
    }

    double Double(Row row) { return Double(row, ParameterTable::Get(row).value.doubleValue); }

    double Double(Row row, double fallback) {
        ConfigData value;
        if (Has(row, value)) {
            return value.doubleValue;
        }
        ConfigData reported = ParameterTable::Get(row).value;
        reported.doubleValue = fallback;
        m_defaults[ParameterTable::Get(row).name] = reported;
        return fallback;
    }

    void ReportInt(Row row, int32_t value) {
        ConfigData reported = ParameterTable::Get(row).value;
        reported.intValue = value;
        m_defaults[ParameterTable::Get(row).name] = reported;
    }

    void Report(Row row) {
        m_defaults[ParameterTable::Get(row).name] = ParameterTable::Get(row).value;
    }

    enum class ArrayState { kAbsent, kMalformed, kPresent };

    // An array of doubles; present only when its element count and bytes agree. A present
    // array whose count and bytes disagree is noted as a malformed parameter.
    ArrayState Array(Row row, std::vector<double>& values) {
        ConfigData value;
        values.clear();
        if (!Has(row, value)) {
            return ArrayState::kAbsent;
        }
        if (!value.IsWellFormedArray()) {
            NoteInvalid(ParameterTable::Get(row).name + " holds " + Text(value.count) +
                        " elements but " + Text(static_cast<int64_t>(value.data.size())) +
                        " data bytes");
            return ArrayState::kMalformed;
        }
        values = value.GetDoubles();
        return ArrayState::kPresent;
    }

    void NoteInvalid(const std::string& reason) {
        if (m_invalid.empty()) {
            m_invalid = reason;
        }
    }

    const std::string& Invalid() const { return m_invalid; }
    ParameterMap& Defaults() { return m_defaults; }

private:
    ConfigReader& m_reader;
    ParameterMap m_defaults;
    std::string m_invalid;
};

// First failing rule wins; each rule names the parameter and the value it refuses.
class Checker {
public:
    void Require(bool ok, const std::string& reason) {
        if (!ok && m_reason.empty()) {
            m_reason = reason;
        }
    }

    void AtLeast(const char* name, int64_t value, int64_t minimum) {
        Require(value >= minimum, std::string(name) + " must be at least " + Text(minimum) +
                                      " (is " + Text(value) + ")");
    }

    void Finite(const std::string& name, double value) {
        Require(std::isfinite(value), name + " is not a finite number");
    }

    // A double that is stored as float.
    void FloatRange(const std::string& name, double value) {
        Require(std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max(),
                name + " is outside the single-precision range");
    }

    void Bytes(const std::string& what, int64_t bytes) {
        Require(bytes <= kMaxBytes, what + " of " + Text(bytes) + " bytes is too large");
    }

    void Merge(const std::string& reason) {
        if (!reason.empty()) {
            Require(false, reason);
        }
    }

    bool Failed() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Product of non-negative factors, saturated so that it never overflows.
int64_t Product(std::initializer_list<int64_t> factors) {
    int64_t product = 1;
    for (int64_t factor : factors) {
        if (factor <= 0) {
            return 0;
        }
        if (product > INT64_MAX / factor) {
            return INT64_MAX;
        }
        product *= factor;
    }
    return product;
}

const std::string& RowName(Row row) {
    return ParameterTable::Get(row).name;
}

}  // namespace

ConfigurationBase::ConfigurationBase() = default;

ConfigurationBase::~ConfigurationBase() = default;

bool ConfigurationBase::Refuse(const std::string& level, const std::string& reason) {
    m_error = kErrorInvalidParameter;
    m_invalidReason = "Invalid parameter for " + level + " computation: " + reason + ".";
    return false;
}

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
        double* const required[] = {&config.FuSca, &config.fStrt, &config.fStop, &config.TRampUp,
                                    &config.fs};
        const Row requiredRows[] = {ParameterTable::kFuSca, ParameterTable::kfStrt,
                                    ParameterTable::kfStop, ParameterTable::kTRampUp,
                                    ParameterTable::kfs};
        for (size_t i = 0; i < 5; ++i) {
            if (in.Has(requiredRows[i], value)) {
                *required[i] = value.doubleValue;
            } else {
                m_missing.push_back(RowName(requiredRows[i]));
            }
        }
        // Calibration arrays count only with at least NrChn elements.
        std::vector<double> calRe;
        std::vector<double> calIm;
        const Row calRows[] = {ParameterTable::kCalRe, ParameterTable::kCalIm};
        std::vector<double>* const calValues[] = {&calRe, &calIm};
        for (size_t i = 0; i < 2; ++i) {
            // A malformed array is refused below with its own reason.
            const LevelReader::ArrayState state = in.Array(calRows[i], *calValues[i]);
            if (state == LevelReader::ArrayState::kAbsent ||
                (state == LevelReader::ArrayState::kPresent &&
                 static_cast<int64_t>(calValues[i]->size()) < NrChn)) {
                m_missing.push_back(RowName(calRows[i]));
            }
        }
        if (!m_missing.empty()) {
            m_error = kErrorRangeProfileParameters;
            return false;
        }

        config.NFFT = in.Int(ParameterTable::kRange_NFFT, Twice(N));
        config.iniN = in.Int(ParameterTable::kRange_IniN);
        in.Int(ParameterTable::kRange_WinType);
        config.winType = 0;
        if (in.Has(ParameterTable::kRP_Mult, value)) {
            config.Mult = value.intValue;
        }
        if (config.Mult == 0) {
            config.Mult = Mult;
            in.ReportInt(ParameterTable::kRP_Mult, Mult);
        }
        config.RMin = in.Double(ParameterTable::kRange_RMin);
        config.RMax = in.Double(ParameterTable::kRange_RMax);
        config.sortOutput = in.Int(ParameterTable::kRP_SortOutput) != 0;
        if (config.Mult != Mult) {
            m_error = kErrorMultMismatch;
            return false;
        }

        // Refuse what would break the computations before anything is sized from it.
        Checker check;
        check.AtLeast("N", N, 1);
        check.AtLeast("NrChn", NrChn, 1);
        check.AtLeast("RP_Mult", config.Mult, 1);
        check.Bytes("A raw frame", Product({N, NrChn, config.Mult, 2}));
        check.Merge(in.Invalid());
        check.AtLeast("Range_NFFT", config.NFFT, 1);
        if (!check.Failed()) {
            const int64_t limit = std::min<int64_t>(N, config.NFFT);
            check.Require(config.iniN >= 0 && config.iniN < limit,
                          "Range_IniN must lie from 0 to " + Text(limit - 1) + " (is " +
                              Text(config.iniN) + ")");
        }
        check.Finite("FuSca", config.FuSca);
        check.Finite("fStrt", config.fStrt);
        check.Finite("fStop", config.fStop);
        check.Finite("TRampUp", config.TRampUp);
        check.Finite("fs", config.fs);
        check.Finite("Range_RMin", config.RMin);
        check.Finite("Range_RMax", config.RMax);
        for (size_t i = 0;
             i < static_cast<size_t>(std::max(NrChn, 0)) && i < calRe.size() && i < calIm.size();
             ++i) {
            check.FloatRange("CalRe", calRe[i]);
            check.FloatRange("CalIm", calIm[i]);
        }
        check.Require(config.TRampUp != 0.0, "TRampUp must not be 0");
        check.Require(config.fStop != config.fStrt, "fStrt and fStop must differ");
        if (!check.Failed()) {
            const double slope2 = 2.0 * (config.fStop - config.fStrt) / config.TRampUp;
            const double dR = config.fs * (1.0 / config.NFFT) * kSpeedOfLight / slope2;
            check.Require(std::isfinite(dR) && dR != 0.0,
                          "fs, fStrt, fStop and TRampUp give no usable range step");
            check.Bytes("A range-profile frame",
                        Product({NrChn, config.Mult, config.NFFT / 2 + 1, 8}));
            check.Bytes("The range FFT input", Product({NrChn, config.Mult, config.NFFT, 4}));
        }
        if (check.Failed()) {
            return Refuse(kRangeProfileName, check.Reason());
        }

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
        m_calStorage = std::move(cal);
        config.cal = m_calStorage.get();

        ComputeRangeAxis(config, m_rangeFirst, m_rangeLast, m_rangeCount);
        reader.AddDefaults(in.Defaults());
        config.isSet = true;
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}

void ConfigurationBase::ComputeRangeAxis(RangeProfileConfig& config, double& first, double& last,
                                         uint32_t& count) {
    const double slope2 =
        config.TRampUp == 0.0 ? 0.0 : 2.0 * (config.fStop - config.fStrt) / config.TRampUp;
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
    const double rangeMax =
        ((0.5 * config.NFFT - 1.0) / config.NFFT) * config.fs * kSpeedOfLight / slope2;
    if (config.RMin > config.RMax) {
        std::swap(config.RMin, config.RMax);
    }
    if (config.RMin < 0.0) {
        if (config.RMax < 0.0) {
            config.RMax = config.RMax - config.RMin;
        }
        config.RMin = 0.0;
    }
    if (config.RMax > rangeMax) {
        if (config.RMin > rangeMax) {
            const double width = config.RMax - config.RMin;
            config.RMin = std::max(0.0, rangeMax - width);
        }
        config.RMax = rangeMax;
    }
    const int32_t iMin = SafeInt(Nearest(config.RMin / dR));
    const int32_t iMax = SafeInt(Nearest(config.RMax / dR) + 1.0);
    config.minBin = (iMin >= 0 && iMin <= half) ? iMin : 0;
    config.maxBin = (iMax >= config.minBin && iMax <= half) ? iMax : half;
    first = config.minBin * dR;
    last = config.maxBin * dR;
    count = static_cast<uint32_t>(config.maxBin - config.minBin + 1);
    config.RMin = first;
    config.RMax = last;
    config.binCount = static_cast<int32_t>(count);
    config.rangeStep = (last - first) / count;
}

bool ConfigurationBase::ParseRangeDopplerConfig(ConfigReader& reader) {
    try {
        if (!m_rangeProfile.isSet) {
            return false;
        }
        RangeDopplerConfig& config = m_rangeDoppler;
        const RangeProfileConfig& profile = m_rangeProfile;
        config.isSet = false;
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
        in.Int(ParameterTable::kVel_WinType);
        config.winType = 0;
        config.BufSiz = in.Int(ParameterTable::kRD_BufSiz);
        config.subtractMean = in.Int(ParameterTable::kRange_SubtractMean) != 0;

        if (profile.Mult == 0 ||
            static_cast<uint32_t>(config.Np) % static_cast<uint32_t>(profile.Mult) != 0) {
            m_error = kErrorNpNotMultiple;
            return false;
        }

        Checker check;
        check.AtLeast("Np", config.Np, 1);
        check.AtLeast("Vel_NFFT", config.NFFT, 1);
        check.AtLeast("RD_BufSiz", config.BufSiz, 1);
        check.Finite("Tp", config.Tp);
        check.Require(config.Tp != 0.0, "Tp must not be 0");
        const int64_t rangeBytes = Product({config.NrChn, config.rangeCount, 8});
        check.Bytes("A range-Doppler map", Product({rangeBytes, config.NFFT}));
        check.Bytes("A range-Doppler input block", Product({rangeBytes, config.Np}));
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
            check.Require(velCount > 0 && std::isfinite(probe.velStep) && probe.velStep != 0.0,
                          "fStrt, fStop and Tp give no usable velocity step");
        }
        if (check.Failed()) {
            return Refuse(kRangeDopplerName, check.Reason());
        }

        uint32_t rangeCount = 0;
        ComputeVelocityAxis(config, m_rdRangeFirst, m_rdRangeLast, rangeCount, m_rdVelFirst,
                            m_rdVelLast, m_rdVelCount);
        config.isSet = true;
        reader.AddDefaults(in.Defaults());
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}

void ConfigurationBase::ComputeVelocityAxis(RangeDopplerConfig& config, double& rangeFirst,
                                            double& rangeLast, uint32_t& rangeCount,
                                            double& velFirst, double& velLast, uint32_t& velCount) {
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
    const double first = static_cast<double>(-(M / 2)) / M / config.Tp * kSpeedOfLight / (2 * fc);
    const double lastValue =
        static_cast<double>(M / 2 - 1) / M / config.Tp * kSpeedOfLight / (2 * fc);
    if (!std::isfinite(first) || !std::isfinite(lastValue)) {
        return;
    }
    velFirst = first;
    velLast = lastValue;
    velCount = static_cast<uint32_t>(M);
    config.velFirst = velFirst;
    config.velLast = velLast;
    config.velCount = M;
    config.velStep = (velLast - velFirst) / M;
    rangeFirst = config.rangeFirst;
    rangeLast = config.rangeLast;
    rangeCount = static_cast<uint32_t>(std::max(config.rangeCount, 0));
}

bool ConfigurationBase::ParseDetectionListConfig(ConfigReader& reader) {
    try {
        if (!m_rangeDoppler.isSet) {
            return false;
        }
        DetectionListConfig& config = m_detectionList;
        const RangeDopplerConfig& map = m_rangeDoppler;
        config.isSet = false;
        config.NrChn = map.NrChn;
        config.rangeFirst = map.rangeFirst;
        config.rangeLast = map.rangeLast;
        config.minBin = map.minBin;
        config.maxBin = map.maxBin;
        config.rangeCount = map.rangeCount;
        config.rangeStep = map.rangeStep;
        config.velFirst = map.velFirst;
        config.velLast = map.velLast;
        config.velCount = map.velCount;
        config.velStep = map.velStep;
        config.Np = map.Np;
        config.range1 = config.rangeLast;
        config.range2 = config.rangeLast;

        LevelReader in(reader);
        ConfigData value;
        config.NFFT = in.Int(ParameterTable::kAng_NFFT);
        if (in.Has(ParameterTable::kThres_Old, value) && value.doubleValue >= 0.0 &&
            value.doubleValue <= 1.0) {
            config.oldMult = value.doubleValue;
        } else {
            config.oldMult = 0.95;
            in.Report(ParameterTable::kThres_Old);
        }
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
        check.AtLeast("Ang_NFFT", config.NFFT, 1);
        check.Require(config.NFFT < 1 || config.NrChn <= config.NFFT,
                      "NrChn (" + Text(config.NrChn) + ") must not exceed Ang_NFFT (" +
                          Text(config.NFFT) + ")");
        check.AtLeast("DL_NumDetections", config.NumDetections, 1);
        check.AtLeast("DL_BufSiz", config.BufSiz, 1);
        check.Require(config.rangeCount >= 2,
                      "the range axis has fewer than 2 bins (" + Text(config.rangeCount) + ")");
        check.Require(config.velCount >= 2,
                      "the velocity axis has fewer than 2 bins (" + Text(config.velCount) + ")");
        check.Finite("Thres_Mult", config.mult);
        check.Finite("Thres_Mult2", config.mult2);
        check.Finite("Thres_VelMin", config.minVel);
        check.Finite("Thres_VelMax", config.maxVel);
        check.Bytes("The angle FFT", Product({config.NumDetections, config.NFFT, 8}));
        check.Bytes("A detection-list frame",
                    Product({config.NumDetections, 8 * static_cast<int64_t>(config.NrChn) + 20}));
        if (!check.Failed()) {
            DetectionListConfig probe = config;
            check.Require(ComputeDetectionWindows(probe),
                          "the velocity window from Thres_VelMin to Thres_VelMax lies outside "
                          "the velocity axis");
        }
        if (check.Failed()) {
            return Refuse(kDetectionListName, check.Reason());
        }

        ComputeDetectionWindows(config);
        reader.AddDefaults(in.Defaults());
        config.isSet = true;
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}

bool ConfigurationBase::ComputeDetectionWindows(DetectionListConfig& config) {
    // The window keeps its width where it is moved onto the axis.
    if (config.velFirst > config.minVel) {
        if (config.velFirst > config.maxVel) {
            config.maxVel = config.maxVel - config.minVel + config.velFirst;
        }
        config.minVel = config.velFirst;
    }
    if (config.maxVel > config.velLast) {
        if (config.minVel > config.velLast) {
            config.minVel =
                std::max(config.velFirst, config.velLast - (config.maxVel - config.minVel));
        }
        config.maxVel = config.velLast;
    }
    const int32_t base = SafeInt(config.velFirst / config.velStep + 0.5);
    const int32_t minVelBin = SafeInt(config.minVel / config.velStep + 0.5 - base);
    const int32_t maxVelBin = SafeInt(config.maxVel / config.velStep + 0.5 - base);
    // Bins outside the axis would make the search segments reach outside the map.
    if (base == INT_MIN || minVelBin < 0 || minVelBin >= config.velCount || maxVelBin < 0 ||
        maxVelBin >= config.velCount) {
        return false;
    }
    config.minVelBin = minVelBin;
    config.maxVelBin = maxVelBin;
    config.minVel = config.minVelBin * config.velStep + config.velFirst;
    config.maxVel = config.maxVelBin * config.velStep + config.velFirst;
    const bool top = config.maxVelBin == config.velCount - 1;
    config.touchesFirst = false;
    config.touchesLast = false;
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
        config.singleSegment = false;
        config.segment1Start = 1;
        config.segment1Length = config.minVelBin - 2;
        config.segment2Start = config.maxVelBin + 2;
        config.segment2Length = config.velCount - config.maxVelBin - 3;
    }
    const double lo = std::min(config.range1, config.range2);
    const double hi = std::max(config.range1, config.range2);
    config.range1Bin = SafeInt((lo - config.rangeFirst) / config.rangeStep);
    config.range1 = config.range1Bin * config.rangeStep + config.rangeFirst;
    config.range2Bin = SafeInt((hi - config.rangeFirst) / config.rangeStep);
    config.range2 = config.range2Bin * config.rangeStep + config.rangeFirst;
    return true;
}

bool ConfigurationBase::ParseTargetTrackerConfig(ConfigReader& reader) {
    try {
        if (!m_detectionList.isSet) {
            return false;
        }
        TargetTrackerConfig& config = m_targetTracker;
        const DetectionListConfig& list = m_detectionList;
        config.velFirst = list.velFirst;
        config.velLast = list.velLast;
        config.velCount = list.velCount;
        config.velStep = list.velStep;
        config.NrChn = list.NrChn;
        config.rangeFirst = list.rangeFirst;
        config.rangeLast = list.rangeLast;
        config.minBin = list.minBin;
        config.maxBin = list.maxBin;
        config.rangeCount = list.rangeCount;
        config.rangeStep = list.rangeStep;
        config.numTargets = list.NumDetections;
        config.detectionFrameSize = 8 * config.NrChn + 20;
        config.transform = Eigen::Matrix4f::Identity();
        config.active = true;

        LevelReader in(reader);
        ConfigData value;
        const double sigmaX = in.Double(ParameterTable::kTrack_SigmaX);
        const double sigmaY = in.Double(ParameterTable::kTrack_SigmaY);
        const double dT = in.Double(ParameterTable::kTrack_dT);
        const double varX = in.Double(ParameterTable::kTrack_VarX);
        const double varY = in.Double(ParameterTable::kTrack_VarY);
        double varVel = config.varVel;
        if (in.Has(ParameterTable::kTrack_VarVel, value)) {
            varVel = value.doubleValue;
        } else {
            in.Report(ParameterTable::kTrack_VarVel);
        }
        const bool hasMaxHist = in.Has(ParameterTable::kTT_MaxHist, value);
        const int32_t maxHist = value.intValue;
        if (!hasMaxHist) {
            in.Report(ParameterTable::kTT_MaxHist);
        }
        const int32_t numTargets = in.Int(ParameterTable::kTT_NumDetections);
        const int32_t numTracks = in.Int(ParameterTable::kTT_NumTracks);
        const int32_t histLen = in.Int(ParameterTable::kTT_HistLen);
        const bool excludeVel = in.Int(ParameterTable::kTT_ExcludeVel) != 0;
        const bool useVel = in.Int(ParameterTable::kTT_Vel_UseRange) != 0;
        const double velMin = in.Double(ParameterTable::kTT_Vel_Min);
        const double velMax = in.Double(ParameterTable::kTT_Vel_Max);
        const bool hasMinVarX = in.Has(ParameterTable::kTrack_MinVarX, value);
        const double minVarXValue = hasMinVarX ? value.doubleValue : 0.0;
        if (!hasMinVarX) {
            in.Report(ParameterTable::kTrack_MinVarX);
        }
        const bool hasMinVarY = in.Has(ParameterTable::kTrack_MinVarY, value);
        const double minVarYValue = hasMinVarY ? value.doubleValue : 0.0;
        if (!hasMinVarY) {
            in.Report(ParameterTable::kTrack_MinVarY);
        }
        const int32_t bufSiz = in.Int(ParameterTable::kTT_BufSiz);
        const int32_t remCnt = in.Int(ParameterTable::kTT_RemCnt);
        const bool useAreas = in.Int(ParameterTable::kTT_UseAreas) != 0;
        std::vector<double> areaValues;
        const bool hasAreas =
            in.Array(ParameterTable::kTT_Areas, areaValues) == LevelReader::ArrayState::kPresent &&
            !areaValues.empty() && areaValues.size() % 6 == 0;
        if (!hasAreas) {
            in.Report(ParameterTable::kTT_Areas);
        }
        const bool outputCluster = in.Int(ParameterTable::kTT_OutputCluster) != 0;
        const int32_t clusterSize = in.Int(ParameterTable::kTT_ClusterSize);
        const int32_t wordsPerSlot = outputCluster ? 2 * config.NrChn + 6 : 2;

        Checker check;
        check.Merge(in.Invalid());
        check.AtLeast("TT_NumDetections", numTargets, 0);
        check.AtLeast("TT_NumTracks", numTracks, 0);
        check.AtLeast("TT_HistLen", histLen, 0);
        check.AtLeast("TT_MaxHist", hasMaxHist ? maxHist : histLen, 0);
        check.AtLeast("TT_BufSiz", bufSiz, 1);
        check.AtLeast("TT_ClusterSize", clusterSize, 0);
        check.FloatRange("Track_SigmaX", sigmaX);
        check.FloatRange("Track_SigmaY", sigmaY);
        check.FloatRange("Track_dT", dT);
        check.FloatRange("Track_VarX", varX);
        check.FloatRange("Track_VarY", varY);
        check.FloatRange("Track_VarVel", varVel);
        check.FloatRange("TT_Vel_Min", velMin);
        check.FloatRange("TT_Vel_Max", velMax);
        check.FloatRange("Track_MinVarX", minVarXValue);
        check.FloatRange("Track_MinVarY", minVarYValue);
        if (hasAreas) {
            for (double area : areaValues) {
                check.FloatRange("TT_Areas", area);
            }
        }
        if (!check.Failed()) {
            const int64_t trackBytes = Product({numTracks, 36 + 8 * static_cast<int64_t>(histLen)});
            const int64_t slotBytes = Product({numTargets, 4 * static_cast<int64_t>(wordsPerSlot)});
            check.Bytes("A target-tracker frame", 12 + trackBytes + slotBytes);
        }
        if (check.Failed()) {
            return Refuse(kTargetTrackerName, check.Reason());
        }

        config.sigmaX = static_cast<float>(sigmaX);
        config.sigmaY = static_cast<float>(sigmaY);
        config.dT = static_cast<float>(dT);
        config.varX = static_cast<float>(varX);
        config.varY = static_cast<float>(varY);
        config.varVel = static_cast<float>(varVel);
        config.numTargets = numTargets;
        config.numTracks = numTracks;
        config.histLen = histLen;
        config.excludeVel = excludeVel;
        config.useVel = useVel;
        config.velMin = static_cast<float>(velMin);
        config.velMax = static_cast<float>(velMax);
        config.minVarX = static_cast<float>(minVarXValue);
        if (hasMinVarY) {
            config.hasMinVar = true;
            config.minVarY = static_cast<float>(minVarYValue);
            if (!hasMinVarX) {
                config.minVarX = config.varX;
            }
        } else {
            config.minVarY = 0.0f;
            if (hasMinVarX) {
                config.hasMinVar = true;
                config.minVarY = config.varY;
            }
        }
        config.BufSiz = bufSiz;
        config.remCnt = remCnt;
        config.maxHist = hasMaxHist ? maxHist : config.histLen;
        config.useAreas = useAreas;
        config.numAreas = 0;
        config.areas = nullptr;
        m_areaStorage.reset();
        if (hasAreas) {
            std::unique_ptr<float[]> areas(new (std::nothrow) float[areaValues.size()]);
            if (areas) {
                for (size_t i = 0; i < areaValues.size(); ++i) {
                    areas[i] = static_cast<float>(areaValues[i]);
                }
                m_areaStorage = std::move(areas);
                config.areas = m_areaStorage.get();
                config.numAreas = static_cast<int32_t>(areaValues.size() / 6);
            }
        }
        config.outputCluster = outputCluster;
        config.clusterSize = clusterSize;
        config.wordsPerSlot = wordsPerSlot;
        reader.AddDefaults(in.Defaults());
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}

std::string ConfigurationBase::GetErrorMessage() const {
    switch (m_error) {
        case kErrorNoCalData:
            return "No CalData given.";
        case kErrorRangeProfileParameters: {
            std::string names;
            for (size_t i = 0; i < m_missing.size(); ++i) {
                names += (i == 0 ? "" : ", ") + m_missing[i];
            }
            return std::string("Not enough Parameters for ") + kRangeProfileName +
                   " Computation. Missing parameter(s) is/are: " + names + ".";
        }
        case kErrorMultMismatch:
            return "cMult != RP_Mult.";
        case kErrorAllocation:
            return "Data allocation failed.";
        case kErrorNpNotMultiple:
        case kErrorNpNotMultipleAlt:
            return "Np is not a multiple of RP_Mult.";
        case kErrorRangeDopplerParameters:
            return std::string("Not enough parameters for ") + kRangeDopplerName + " computation.";
        case kErrorDetectionListParse:
            return std::string("Parsing Parameters for ") + kDetectionListName +
                   " Computation failed.";
        case kErrorDetectionListInit:
            return std::string("Initialization of ") + kDetectionListName + " failed.";
        case kErrorDatasetCreation:
            return "Dataset creation failed.";
        case kErrorTargetTrackerParse:
            return std::string("Parsing Parameters for ") + kTargetTrackerName + " failed.";
        case kErrorFileRead:
            return "File couldn't be read.";
        case kErrorInvalidParameter:
            return m_invalidReason;
        default:
            return std::string();
    }
}

void ConfigurationBase::GetRangeAxis(double& first, double& last, uint32_t& count) const {
    first = m_rangeFirst;
    last = m_rangeLast;
    count = m_rangeCount;
}

void ConfigurationBase::GetRangeDopplerAxes(double& rangeFirst, double& rangeLast, double& velFirst,
                                            double& velLast, uint32_t& velCount) const {
    rangeFirst = m_rdRangeFirst;
    rangeLast = m_rdRangeLast;
    velFirst = m_rdVelFirst;
    velLast = m_rdVelLast;
    velCount = m_rdVelCount;
}

namespace {

// make_shared without letting an allocation failure escape; an empty pointer instead.
template <typename Holder, typename... Args>
std::shared_ptr<Holder> MakeHolder(Args&&... args) {
    try {
        return std::make_shared<Holder>(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<RawData> ConfigurationBase::CreateRawData(Observer* owner1, const void* owner2,
                                                          uint32_t N, uint32_t NrChn, uint32_t Mult,
                                                          uint32_t frameBytes) {
    m_rawData.reset();
    m_rawData = MakeHolder<RawData>(owner1, owner2, N, NrChn, Mult, frameBytes, 0.0,
                                    static_cast<double>(N) - 1.0, N, -32768.0, 32767.0, 65536u);
    return m_rawData;
}

std::shared_ptr<RangeProfileData> ConfigurationBase::CreateRangeProfileData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_rangeProfileData.reset();
    m_rangeProfileData =
        MakeHolder<RangeProfileData>(owner1, owner2, N, NrChn, Mult, frameBytes, m_rangeFirst,
                                     m_rangeLast, m_rangeCount, 0.0, 0.0, 0u);
    return m_rangeProfileData;
}

std::shared_ptr<RangeDopplerData> ConfigurationBase::CreateRangeDopplerData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_rangeDopplerData.reset();
    m_rangeDopplerData =
        MakeHolder<RangeDopplerData>(owner1, owner2, N, NrChn, Mult, frameBytes, m_rdVelFirst,
                                     m_rdVelLast, m_rdVelCount, m_rdRangeFirst, m_rdRangeLast,
                                     static_cast<uint32_t>(std::max(m_rangeDoppler.rangeCount, 0)));
    return m_rangeDopplerData;
}

std::shared_ptr<DetectionListData> ConfigurationBase::CreateDetectionListData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_detectionListData.reset();
    m_detectionListData = MakeHolder<DetectionListData>(owner1, owner2, N, NrChn, Mult, frameBytes,
                                                        m_rdVelFirst, m_rdVelLast, m_rdVelCount,
                                                        m_rangeFirst, m_rangeLast, m_rangeCount);
    return m_detectionListData;
}

std::shared_ptr<TargetTrackerData> ConfigurationBase::CreateTargetTrackerData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_targetTrackerData.reset();
    const TargetTrackerConfig& tracker = m_targetTracker;
    m_targetTrackerData = MakeHolder<TargetTrackerData>(
        owner1, owner2, N, NrChn, Mult, frameBytes, m_rdVelFirst, m_rdVelLast, m_rdVelCount,
        m_rangeFirst, m_rangeLast, m_rangeCount, static_cast<uint32_t>(tracker.numTracks),
        static_cast<uint32_t>(tracker.numTargets), static_cast<uint32_t>(tracker.wordsPerSlot));
    return m_targetTrackerData;
}

bool ConfigurationBase::AllocateFrameBuffers(uint32_t multiple, uint32_t bufferCount,
                                             FrameRing& ring, FrameBuffer& output,
                                             FrameBuffer& extra, bool withExtra) {
    ring.data.reset();
    output.data.reset();
    if (withExtra) {
        extra.data.reset();
    }
    const uint64_t frames = static_cast<uint64_t>(multiple) * bufferCount;
    const uint64_t outputBytes = static_cast<uint64_t>(ring.frameSize) * multiple;
    const uint64_t ringBytes = static_cast<uint64_t>(ring.frameSize) * frames;
    // Zero sizes would make rings without slots; sizes beyond int cannot be handed on.
    if (frames == 0 || ring.frameSize == 0 || frames > UINT32_MAX ||
        outputBytes > static_cast<uint64_t>(kMaxBytes) || ringBytes / ring.frameSize != frames ||
        (withExtra && extra.size == 0)) {
        return false;
    }
    ring.frameCount = static_cast<uint32_t>(frames);
    ring.multiple = multiple;
    ring.data.reset(new (std::nothrow) uint8_t[ringBytes]);
    output.data.reset(new (std::nothrow) uint8_t[outputBytes]);
    output.size = static_cast<uint32_t>(outputBytes);
    if (withExtra) {
        extra.data.reset(new (std::nothrow) uint8_t[extra.size]);
    }
    if (!ring.data || !output.data || (withExtra && !extra.data)) {
        ring.data.reset();
        output.data.reset();
        if (withExtra) {
            extra.data.reset();
        }
        return false;
    }
    return true;
}

bool ConfigurationBase::FillParams(const ConfigParameter* const* list, uint32_t count,
                                   const ParameterMap& given, ParameterMap& out) {
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const ConfigParameter& row = *list[i];
        const auto found = given.find(row.name);
        if (found != given.end() && found->second.type == row.value.type) {
            out[row.name] = found->second;
        } else {
            out[row.name] = row.value;
        }
    }
    return true;
}

bool ConfigurationBase::GetFileParamsRP(const ParameterMap& given, ParameterMap& out, int32_t N,
                                        int32_t Mult) {
    FillParams(ParameterTable::RangeProfileList(), ParameterTable::kRangeProfileCount, given, out);
    ConfigData& nfft = out[RowName(ParameterTable::kRange_NFFT)];
    if (nfft.intValue == 0) {
        nfft.intValue = Twice(N);
    }
    ConfigData& mult = out[RowName(ParameterTable::kRP_Mult)];
    if (mult.intValue == 0) {
        mult.intValue = Mult;
    }
    return true;
}

bool ConfigurationBase::GetFileParamsRD(const ParameterMap& given, ParameterMap& out) {
    FillParams(ParameterTable::RangeDopplerList(), ParameterTable::kRangeDopplerCount, given, out);
    ConfigData& nfft = out[RowName(ParameterTable::kVel_NFFT)];
    if (nfft.intValue == 0) {
        nfft.intValue = Twice(out[RowName(ParameterTable::kNp)].intValue);
    }
    return true;
}

bool ConfigurationBase::GetFileParamsDL(const ParameterMap& given, ParameterMap& out) {
    return FillParams(ParameterTable::DetectionListList(), ParameterTable::kDetectionListCount,
                      given, out);
}

bool ConfigurationBase::GetFileParamsTT(const ParameterMap& given, ParameterMap& out) {
    FillParams(ParameterTable::TargetTrackerList(), ParameterTable::kTargetTrackerCount, given,
               out);
    ConfigData& maxHist = out[RowName(ParameterTable::kTT_MaxHist)];
    if (maxHist.intValue == 0) {
        maxHist.intValue = Twice(out[RowName(ParameterTable::kTT_HistLen)].intValue);
    }
    return true;
}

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
