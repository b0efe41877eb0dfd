/*
 * Reads range profiles from a recording, either computing them from raw int16 chirp frames or
 * copying a stored range-profile dataset, and passes each frame to holders that viewers poll. The
 * constructor opens the channels, parses the profile configuration and picks m_rpMode. A failing
 * step ends construction through EndWithCode, which leaves the reader valid, or through Fail,
 * which invalidates it, and derived constructors check HasStopped before building on it. ReadFrame
 * loops over one or more profile frames per call. GetFormat and GetCameraRate report the level of
 * the most derived reader through two virtual hooks.
 */
#include "recording/RangeProfileReader.h"

#include "computation/RangeProfileData.h"
#include "computation/RawData.h"
#include "public/Levels.h"
#include "public/ServerReasonText.h"

#include <complex>
#include <new>

RangeProfileReader::RangeProfileReader(HdfManager& manager, const std::string& fileName,
                                       uint32_t startPosition, bool computeNow, uint32_t source)
    : HdfReader(manager, fileName, startPosition, kRawData), m_source(source) {
    // A recording that did not open keeps its own error text.
    if (!IsValid()) {
        // Setting m_stopped lets derived constructors leave through HasStopped without overwriting
        // the recording's own error.
        m_stopped = true;
        return;
    }
    if (!OpenChannels(source == kSourceRaw)) {
        EndWithCode(ConfigurationBase::kErrorFileRead);
        return;
    }
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, rawFrameBytes = 0;
    // The base-qualified call describes the raw recording; this class's override would describe
    // the reader's output level.
    HdfReader::GetFormat(n, nrChn, mult, entries, rawFrameBytes, 0, nullptr);
    if (!m_settings.ParseRangeProfileConfig(*this, static_cast<int32_t>(n),
                                            static_cast<int32_t>(nrChn),
                                            static_cast<int32_t>(mult))) {
        FailWithReason(Reason::Of<ReasonId::kRangeProfileInitFailed>());
        return;
    }
    m_rpConfig = m_settings.GetRangeProfileConfig();
    m_rpMult = static_cast<uint32_t>(m_rpConfig.Mult);
    m_sortOutput = m_rpConfig.sortOutput;
    // Bytes per chirp times RP_Mult; e.g. a 65536-byte raw frame of 32 chirps with RP_Mult 16
    // gives 32768 bytes.
    m_rpInputSize = rawFrameBytes / mult * m_rpMult;
    if (source == kSourceRangeProfile) {
        m_rpMode = 0;
        uint32_t samples = 0;
        if (!OpenExtension(Levels::DataSetName(Levels::kRangeProfile), startPosition, samples)) {
            EndWithCode(ConfigurationBase::kErrorAllocation);
            return;
        }
        // The stored dataset's own Mult replaces the configured one, and its int16 sample count
        // gives the frame size in bytes.
        m_rpMult = GetMult();
        m_rpOutputSize = samples * 2;
        // Stored profiles are in the order the recording's parameters name.
        if (auto holder = m_settings.CreateRangeProfileData(nullptr, this, n, nrChn, m_rpMult,
                                                            m_rpOutputSize)) {
            holder->SetRowsSortedByChannel(m_sortOutput);
        }
    } else if (source == kSourceRaw) {
        // With computeNow false, as the range-Doppler reader passes, the computation is left for
        // the derived class to set up with its own Mult.
        if (computeNow && !InitRangeProfile(m_rpConfig, rawFrameBytes)) {
            Fail(Reason::Of<ReasonId::kRangeProfileInitFailed>());
            return;
        }
        m_rpMode = 1;
        UseRawRowsForResults(m_rpMult);
    }
    double first = 0.0, last = 0.0;
    uint32_t count = 0;
    m_settings.GetRangeAxis(first, last, count);
    // Range bin count, first and last range, chirps per frame, and the sort flag as 1 or 0.
    SetResultInfo({static_cast<float>(count), static_cast<float>(first), static_cast<float>(last),
                   static_cast<float>(m_rpMult), m_sortOutput ? 1.0f : 0.0f});
}

RangeProfileReader::~RangeProfileReader() = default;

void RangeProfileReader::EndWithCode(int32_t code) {
    m_settings.SetError(code);
    m_stopped = true;
}

void RangeProfileReader::Fail(const Reason& why) {
    m_failure = why;
    SetError(ServerReasonText::Fill(why));
    SetValid(false);
    m_stopped = true;
}

void RangeProfileReader::FailWithReason(const Reason& lead) {
    const Reason reason = m_settings.GetErrorReason();
    // With no parser reason the lead alone is kept; otherwise both are chained into one
    // kFailedBecause reason.
    Fail(reason.Empty() ? lead : Reason::Of<ReasonId::kFailedBecause>(lead, reason));
}

Reason RangeProfileReader::GetConfigError() {
    const Reason reason = m_settings.GetErrorReason();
    return reason.Empty() ? m_failure : reason;
}

