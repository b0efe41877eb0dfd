/*
 * Builds the range-profile, range-Doppler and detection-list configurations of one chain from
 * ChainSettings, each level copying the range and velocity axes of the level before it.
 * ChainConfigJson turns those configurations into the JSON the numpy reference reads. WriteBinary
 * and ReadBinary move raw arrays between the two sides, and RelativeError and PeakBin compare the
 * results. ChainConfigs owns the calibration vector that rp.cal points into, so a copy has to
 * repoint that pointer.
 */
#pragma once
// Level configurations of a small FMCW chain for computation tests and benchmarks, built the way
// the parsers lay them out (full range cut, whole velocity axis searched), and their JSON form
// for the numpy reference in tests/reference/fmcw_chain.py. Header-only: the benchmarks use it
// without the test support library.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "computation/ConfigurationBase.h"

struct ChainSettings {
    int N = 64;
    int NrChn = 4;
    int Mult = 16;
    int Np = 16;
    int rangeNfft = 128;
    int velNfft = 32;
    int angNfft = 64;
    int numDetections = 10;
    int iniN = 0;
    double FuSca = 1.0 / 1024.0;
    bool sortOutput = false;
    bool subtractMean = false;
    bool sortAsc = false;
    bool interpolate = false;
    bool flip = false;
    double mult = 2.0;
    double oldMult = 0.95;
    double mult2 = 0.0;
    int range1Bin = 0;
    int range2Bin = 0;
    int minBin = 0;                        // first range bin of the cut
    int binCount = 0;                      // 0: up to rangeNfft / 2
    // MakeChainConfigs uses a non-empty vector as it stands, and ChainConfigJson reads NrChn
    // entries through rp.cal, so a given vector needs at least NrChn entries.
    std::vector<std::complex<float>> cal;  // empty: 1 + 0i for every channel
};

struct ChainConfigs {
    std::vector<std::complex<float>> cal;  // owns what rp.cal points to
    RangeProfileConfig rp;
    RangeDopplerConfig rd;
    DetectionListConfig dl;

    ChainConfigs() = default;
    ChainConfigs(const ChainConfigs& other)
        : cal(other.cal), rp(other.rp), rd(other.rd), dl(other.dl) {
        // The copied rp still points into other's vector, so it is pointed at this object's own
        // copy.
        if (!cal.empty()) rp.cal = cal.data();
    }
    // A memberwise assignment would leave rp.cal pointing into the source's vector. Declaring the
    // copy constructor also suppresses the implicit move, so a return by value is either elided or
    // goes through that constructor.
    ChainConfigs& operator=(const ChainConfigs&) = delete;
};

// The benchmark sets: typical (N 256, 8 channels, 64 chirps, Range_NFFT 512, Vel_NFFT 128,
// Ang_NFFT 512, 100 detections) and a larger one.
inline ChainSettings BenchChainSet(bool large) {
    ChainSettings s;
    s.N = large ? 512 : 256;
    s.NrChn = large ? 16 : 8;
    s.Mult = large ? 128 : 64;
    // Every chirp of a frame is a Doppler pulse.
    s.Np = s.Mult;
    s.rangeNfft = large ? 1024 : 512;
    s.velNfft = large ? 256 : 128;
    s.angNfft = 512;
    s.numDetections = 100;
    s.interpolate = true;
    return s;
}

