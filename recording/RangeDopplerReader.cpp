/*
 * Builds range-Doppler maps for a recording from whichever lower level the constructor's source
 * names: the stored map dataset copied as is, raw chirps computed into one range-profile frame of
 * Np chirps, or stored range profiles gathered Np / RP_Mult at a time. The base range-profile
 * reader opens the recording and settles the lower level first. This constructor then sizes one
 * map and its input buffer. ReadFrame fills that buffer through the base ReadFrame, computes the
 * map and hands it to the range-Doppler holder.
 */
#include "recording/RangeDopplerReader.h"

#include "computation/RangeDopplerData.h"
#include "public/Levels.h"

#include <complex>

RangeDopplerReader::RangeDopplerReader(HdfManager& manager, const std::string& fileName,
                                       uint32_t startPosition, uint32_t source)
    : RangeProfileReader(manager, fileName, startPosition, false, source) {
    // The base constructor ran with computeNow false, so no profile computation exists yet for raw
    // data; if the base already stopped, its error stands and nothing here runs.
    if (HasStopped()) {
        return;
    }
    if (!m_settings.ParseRangeDopplerConfig(*this)) {
        FailWithReason(Reason::Of<ReasonId::kRangeDopplerInitFailed>());
        return;
    }
    const RangeDopplerConfig& rd = m_settings.GetRangeDopplerConfig();
    m_np = static_cast<uint32_t>(rd.Np);
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, rawFrameBytes = 0;
    // The base-qualified call returns the recording's own channel count and raw frame bytes; the
    // virtual override would report this reader's level instead.
    HdfReader::GetFormat(n, nrChn, mult, entries, rawFrameBytes, 0, nullptr);
    uint64_t profilesPerMap = 1;
    if (source == kSourceRangeDoppler) {
        m_rdMode = 0;
        uint32_t samples = 0;
        if (!OpenExtension(Levels::DataSetName(Levels::kRangeDoppler), startPosition, samples)) {
            EndWithCode(ConfigurationBase::kErrorAllocation);
            return;
        }
        // Stored samples are int16, two bytes each.
        m_rdOutputSize = samples * 2;
    } else if (source == kSourceRaw) {
        // One range-profile frame of Np chirps per map, never sorted.
        RangeProfileConfig input = RangeDoppler::RangeProfileInput(m_rpConfig);
        // With Mult set to Np, one base ReadFrame yields every chirp of a map as a single profile
        // frame.
        input.Mult = static_cast<int32_t>(m_np);
        m_sortOutput = false;
        if (!InitRangeProfile(input, rawFrameBytes)) {
            Fail(Reason::Of<ReasonId::kProfilesNotComputed>());
            return;
        }
        // Called again with Np, after the base constructor called it with RP_Mult.
        UseRawRowsForResults(m_np);
        m_rdMode = 1;
    } else if (source == kSourceRangeProfile) {
        // The zero test guards the modulo; e.g. Np 64 with a stored Mult of 16 gives 4 profile
        // frames per map, while a Mult of 24 is refused.
        if (m_rpMult == 0 || m_np % m_rpMult != 0) {
            m_settings.SetError(ConfigurationBase::kErrorNpNotMultiple);
            FailWithReason(Reason::Of<ReasonId::kRangeDopplerInitFailed>());
            return;
        }
        profilesPerMap = m_np / m_rpMult;
        ScaleResultCount(profilesPerMap);
        // The map reads Np rows of the configured bins per channel from the stored frames.
        const uint64_t expected = static_cast<uint64_t>(nrChn) * m_rpMult *
                                  static_cast<uint64_t>(m_rpConfig.binCount) * 8;
        // Eight bytes per bin is one complex<float>; e.g. 4 channels, Mult 16 and 256 bins need
        // 131072 bytes per stored frame. Sorted rows are refused because the base ReadFrame will
        // not join several sorted frames.
        if (m_sortOutput || expected != m_rpOutputSize) {
            Fail(Reason::Of<ReasonId::kStoredMismatch>());
            return;
        }
        m_rdMode = 1;
    }
    m_rangeDoppler.SetConfig(rd);
    // Init returns the bytes of one computed map, 0 on failure. A source matching none of the
    // branches keeps m_rdMode at 2 and m_rdOutputSize at 0, so ReadFrame returns -1.
    m_rdComputedSize = m_rangeDoppler.Init();
    if (m_rdComputedSize == 0) {
        Fail(Reason::Of<ReasonId::kMapsNotComputed>());
        return;
    }
    if (m_rdMode == 1) {
        m_rdOutputSize = m_rdComputedSize;
        // In raw mode profilesPerMap is 1 and m_rpOutputSize is one Np-chirp frame; from stored
        // profiles it is e.g. 4 × 131072 = 524288 bytes. Allocate refuses more than UINT32_MAX, so
        // the narrowing below keeps the value.
        m_rdInput = Allocate(profilesPerMap * m_rpOutputSize);
        if (!m_rdInput) {
            Fail(Reason::Of<ReasonId::kMapMemory>());
            return;
        }
        m_rdInputSize = static_cast<uint32_t>(profilesPerMap * m_rpOutputSize);
    }
    m_settings.CreateRangeDopplerData(nullptr, this, n, nrChn, m_np, m_rdOutputSize);
    // The range axis comes first, then the velocity axis, each as count, first and last.
    SetResultInfo({static_cast<float>(rd.rangeCount), static_cast<float>(rd.rangeFirst),
                   static_cast<float>(rd.rangeLast), static_cast<float>(rd.velCount),
                   static_cast<float>(rd.velFirst), static_cast<float>(rd.velLast)});
}