std::unique_ptr<uint8_t[]> RangeProfileReader::Allocate(uint64_t bytes) {
    // Sizes are held as uint32, so anything above UINT32_MAX is refused. Nothrow new yields null
    // instead of throwing, and the trailing () zero-fills the buffer.
    if (bytes == 0 || bytes > UINT32_MAX) {
        return nullptr;
    }
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

bool RangeProfileReader::InitRangeProfile(const RangeProfileConfig& config,
                                          uint32_t rawFrameBytes) {
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, frameBytes = 0;
    // Here mult is the recording's chirps per raw frame, used to get bytes per chirp.
    HdfReader::GetFormat(n, nrChn, mult, entries, frameBytes, 0, nullptr);
    m_rangeProfile.SetConfig(config);
    // Init gives the bytes of one output frame; 0 means the configuration cannot be computed, and
    // a zero mult is refused before the division below.
    m_rpOutputSize = m_rangeProfile.Init();
    if (m_rpOutputSize == 0 || mult == 0) {
        return false;
    }
    m_rpMult = static_cast<uint32_t>(config.Mult);
    // The same bytes-per-chirp rule as the constructor, now with this config's Mult (Np for the
    // range-Doppler reader).
    m_rpInputSize = static_cast<uint32_t>(static_cast<uint64_t>(rawFrameBytes) / mult * m_rpMult);
    m_rpInput = Allocate(m_rpInputSize);
    if (!m_rpInput) {
        return false;
    }
    if (auto holder =
            m_settings.CreateRangeProfileData(nullptr, this, n, nrChn, m_rpMult, m_rpOutputSize)) {
        holder->SetRowsSortedByChannel(config.sortOutput);
    }
    m_settings.CreateRawData(nullptr, this, n, nrChn, m_rpMult, m_rpInputSize);
    return true;
}

int RangeProfileReader::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size, uint32_t* frameNumber,
                                  uint64_t* position) {
    if (out == nullptr || m_rpMult == 0 || m_rpOutputSize == 0) {
        return -1;
    }
    uint32_t frames = 1;
    // A request for several frames must be a whole multiple of RP_Mult with a matching size, and
    // is refused for sorted output; e.g. RP_Mult 16 and mult 64 give 4 frames of m_rpOutputSize
    // bytes each.
    if (mult != m_rpMult || size != m_rpOutputSize) {
        frames = mult / m_rpMult;
        if (mult % m_rpMult != 0 || m_sortOutput ||
            static_cast<uint64_t>(frames) * m_rpOutputSize != size) {
            return -1;
        }
    }
    // Nothing wanted: nothing to deliver.
    if (frames == 0) {
        // Reached only with mult 0 and size 0, which pass the checks above.
        return -1;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* frame = out + static_cast<size_t>(f) * m_rpOutputSize;
        if (m_rpMode == 1) {
            // Each pass reads one raw frame of RP_Mult chirps into the same input buffer, so the
            // raw holder receives each raw frame in turn.
            if (!m_rpInput || HdfReader::ReadFrame(m_rpMult, m_rpInput.get(), m_rpInputSize,
                                                   frameNumber, position) != 0) {
                return -1;
            }
            if (auto raw = m_settings.GetRawData()) {
                raw->PutFrame(m_rpInput.get(), static_cast<int>(m_rpInputSize));
            }
            // The frame number is the first int16 of the raw frame read as unsigned, e.g. -1
            // becomes 65535. Both frameNumber and position end up describing the last frame of the
            // call.
            if (frameNumber != nullptr) {
                *frameNumber =
                    static_cast<uint16_t>(*reinterpret_cast<const int16_t*>(m_rpInput.get()));
            }
            if (!m_rangeProfile.Compute(reinterpret_cast<const int16_t*>(m_rpInput.get()),
                                        reinterpret_cast<std::complex<float>*>(frame))) {
                return -1;
            }
        } else if (m_rpMode == 0) {
            // m_rpOutputSize / 2 int16 samples are copied straight into this frame's slot of out.
            if (ReadExtensionFrame(reinterpret_cast<int16_t*>(frame), m_rpOutputSize / 2,
                                   frameNumber, position, true) != 0) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    if (auto holder = m_settings.GetRangeProfileData()) {
        holder->PutFrame(out, static_cast<int>(m_rpOutputSize));
    }
    return 0;
}

bool RangeProfileReader::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    auto holder = m_settings.GetRangeProfileData();
    return holder && size == m_rpOutputSize && holder->GetLatestFrame(mult, out, size);
}

int RangeProfileReader::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                                  uint32_t& frameBytes) {
    // The short form forwards to the virtual long form so that overrides in derived readers apply.
    return GetFormat(n, nrChn, mult, entries, frameBytes, 0, nullptr);
}

int RangeProfileReader::GetFormat(uint32_t& n, uint32_t& nrChn, uint32_t& mult, uint32_t& entries,
                                  uint32_t& frameBytes, uint32_t /*maxExtra*/, double* /*extra*/) {
    uint32_t baseMult = 0, baseBytes = 0;
    HdfReader::GetFormat(n, nrChn, baseMult, entries, baseBytes, 0, nullptr);
    // n, nrChn and entries come from the recording, while mult and frameBytes come from the
    // virtual hooks; for the range-Doppler reader that is Np and one map.
    mult = GetChirpsPerResult();
    frameBytes = GetOutputSize();
    return 0;
}

void RangeProfileReader::GetXRange(double& min, double& max, uint32_t& count) {
    m_settings.GetRangeAxis(min, max, count);
}

double RangeProfileReader::GetCameraRate(int index) {
    const uint32_t chirps = GetChirpsPerResult();
    // One result spans several chirps, so the recording's rate is divided by them; e.g. 1000 with
    // 16 chirps per result gives 62.5. Zero chirps give 0 instead of a division.
    return chirps > 0 ? HdfReader::GetCameraRate(index) / chirps : 0.0;
}
