// Result holders of a pipeline, an owner's frame memory and the file-parameter listings.
#include "computation/ConfigurationBase.h"

#include "computation/DetectionListData.h"
#include "computation/LevelParsing.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/RawData.h"
#include "computation/TargetTrackerData.h"

#include <algorithm>
#include <cstdint>
#include <new>

using LevelParsing::kMaxBytes;
using LevelParsing::RowName;
using LevelParsing::Twice;

namespace {

// make_shared without letting an allocation failure escape; an empty pointer instead.
template <typename Holder, typename... Args>
std::shared_ptr<Holder> MakeHolder(Args&&... args) {
    // Turns any exception from building the holder, not only a failed allocation, into an empty
    // pointer. The Create methods then store and return nullptr rather than throwing.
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
    // Dropping the old holder first releases this object's reference before the new one is built.
    // When construction fails, the stored holder stays empty.
    m_rawData.reset();
    // The first axis runs over the sample bins 0 to N - 1 in N steps, so N = 256 gives 0 to 255 in
    // 256 steps. The second runs from -32768 to 32767 in 65536 steps.
    m_rawData = MakeHolder<RawData>(owner1, owner2, N, NrChn, Mult, frameBytes, 0.0,
                                    static_cast<double>(N) - 1.0, N, -32768.0, 32767.0, 65536u);
    return m_rawData;
}

std::shared_ptr<RangeProfileData> ConfigurationBase::CreateRangeProfileData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_rangeProfileData.reset();
    // Uses the stored range axis, with an empty second axis given as 0, 0 and 0.
    m_rangeProfileData =
        MakeHolder<RangeProfileData>(owner1, owner2, N, NrChn, Mult, frameBytes, m_rangeFirst,
                                     m_rangeLast, m_rangeCount, 0.0, 0.0, 0u);
    return m_rangeProfileData;
}

std::shared_ptr<RangeDopplerData> ConfigurationBase::CreateRangeDopplerData(
    Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
    uint32_t frameBytes) {
    m_rangeDopplerData.reset();
    // The velocity axis comes first, then the range-Doppler range span. Its count is clamped at 0,
    // so a negative rangeCount becomes 0 rather than a huge unsigned value.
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
    // Pairs the range-Doppler velocity axis with the range-profile range axis (m_rangeFirst,
    // m_rangeLast, m_rangeCount), not the range-Doppler range span.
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
    // Uses the same axes as the detection list, plus the tracker's track, target and slot sizes,
    // each cast to unsigned.
    m_targetTrackerData = MakeHolder<TargetTrackerData>(
        owner1, owner2, N, NrChn, Mult, frameBytes, m_rdVelFirst, m_rdVelLast, m_rdVelCount,
        m_rangeFirst, m_rangeLast, m_rangeCount, static_cast<uint32_t>(tracker.numTracks),
        static_cast<uint32_t>(tracker.numTargets), static_cast<uint32_t>(tracker.wordsPerSlot));
    return m_targetTrackerData;
}

bool ConfigurationBase::AllocateFrameBuffers(uint32_t multiple, uint32_t bufferCount,
                                             FrameRing& ring, FrameBuffer& output,
                                             FrameBuffer& extra, bool withExtra) {
    // All requested blocks are freed before any check, so a false return leaves the owner holding
    // no memory.
    ring.data.reset();
    output.data.reset();
    if (withExtra) {
        extra.data.reset();
    }
    // Sizes are worked out in 64 bits. For example, multiple 4, bufferCount 8 and a frame size of
    // 1000 give 32 frames, a 32000-byte ring and a 4000-byte output.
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
    // nothrow new gives null instead of throwing, which the check below catches.
    ring.data.reset(new (std::nothrow) uint8_t[ringBytes]);
    output.data.reset(new (std::nothrow) uint8_t[outputBytes]);
    output.size = static_cast<uint32_t>(outputBytes);
    if (withExtra) {
        extra.data.reset(new (std::nothrow) uint8_t[extra.size]);
    }
    // If any block could not be allocated, every block is freed, so the owner is never left with
    // only part of its memory.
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

// Rebuilds `out` with one entry per row of `list`. A given value is used only when its name is
// found and OfRowType can read it as the row's type; otherwise the row default is used. Rows
// sharing a name keep the later row's value.
bool ConfigurationBase::FillParams(const ConfigParameter* const* list, uint32_t count,
                                   const ParameterMap& given, ParameterMap& out) {
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const ConfigParameter& row = *list[i];
        const auto found = given.find(row.name);
        ConfigData read;
        if (found != given.end() && ParameterTable::OfRowType(row, found->second, read)) {
            out[row.name] = read;
        } else {
            out[row.name] = row.value;
        }
    }
    return true;
}

bool ConfigurationBase::GetFileParamsRP(const ParameterMap& given, ParameterMap& out, int32_t N,
                                        int32_t Mult) {
    // After filling, a zero range NFFT is replaced by Twice(N), and a zero multiple by Mult.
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
    // A zero velocity NFFT is derived from the listed Np, which is either the given value or the
    // row default.
    FillParams(ParameterTable::RangeDopplerList(), ParameterTable::kRangeDopplerCount, given, out);
    ConfigData& nfft = out[RowName(ParameterTable::kVel_NFFT)];
    if (nfft.intValue == 0) {
        nfft.intValue = Twice(out[RowName(ParameterTable::kNp)].intValue);
    }
    return true;
}

bool ConfigurationBase::GetFileParamsDL(const ParameterMap& given, ParameterMap& out) {
    // The detection-list listing derives no values and returns the fill as it is.
    return FillParams(ParameterTable::DetectionListList(), ParameterTable::kDetectionListCount,
                      given, out);
}

bool ConfigurationBase::GetFileParamsTT(const ParameterMap& given, ParameterMap& out) {
    FillParams(ParameterTable::TargetTrackerList(), ParameterTable::kTargetTrackerCount, given,
               out);
    // A zero MaxHist is derived from the listed history length.
    ConfigData& maxHist = out[RowName(ParameterTable::kTT_MaxHist)];
    if (maxHist.intValue == 0) {
        maxHist.intValue = Twice(out[RowName(ParameterTable::kTT_HistLen)].intValue);
    }
    return true;
}
