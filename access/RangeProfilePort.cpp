/*
 * Computes range profiles of a live device's raw frames and streams them in place of the raw data.
 * The constructor parses the range-profile settings from the owning device, sizes the computation,
 * allocates the output frame when asked and creates the range-profile holder; any failure leaves
 * m_valid false, with the reason kept in m_settings where one is set. Run waits for clients, then
 * lets the frame consumer hand each raw frame to Put, which computes, shows, logs and sends it
 * through ComputeRangeProfile. Stop ends the base port, the stage rings and the running
 * computation, so a refusal after a stop is not reported as a failure.
 */
#include "access/RangeProfilePort.h"

#include <new>

#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/DetectionListData.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeDopplerData.h"
#include "computation/RangeProfileData.h"
#include "computation/TargetTrackerData.h"
#include "core/Observer.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "public/ServerReasonText.h"

// The public form passes deeperLevels false, so the parsed configuration is used unchanged and the
// holder rows may be sorted by channel.
RangeProfilePort::RangeProfilePort(const SocketAddressList& ownAddresses,
                                   const SocketAddressList& videoAddresses, Observer* registry,
                                   std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                                   uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                                   bool keepAlive, bool appendTimestamp, bool addVideo,
                                   bool allocateOutput)
    : RangeProfilePort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                       packetLimit, owner, keepAlive, appendTimestamp, addVideo, allocateOutput,
                       false) {}

RangeProfilePort::RangeProfilePort(const SocketAddressList& ownAddresses,
                                   const SocketAddressList& videoAddresses, Observer* registry,
                                   std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                                   uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                                   bool keepAlive, bool appendTimestamp, bool addVideo,
                                   bool allocateOutput, bool deeperLevels)
    : DataPort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
               packetLimit, owner, keepAlive, appendTimestamp, addVideo) {
    // The computation reads the samples: a timestamp in the last 8 bytes would enter the FFT.
    m_consumer.SetTimestampAtEnd(false);
    // A base port that is already invalid gets no computation set up.
    if (!m_valid) {
        return;
    }
    // A missing owner counts the same as a failed parse: the port becomes invalid.
    if (owner == nullptr ||
        !m_settings.ParseRangeProfileConfig(*owner, n, int32_t(nrChn), int32_t(mult))) {
        m_valid = false;
        return;
    }
    const RangeProfileConfig& parsed = m_settings.GetRangeProfileConfig();
    // With deeper levels the parsed configuration first goes through
    // RangeDoppler::RangeProfileInput, and the computation runs on that result.
    m_rangeProfile.SetConfig(deeperLevels ? RangeDoppler::RangeProfileInput(parsed) : parsed);
    m_rpSize = m_rangeProfile.Init();
    // Init returns the bytes of one range-profile frame; the upper bound keeps that size
    // representable as the int handed to the holders by Show.
    if (m_rpSize == 0 || m_rpSize > uint32_t(INT32_MAX)) {
        // No port runs with a zero-sized frame.
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        m_valid = false;
        return;
    }
    if (allocateOutput) {
        // The nothrow allocation turns an out-of-memory condition into the null check below
        // instead of an exception leaving the constructor.
        m_rpOutput.data.reset(new (std::nothrow) uint8_t[m_rpSize]);
        m_rpOutput.size = m_rpSize;
        if (!m_rpOutput.data) {
            m_settings.SetError(ConfigurationBase::kErrorAllocation);
            m_valid = false;
            return;
        }
    }
    // The holder may be null, in which case no buffer source is attached; its rows are sorted by
    // channel only without deeper levels and when the configuration asks for it.
    if (const std::shared_ptr<RangeProfileData> holder = m_settings.CreateRangeProfileData(
            registry, owner, uint32_t(n), nrChn, mult, m_rpSize)) {
        holder->SetBufferSource(m_buffer);
        holder->SetRowsSortedByChannel(!deeperLevels && parsed.sortOutput);
    }
}

RangeProfilePort::~RangeProfilePort() = default;