RangeDopplerReader::~RangeDopplerReader() = default;

int RangeDopplerReader::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber,
                                  uint64_t* position) {
    // Any request that is not exactly one map of Np chirps is rejected, as is every request after
    // a construction that never set the map size.
    if (out == nullptr || m_rdOutputSize == 0 || mult != m_np || size != m_rdOutputSize) {
        return -1;
    }
    if (m_rdMode == 1) {
        // The base ReadFrame splits Np into m_np / m_rpMult profile frames and fills the raw and
        // range-profile holders on the way; its buffer is then read as complex<float> bins.
        if (RangeProfileReader::ReadFrame(m_np, m_rdInput.get(), m_rdInputSize, frameNumber,
                                          position) != 0 ||
            !m_rangeDoppler.Compute(reinterpret_cast<std::complex<float>*>(m_rdInput.get()),
                                    reinterpret_cast<std::complex<float>*>(out))) {
            return -1;
        }
    } else if (m_rdMode == 0) {
        // size / 2 int16 samples go straight into the caller's buffer.
        if (ReadExtensionFrame(reinterpret_cast<int16_t*>(out), size / 2, frameNumber, position,
                               true) != 0) {
            return -1;
        }
    } else {
        return -1;
    }
    // Only a map that was read in full reaches the holder.
    if (auto holder = m_settings.GetRangeDopplerData()) {
        holder->PutFrame(out, static_cast<int>(size));
    }
    return 0;
}

// Nothing is read: this copies what the last ReadFrame put into the holder, and only for a size of
// one map.
bool RangeDopplerReader::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    auto holder = m_settings.GetRangeDopplerData();
    return holder && size == m_rdOutputSize && holder->GetLatestFrame(mult, out, size);
}

void RangeDopplerReader::GetXRange(double& min, double& max, uint32_t& count) {
    const RangeDopplerConfig& rd = m_settings.GetRangeDopplerConfig();
    // Velocity is the map's horizontal axis, range its vertical one.
    min = rd.velFirst;
    max = rd.velLast;
    count = static_cast<uint32_t>(rd.velCount);
}

void RangeDopplerReader::GetYRange(double& min, double& max, uint32_t& count) {
    const RangeDopplerConfig& rd = m_settings.GetRangeDopplerConfig();
    min = rd.rangeFirst;
    max = rd.rangeLast;
    count = static_cast<uint32_t>(rd.rangeCount);
}
