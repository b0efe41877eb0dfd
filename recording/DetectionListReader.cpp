/*
 * Builds the detection-list level on top of the range-Doppler reader. The constructor picks one of
 * two modes and sizes the output frame. ReadFrame then either reads a stored list through the
 * extension reader, or reads a whole range-Doppler map into m_dlInput and runs the computation
 * over it. Each delivered frame is also put into the detection-list holder, which GetLatestFrame
 * reads back. Only the computed mode carries state between frames, and SaveCarriedState and
 * RestoreCarriedState move that state as a ListState.
 */
#include "recording/DetectionListReader.h"

#include "computation/DetectionListData.h"
#include "public/Levels.h"

#include <complex>

DetectionListReader::DetectionListReader(HdfManager& manager, const std::string& fileName,
                                         uint32_t startPosition, uint32_t source)
    : RangeDopplerReader(manager, fileName, startPosition, source) {
    // The base constructor may already have ended the reader, and then nothing here runs.
    if (HasStopped()) {
        return;
    }
    if (!m_settings.ParseDetectionListConfig(*this)) {
        FailWithReason(Reason::Of<ReasonId::kDetectionListInitFailed>());
        return;
    }
    uint32_t n = 0, nrChn = 0, mult = 0, entries = 0, rawFrameBytes = 0;
    // Of these outputs only n and nrChn are used below, for the record size and the data holder.
    HdfReader::GetFormat(n, nrChn, mult, entries, rawFrameBytes, 0, nullptr);
    m_detectionList.SetConfig(m_settings.GetDetectionListConfig());
    // The frame is sized by the computation itself: records of 8 * NrChn + 20 bytes.
    const uint32_t computed = m_detectionList.Init();
    // A zero size leaves no frame to deliver, so the reader ends here.
    if (computed == 0) {
        Fail(Reason::Of<ReasonId::kListsNotComputed>());
        return;
    }
    m_recordBytes = DetectionList::GetRecordSize(nrChn);
    if (source == kSourceDetectionList) {
        m_dlMode = 0;
        uint32_t samples = 0;
        if (!OpenExtension(Levels::DataSetName(Levels::kDetectionList), startPosition, samples)) {
            EndWithCode(ConfigurationBase::kErrorAllocation);
            return;
        }
        // The stored list is int16 samples, 2 bytes each: 1000 samples give a 2000-byte frame,
        // which ReadFrame reads back as size / 2 = 1000 samples.
        m_dlOutputSize = samples * 2;
    } else {
        // The detection list reads a whole map as the computation makes it.
        if (m_rdOutputSize != m_rdComputedSize) {
            Fail(Reason::Of<ReasonId::kStoredMismatch>());
            return;
        }
        m_dlMode = 1;
        m_dlOutputSize = computed;
        // One stored map per frame, filled by the base ReadFrame before each Compute.
        m_dlInput = Allocate(m_rdOutputSize);
        if (!m_dlInput) {
            Fail(Reason::Of<ReasonId::kListMemory>());
            return;
        }
        m_dlInputSize = m_rdOutputSize;
    }
    // The holder is sized to the output frame, the same size ReadFrame hands to PutFrame.
    m_settings.CreateDetectionListData(nullptr, this, n, nrChn, m_np, m_dlOutputSize);
    SetResultInfo({static_cast<float>(m_settings.GetDetectionListConfig().NumDetections)});
}

DetectionListReader::~DetectionListReader() = default;

int DetectionListReader::ReadFrame(uint32_t mult, uint8_t* out, uint32_t size,
                                   uint32_t* frameNumber, uint64_t* position) {
    // A reader that ended before its output size was set keeps size 0 and refuses every read.
    if (out == nullptr || m_dlOutputSize == 0 || mult != m_np || size != m_dlOutputSize) {
        return -1;
    }
    // Computed mode reads the map as complex floats, and Compute writes the records straight into
    // out.
    if (m_dlMode == 1) {
        if (RangeDopplerReader::ReadFrame(m_np, m_dlInput.get(), m_dlInputSize, frameNumber,
                                          position) != 0 ||
            !m_detectionList.Compute(reinterpret_cast<const std::complex<float>*>(m_dlInput.get()),
                                     out)) {
            return -1;
        }
    } else if (m_dlMode == 0) {
        if (ReadExtensionFrame(reinterpret_cast<int16_t*>(out), size / 2, frameNumber, position,
                               true) != 0) {
            return -1;
        }
    } else {
        // Mode 2 (neither) never delivers a frame.
        return -1;
    }
    // Without a holder the frame is still returned to the caller.
    if (auto holder = m_settings.GetDetectionListData()) {
        holder->PutFrame(out, static_cast<int>(size));
    }
    return 0;
}

std::shared_ptr<const VisualizationData::CarriedState> DetectionListReader::SaveCarriedState() {
    if (m_dlMode != 1) {
        return nullptr;
    }
    auto state = std::make_shared<ListState>();
    state->list = m_detectionList.SaveState();
    return state;
}

bool DetectionListReader::RestoreCarriedState(const CarriedState& state) {
    // State saved by another reader type fails the cast and is refused, as is any state while the
    // list is stored.
    const auto* list = dynamic_cast<const ListState*>(&state);
    return m_dlMode == 1 && list != nullptr && m_detectionList.RestoreState(list->list);
}

bool DetectionListReader::GetLatestFrame(uint32_t mult, uint8_t* out, uint32_t size) {
    auto holder = m_settings.GetDetectionListData();
    // Only a request of exactly the output frame size reaches the holder.
    return holder && size == m_dlOutputSize && holder->GetLatestFrame(mult, out, size);
}