std::string RangeProfilePort::GetErrorMessage() const {
    return ServerReasonText::Fill(m_settings.GetErrorReason());
}

// The configuration keeps Mult as a signed value; it is returned unsigned.
uint32_t RangeProfilePort::GetRangeProfileMult() const {
    return uint32_t(m_settings.GetRangeProfileConfig().Mult);
}

std::shared_ptr<RangeProfileData> RangeProfilePort::GetRangeProfileData() const {
    return m_settings.GetRangeProfileData();
}
std::shared_ptr<RangeDopplerData> RangeProfilePort::GetRangeDopplerData() const {
    return m_settings.GetRangeDopplerData();
}
std::shared_ptr<DetectionListData> RangeProfilePort::GetDetectionListData() const {
    return m_settings.GetDetectionListData();
}
std::shared_ptr<TargetTrackerData> RangeProfilePort::GetTargetTrackerData() const {
    return m_settings.GetTargetTrackerData();
}

// The base port stops first, then the stage-ring waits are woken, then the computation is
// cancelled, so a frame given up mid-computation is seen by Run as a stop rather than a failure.
void RangeProfilePort::Stop() {
    DataPort::Stop();
    StopStages();
    // A frame in the middle of its computation is given up: Run treats that as the stop.
    m_rangeProfile.Cancel();
}

// Size and timestamp are ignored: the computation reads the fixed frame geometry set up by Init.
bool RangeProfilePort::Put(const uint8_t* frame, uint32_t /*bytes*/, uint64_t /*timestamp*/) {
    return ComputeRangeProfile(frame);
}

// A failed computation returns false, which the consumer reports as a refusal; Run then decides
// from IsStopped whether it is an error.
bool RangeProfilePort::ComputeRangeProfile(const uint8_t* frame) {
    if (!m_rangeProfile.Compute(reinterpret_cast<const int16_t*>(frame),
                                reinterpret_cast<std::complex<float>*>(m_rpOutput.data.get()))) {
        return false;
    }
    // The frame is shown, logged as level 2 and only then sent, all from the same output buffer.
    Show(m_settings.GetRangeProfileData(), m_rpOutput.data.get(), m_rpSize);
    LogFrame(2, m_rpOutput.data.get(), m_rpSize);
    return SendBlock(m_rpOutput.data.get(), m_rpSize);
}

// A null writer clears the log target; LogFrame writes only frames whose level equals m_logLevel.
void RangeProfilePort::SetLogTarget(std::shared_ptr<HdfWriter> writer, int32_t level) {
    m_log = writer ? std::make_unique<HdfFrameSink>(std::move(writer), HdfFrameSink::Rows::kLevel)
                   : nullptr;
    m_logLevel = level;
}

void RangeProfilePort::LogFrame(int32_t level, const void* frame, uint32_t bytes) {
    if (m_log && level == m_logLevel) {
        m_log->Put(static_cast<const uint8_t*>(frame), bytes, 0);
    }
}

// A failed send stops the port, so Run sees IsStopped and does not report a computation failure.
bool RangeProfilePort::SendBlock(const void* frame, uint32_t bytes) {
    if (m_blocks.Put(static_cast<const uint8_t*>(frame), bytes, 0)) {
        return true;
    }
    Stop();
    return false;
}

// The log line is the level name followed by kComputationFailed; with no registry or notifier the
// port still stops.
void RangeProfilePort::FailStage(const char* levelName) {
    if (KorvantePublic::Notifier* notifier =
            m_registry != nullptr ? m_registry->GetNotifier() : nullptr) {
        notifier->AddLogError(std::string(levelName) + kComputationFailed);
    }
    Stop();
}

void RangeProfilePort::Run() {
    // A stopped port refuses quietly (a failed send stops it); only a failed computation is an
    // error.
    if (WaitForClients() && m_consumer.Run(*this) == FrameConsumer::End::kRefused && !IsStopped()) {
        FailStage(Levels::Name(Levels::kRangeProfile));
    }
    if (m_owner != nullptr) {
        m_owner->StopBuffer();
    }
}