inline ChainConfigs MakeChainConfigs(const ChainSettings& s) {
    constexpr double c0 = ConfigurationBase::kSpeedOfLight;
    ChainConfigs out;
    out.cal = s.cal.empty() ? std::vector<std::complex<float>>(s.NrChn, {1.0f, 0.0f}) : s.cal;

    RangeProfileConfig& rp = out.rp;
    rp.isSet = true;
    rp.N = s.N;
    rp.NrChn = s.NrChn;
    rp.Mult = s.Mult;
    rp.FuSca = s.FuSca;
    rp.fStrt = 76.0e9;
    rp.fStop = 77.0e9;
    rp.TRampUp = 25.6e-6;
    rp.fs = 10.0e6;
    rp.cal = out.cal.data();
    rp.NFFT = s.rangeNfft;
    rp.iniN = s.iniN;
    const double slope2 = 2.0 * (rp.fStop - rp.fStrt) / rp.TRampUp;
    // Range bin spacing is fs / NFFT * c0 / (2 * bandwidth / ramp time). With 1 GHz over 25.6 us,
    // slope2 is 7.8125e13 Hz/s. NFFT 128 then gives 78125 * c0 / 7.8125e13, about 0.30 m.
    const double dR = rp.fs * (1.0 / rp.NFFT) * c0 / slope2;
    rp.minBin = s.minBin;
    // The bounds are inclusive. With binCount 0 and rangeNfft 128 the cut runs from minBin to bin
    // 64, so minBin 0 gives 65 bins. Otherwise it ends at minBin + binCount - 1.
    rp.maxBin = s.binCount > 0 ? s.minBin + s.binCount - 1 : s.rangeNfft / 2;
    rp.binCount = rp.maxBin - rp.minBin + 1;
    rp.RMin = rp.minBin * dR;
    rp.RMax = rp.maxBin * dR;
    rp.rangeStep = dR;  // the spacing of the bins
    rp.sortOutput = s.sortOutput;

    RangeDopplerConfig& rd = out.rd;
    rd.isSet = true;
    rd.NrChn = s.NrChn;
    rd.rangeFirst = rp.RMin;
    rd.rangeLast = rp.RMax;
    rd.minBin = rp.minBin;
    rd.maxBin = rp.maxBin;
    rd.rangeCount = rp.binCount;
    rd.rangeStep = rp.rangeStep;
    rd.fStrt = rp.fStrt;
    rd.fStop = rp.fStop;
    rd.Tp = 40.0e-6;
    rd.Np = s.Np;
    rd.NFFT = s.velNfft;
    const double fc = (rd.fStrt + rd.fStop) * 0.5;
    const int m = rd.NFFT;
    // With fc 76.5 GHz, Tp 40 us and m 32 this is 1 / (32 * 40e-6) * c0 / (2 * fc), about 1.53 m/s
    // per bin.
    rd.velStep = 1.0 / m / rd.Tp * c0 / (2.0 * fc);  // the spacing of the bins
    rd.velFirst = -(m / 2) * rd.velStep;
    // The axis runs from -(m/2) to m-1-m/2 steps, -16 to 15 for m 32, and holds m bins.
    rd.velLast = static_cast<double>(m - 1 - m / 2) / m / rd.Tp * c0 / (2.0 * fc);
    rd.velCount = m;
    rd.BufSiz = 2;
    rd.subtractMean = s.subtractMean;

    DetectionListConfig& dl = out.dl;
    dl.isSet = true;
    dl.NrChn = s.NrChn;
    dl.rangeFirst = rd.rangeFirst;
    dl.rangeLast = rd.rangeLast;
    dl.minBin = rd.minBin;
    dl.maxBin = rd.maxBin;
    dl.rangeCount = rd.rangeCount;
    dl.rangeStep = rd.rangeStep;
    dl.velFirst = rd.velFirst;
    dl.velLast = rd.velLast;
    dl.velCount = rd.velCount;
    dl.velStep = rd.velStep;
    dl.Np = rd.Np;
    dl.NFFT = s.angNfft;
    dl.NumDetections = s.numDetections;
    dl.sortAsc = s.sortAsc;
    dl.mult = s.mult;
    dl.oldMult = s.oldMult;
    // Stored alongside oldMult so the detection code gets both weights without recomputing them.
    dl.oneMinusOldMult = 1.0 - s.oldMult;
    dl.minVel = rd.velFirst;
    dl.maxVel = rd.velLast;
    dl.minVelBin = 0;
    // The whole velocity axis is searched, matching minVel and maxVel above.
    dl.maxVelBin = rd.velCount - 1;
    dl.mult2 = s.mult2;
    dl.range1Bin = s.range1Bin;
    dl.range2Bin = s.range2Bin;
    dl.useVel = true;
    dl.singleSegment = true;
    dl.touchesFirst = true;
    dl.touchesLast = true;
    dl.segment1Start = 1;
    // The single segment covers bins 1 to velCount-2, 1 to 30 for 32 bins; the two outer bins are
    // flagged by touchesFirst and touchesLast.
    dl.segment1Length = rd.velCount - 2;
    dl.interpolateAng = s.interpolate;
    dl.flipAng = s.flip;
    return out;
}

