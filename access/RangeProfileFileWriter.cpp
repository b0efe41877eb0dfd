/*
 * Records the range profiles of a live device. The constructor parses the range-profile config and
 * sizes one profile. It can allocate the output and create the datasets, and it sets up a data
 * holder. Any failure there leaves the writer invalid. Each frame taken is computed into the
 * output, handed to the holder when the holder has a notifier, and written as a row. The
 * deeperLevels form is used by writers that feed further levels: the config becomes the
 * range-Doppler input, and the caller chooses whether to allocate the output and create the
 * datasets.
 */
#include "access/RangeProfileFileWriter.h"

#include <new>

#include "acquisition/DeviceHandler.h"
#include "computation/RangeDoppler.h"
#include "computation/RangeProfileData.h"
#include "public/ServerReasonText.h"

// The public form records range profiles alone, so deeperLevels is false.
RangeProfileFileWriter::RangeProfileFileWriter(const std::string& name, int32_t n, uint32_t nrChn,
                                               uint32_t mult, DeviceHandler* owner,
                                               Observer* registry,
                                               std::shared_ptr<BufferHandler> buffer, bool raw,
                                               bool allocateOutput, bool createDataSets)
    : RangeProfileFileWriter(name, n, nrChn, mult, owner, registry, std::move(buffer), raw,
                             allocateOutput, createDataSets, false) {}

RangeProfileFileWriter::RangeProfileFileWriter(const std::string& name, int32_t n, uint32_t nrChn,
                                               uint32_t mult, DeviceHandler* owner,
                                               Observer* registry,
                                               std::shared_ptr<BufferHandler> buffer, bool raw,
                                               bool allocateOutput, bool createDataSets,
                                               bool deeperLevels)
    : FileWriter(name, n, nrChn, mult, owner, registry, buffer, raw, 0) {
    // Without an owner the config cannot be parsed; either failure leaves the writer invalid.
    if (!m_valid || owner == nullptr ||
        !m_settings.ParseRangeProfileConfig(*owner, n, static_cast<int32_t>(nrChn),
                                            static_cast<int32_t>(mult))) {
        m_valid = false;
        return;
    }
    const RangeProfileConfig& parsed = m_settings.GetRangeProfileConfig();
    // With deeper levels, the profile is computed in the form the range-Doppler level takes as
    // input.
    m_rangeProfile.SetConfig(deeperLevels ? RangeDoppler::RangeProfileInput(parsed) : parsed);
    // Init returns the byte size of one profile, which sizes the output, the datasets and the
    // holder.
    m_outputBytes = m_rangeProfile.Init();
    // A profile of no values cannot be recorded: refused like an allocation failure.
    if (m_outputBytes == 0 || m_outputBytes % sizeof(std::complex<float>) != 0) {
        m_settings.SetError(ConfigurationBase::kErrorAllocation);
        m_valid = false;
        return;
    }
    if (allocateOutput) {
        try {
            // m_output counts complex floats: 8192 bytes give 1024 elements of 8 bytes each.
            m_output.resize(m_outputBytes / sizeof(std::complex<float>));
        } catch (const std::bad_alloc&) {
            m_settings.SetError(ConfigurationBase::kErrorAllocation);
            m_valid = false;
            return;
        }
    }
    // The dataset width is m_outputBytes / 2, split by channel.
    if (createDataSets &&
        !m_writer.CreateExtensionDataSets(kDataSetName, static_cast<int32_t>(m_outputBytes / 2),
                                          true, kDataSetName)) {
        m_settings.SetError(ConfigurationBase::kErrorDatasetCreation);
        m_valid = false;
        return;
    }
    // The holder may be null; WriteTaken then only writes rows.
    m_holder = m_settings.CreateRangeProfileData(registry, owner, static_cast<uint32_t>(n), nrChn,
                                                 mult, m_outputBytes);
    if (m_holder) {
        m_holder->SetBufferSource(buffer);
        // Rows count as sorted by channel only in a plain profile recording whose config asks for
        // sorted output.
        m_holder->SetRowsSortedByChannel(!deeperLevels && parsed.sortOutput);
    }
}

void RangeProfileFileWriter::Stop() {
    FileWriter::Stop();
    // After the base stop, the profile computation is cancelled as well.
    m_rangeProfile.Cancel();
}

std::string RangeProfileFileWriter::GetErrorMessage() const {
    return ServerReasonText::Fill(m_settings.GetErrorReason());
}

bool RangeProfileFileWriter::WriteTaken(const uint8_t* frame, uint32_t /*bytes*/,
                                        uint64_t /*timestamp*/) {
    // When m_output is empty, as in a writer built without allocateOutput, every frame fails here.
    // The range-Doppler writer overrides this step.
    if (m_output.empty() ||
        !m_rangeProfile.Compute(reinterpret_cast<const int16_t*>(frame), m_output.data())) {
        return false;
    }
    // The holder gets the frame only when it has a notifier; the row is written either way.
    if (m_holder && m_holder->HasNotifier()) {
        m_holder->PutFrame(m_output.data(), static_cast<int>(m_outputBytes));
    }
    // The result of the row write is the result of this step.
    return m_levelRows.Put(reinterpret_cast<const uint8_t*>(m_output.data()), m_outputBytes, 0);
}
