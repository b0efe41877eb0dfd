// The camera streams of a recording as HdfPropertyReader judges them: a stream is answered only
// where its attributes give an image a recording holds and its dataset and time table hold such
// images; the others are kept apart with why.
#include "recording/HdfPropertyReader.h"

#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfPacketTable.h"
#include "recording/HdfVideoWriter.h"
#include "recording/RefusalText.h"

#include <climits>

using HdfNames::kCameraTimeSuffix;

void HdfPropertyReader::JudgeCameras() {
    std::vector<CameraStream> answered;
    for (const CameraStream& camera : cameraStreams) {
        HdfLock lock(*m_manager);
        const std::string why = CameraRefusal(camera);
        if (why.empty()) {
            answered.push_back(camera);
        } else {
            m_refusedCameras.push_back({camera.name, why});
        }
    }
    cameraStreams.swap(answered);
}

std::string HdfPropertyReader::CameraRefusal(const CameraStream& camera) {
    const hid_t element = HdfVideoWriter::ElementType(camera.elementSize);
    const uint64_t imageBytes =
        static_cast<uint64_t>(camera.rows) * camera.cols * camera.channels * camera.elementSize;
    if (element < 0 || imageBytes == 0 || imageBytes > static_cast<uint64_t>(INT32_MAX)) {
        return "its attributes " + RefusalText::Name(camera.name) +
               "_Rows, _Cols, _Channels and _Type give no image a recording holds.";
    }
    // A dataset refused for what it holds says so; another is not a stream of that image.
    const auto refused = [&](const std::string& name, HdfDataSet::Refusal refusal, int filter,
                             const std::string& why) {
        if (refusal == HdfDataSet::Refusal::kFilter) {
            return HdfDataSet::FilterText(m_path, filter);
        }
        return !why.empty() ? why
                            : "its dataset " + RefusalText::Name(name) +
                                  " does not hold images of its attributes' size.";
    };
    const uint64_t imageRows = static_cast<uint64_t>(camera.cols) * camera.channels;
    if (!m_packetTableCameras) {
        HdfDataSet::Opened opened = HdfDataSet::Open(
            m_file, camera.name, HdfDataSet::Rows(element, camera.rows, imageRows));
        bool whole = opened.set >= 0 && opened.chunks.total >= imageRows &&
                     HdfDataSet::Intact(opened.set, opened.chunks, 0, imageRows);
        if (opened.set >= 0) {
            H5Dclose(opened.set);
        }
        if (!whole && !opened.element.empty()) {
            // The images may be of the right size: their element is what is wrong.
            return "its dataset " + RefusalText::Name(camera.name) + " holds " + opened.element +
                   "; a recording holds its images as uint" +
                   std::to_string(camera.elementSize * 8) + ".";
        }
        if (!whole) {
            return refused(camera.name, opened.refusal, opened.filter, opened.why);
        }
    } else {
        HdfPacketTable table;
        HdfDataSet::Refusal refusal = HdfDataSet::Refusal::kNone;
        int filter = -1;
        std::string why;
        if (!table.Open(m_file, camera.name, element,
                        static_cast<uint32_t>(imageBytes / camera.elementSize), &refusal, &filter,
                        &why)) {
            return refused(camera.name, refusal, filter, why);
        }
    }
    const std::string times = camera.name + kCameraTimeSuffix;
    HdfPacketTable table;
    HdfDataSet::Refusal refusal = HdfDataSet::Refusal::kNone;
    int filter = -1;
    std::string why;
    if (!table.Open(m_file, times, H5T_NATIVE_UINT64, 1, &refusal, &filter, &why)) {
        if (refusal == HdfDataSet::Refusal::kAbsent) {
            return "its time table " + RefusalText::Name(times) + " is missing.";
        }
        return refusal == HdfDataSet::Refusal::kFilter || !why.empty()
                   ? refused(times, refusal, filter, why)
                   : "its time table " + RefusalText::Name(times) +
                         " is not one timestamp an image.";
    }
    return std::string();
}