// The settings the numpy reference needs, with doubles written exactly.
inline std::string ChainConfigJson(const ChainConfigs& cfg) {
    auto num = [](double v) {
        char text[40];
        // %.17g prints enough digits that the reader gets back the identical double.
        std::snprintf(text, sizeof(text), "%.17g", v);
        return std::string(text);
    };
    const RangeProfileConfig& rp = cfg.rp;
    const RangeDopplerConfig& rd = cfg.rd;
    const DetectionListConfig& dl = cfg.dl;
    std::string calRe;
    std::string calIm;
    for (int ch = 0; ch < rp.NrChn; ++ch) {
        // A null pointer is written as unit calibration, the same default MakeChainConfigs uses.
        const std::complex<float> c = rp.cal ? rp.cal[ch] : std::complex<float>(1.0f, 0.0f);
        calRe += (ch ? "," : "") + num(c.real());
        calIm += (ch ? "," : "") + num(c.imag());
    }
    std::string segments =
        "[" + std::to_string(dl.segment1Start) + "," + std::to_string(dl.segment1Length) + "]";
    // A second [start,length] pair is added only for a split search. MakeChainConfigs always sets
    // singleSegment, so its configurations give one pair.
    if (!dl.singleSegment) {
        segments +=
            ",[" + std::to_string(dl.segment2Start) + "," + std::to_string(dl.segment2Length) + "]";
    }
    std::string j = "{";
    j += "\"N\":" + std::to_string(rp.N) + ",\"NrChn\":" + std::to_string(rp.NrChn);
    j += ",\"Mult\":" + std::to_string(rp.Mult) + ",\"FuSca\":" + num(rp.FuSca);
    j += ",\"calRe\":[" + calRe + "],\"calIm\":[" + calIm + "]";
    j += ",\"RangeNFFT\":" + std::to_string(rp.NFFT) + ",\"iniN\":" + std::to_string(rp.iniN);
    j +=
        ",\"minBin\":" + std::to_string(rp.minBin) + ",\"binCount\":" + std::to_string(rp.binCount);
    j += ",\"fStrt\":" + num(rp.fStrt) + ",\"fStop\":" + num(rp.fStop);
    j += ",\"TRampUp\":" + num(rp.TRampUp) + ",\"fs\":" + num(rp.fs) + ",\"Tp\":" + num(rd.Tp);
    j += ",\"Np\":" + std::to_string(rd.Np) + ",\"VelNFFT\":" + std::to_string(rd.NFFT);
    // Booleans are written as 0 or 1 rather than JSON true and false.
    j += ",\"subtractMean\":" + std::to_string(rd.subtractMean ? 1 : 0);
    j += ",\"velCount\":" + std::to_string(dl.velCount);
    j += ",\"AngNFFT\":" + std::to_string(dl.NFFT) +
         ",\"NumDetections\":" + std::to_string(dl.NumDetections);
    j += ",\"sortAsc\":" + std::to_string(dl.sortAsc ? 1 : 0) + ",\"mult\":" + num(dl.mult);
    j += ",\"oldMult\":" + num(dl.oldMult) + ",\"mult2\":" + num(dl.mult2);
    j += ",\"range1Bin\":" + std::to_string(dl.range1Bin) +
         ",\"range2Bin\":" + std::to_string(dl.range2Bin);
    j += ",\"segments\":[" + segments + "]";
    j += ",\"touchesFirst\":" + std::to_string(dl.touchesFirst ? 1 : 0);
    j += ",\"touchesLast\":" + std::to_string(dl.touchesLast ? 1 : 0);
    j += ",\"interpolate\":" + std::to_string(dl.interpolateAng ? 1 : 0);
    j += ",\"flip\":" + std::to_string(dl.flipAng ? 1 : 0);
    j += "}";
    return j;
}

// Arrays exchanged with the numpy reference: the values' bytes as they are in memory.
template <typename T>
void WriteBinary(const std::string& path, const std::vector<T>& data) {
    std::ofstream f(path, std::ios::binary);
    // The file holds only the host's in-memory bytes with no header, so both sides must agree on
    // the element type and byte order.
    f.write(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(T));
}

template <typename T>
std::vector<T> ReadBinary(const std::string& path) {
    // Opening at the end makes tellg return the file size. The division drops any trailing partial
    // element.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<T> data(static_cast<size_t>(f.tellg()) / sizeof(T));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(data.data()), data.size() * sizeof(T));
    return data;
}

// The largest deviation from the reference, relative to its largest magnitude.
template <typename T>
double RelativeError(const std::vector<T>& got, const std::vector<T>& want) {
    double worst = 0.0;
    double scale = 0.0;
    // got must hold at least want.size() elements.
    for (size_t i = 0; i < want.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::abs(got[i] - want[i])));
        scale = std::max(scale, static_cast<double>(std::abs(want[i])));
    }
    // Example: want {2, -4} and got {2.1, -4} give worst 0.1 and scale 4, so 0.025. When every
    // reference value is zero the absolute error is returned.
    return scale > 0.0 ? worst / scale : worst;
}

// The bin of a row's largest magnitude (the first of equal ones).
inline int PeakBin(const std::complex<float>* row, int bins) {
    int peak = 0;
    // The strict comparison keeps the earliest of equal magnitudes. With bins 0 or 1, bin 0 is
    // returned without reading past row[0].
    for (int k = 1; k < bins; ++k) {
        if (std::abs(row[k]) > std::abs(row[peak])) peak = k;
    }
    return peak;
}
