#include "access/RangeDopplerPort.h"

#include <system_error>

#include "access/RangeDopplerData.h"
#include "access/RangeProfileData.h"
#include "acquisition/DeviceHandler.h"
#include "platform/ThreadName.h"

RangeDopplerPort::RangeDopplerPort(const SocketAddressList& ownAddresses,
                                   const SocketAddressList& videoAddresses, Observer* registry,
                                   std::shared_ptr<BufferHandler> buffer, int32_t n, uint32_t nrChn,
                                   uint32_t mult, uint32_t packetLimit, DeviceHandler* owner,
                                   bool keepAlive, bool appendTimestamp, bool addVideo,
                                   bool allocateOutput)
    : RangeProfilePort(ownAddresses, videoAddresses, registry, std::move(buffer), n, nrChn, mult,
                       packetLimit, owner, keepAlive, appendTimestamp, addVideo, false, true) {
    if (!m_valid || !m_settings.GetRangeProfileConfig().isSet) {
        return;
    }
    if (!m_settings.ParseRangeDopplerConfig(*owner)) {
        m_valid = false;
        return;
    }
    const RangeDopplerConfig& config = m_settings.GetRangeDopplerConfig();
    m_rangeDoppler.SetConfig(config);
    m_rdSize = m_rangeDoppler.Init();
    if (m_rdSize == 0) {
        m_settings.SetError(ConfigurationBase::kErrorRangeDopplerParameters);
        m_valid = false;
        return;
    }
    const int32_t rpMult = m_settings.GetRangeProfileConfig().Mult;
    const int32_t perMap = rpMult > 0 ? config.Np / rpMult : 0;
    if (perMap <= 0 || config.BufSiz <= 0 ||
        !m_rpRing.Allocate(m_rpSize, uint32_t(perMap), uint32_t(config.BufSiz),
                           allocateOutput ? m_rdSize : 0)) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        m_valid = false;
        return;
    }
    m_settings.CreateRangeDopplerData(registry, owner, uint32_t(n), nrChn, mult, m_rdSize)
        ->SetBufferSource(m_buffer);
}

RangeDopplerPort::~RangeDopplerPort() {
    // Run joins its workers; a port that never ran has none.
    Join(m_rdThread);
}

uint32_t RangeDopplerPort::GetChirpCount() const {
    return GetRangeProfileMult() * m_rpRing.GetBlockLength();
}

void RangeDopplerPort::StopStages() {
    m_rpRing.Stop();
}

bool RangeDopplerPort::ComputeRangeProfile() {
    const int32_t slot = m_rpRing.AcquireSlot();
    if (slot < 0) {
        return false;
    }
    uint8_t* out = m_rpRing.Slot(slot);
    if (!m_rangeProfile.Compute(reinterpret_cast<const int16_t*>(m_frame.get()),
                                reinterpret_cast<std::complex<float>*>(out))) {
        return false;
    }
    Show(m_settings.GetRangeProfileData(), out, m_rpSize);
    LogFrame(2, out, m_rpSize);
    m_rpRing.CommitSlot();
    return true;
}

void RangeDopplerPort::RangeDopplerLoop() {
    uint8_t* out = m_rpRing.Output();
    while (m_rpRing.TakeBlock()) {
        // A map that cannot be computed is dropped; the next block follows.
        if (m_rangeDoppler.Compute(reinterpret_cast<std::complex<float>*>(m_rpRing.Input()),
                                   reinterpret_cast<std::complex<float>*>(out))) {
            Show(m_settings.GetRangeDopplerData(), out, m_rdSize);
            LogFrame(3, out, m_rdSize);
            if (!SendBlock(out, m_rdSize)) {
                return;
            }
        }
        if (IsStopped()) {
            return;
        }
    }
}

bool RangeDopplerPort::StartWorker(std::thread& thread, void (RangeDopplerPort::*loop)(),
                                   const char* name) {
    Join(thread);
    std::shared_ptr<ThreadBase> self = m_self.lock();
    if (!self) {
        return false;
    }
    try {
        thread = std::thread([self, this, loop] { (this->*loop)(); });
    } catch (const std::system_error&) {
        return false;
    }
    ThreadName::Set(thread, name);
    return true;
}

void RangeDopplerPort::Join(std::thread& thread) {
    if (thread.joinable()) {
        try {
            thread.join();
        } catch (const std::system_error&) {
        }
    }
}

bool RangeDopplerPort::StartWorkers() {
    return StartWorker(m_rdThread, &RangeDopplerPort::RangeDopplerLoop, kWorkerName);
}

void RangeDopplerPort::JoinWorkers() {
    Join(m_rdThread);
}

void RangeDopplerPort::AcquireLoop() {
    if (WaitForClients()) {
        while (!IsStopped()) {
            const int taken = TakeFrame();
            if (taken < 0) {
                break;
            }
            if (taken == 0) {
                continue;
            }
            if (!ComputeRangeProfile()) {
                if (!IsStopped()) {
                    FailStage("Range Profile");
                }
                break;
            }
        }
    }
    if (m_owner != nullptr) {
        m_owner->StopBuffer();
    }
}

void RangeDopplerPort::Run() {
    if (StartWorkers()) {
        AcquireLoop();
    } else if (m_owner != nullptr) {
        m_owner->StopBuffer();
    }
    // Whatever ended the acquisition ends the stages too, so every worker can be joined.
    Stop();
    JoinWorkers();
}
