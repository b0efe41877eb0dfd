// The camera streams of a recording as HdfPropertyReader judges them: a stream is answered only
// where its attributes give an image a recording holds and its dataset and time table hold such
// images; the others are kept apart with why.
#include "recording/HdfPropertyReader.h"

#include "public/ServerReasonText.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfPacketTable.h"
#include "recording/HdfVideoWriter.h"

#include <climits>

using HdfNames::kCameraTimeSuffix;

// The HDF5 lock is taken afresh for each stream and released between streams. Answered streams
// keep their order, and the swap replaces the whole list.
void HdfPropertyReader::JudgeCameras() {
    std::vector<CameraStream> answered;
    for (const CameraStream& camera : cameraStreams) {
        HdfLock lock(*m_manager);
        const Reason why = CameraRefusal(camera);
        if (why.Empty()) {
            answered.push_back(camera);
        } else {
            m_refusedCameras.push_back({camera.name, why});
        }
    }
    cameraStreams.swap(answered);
}

// The image size is computed in 64 bits, so four 32-bit factors cannot wrap. A zero size, a size
// above INT32_MAX, or an element size with no HDF5 type is refused as geometry before any dataset
// is opened.
Reason HdfPropertyReader::CameraRefusal(const CameraStream& camera) {
    const hid_t element = HdfVideoWriter::ElementType(camera.elementSize);
    const uint64_t imageBytes =
        static_cast<uint64_t>(camera.rows) * camera.cols * camera.channels * camera.elementSize;
    if (element < 0 || imageBytes == 0 || imageBytes > static_cast<uint64_t>(INT32_MAX)) {
        return Reason::Of<ReasonId::kCameraGeometry>(ServerReasonText::Name(camera.name));
    }
    // A dataset refused for what it holds says so; another is not a stream of that image.
    const auto refused = [&](const std::string& name, HdfDataSet::Refusal refusal, int filter,
                             const Reason& why) {
        if (refusal == HdfDataSet::Refusal::kFilter) {
            return ServerReasonText::NotOpened(
                m_path, Reason::Of<ReasonId::kNeedsFilter>(std::to_string(filter)));
        }
        return !why.Empty() ? why
                            : Reason::Of<ReasonId::kCameraImages>(ServerReasonText::Name(name));
    };
    // The images may be of the right size: their element is what is wrong.
    const auto heldInstead = [&](const ReasonArgument& held) {
        const std::string bits = std::to_string(camera.elementSize * 8);
        const std::string named = ServerReasonText::Name(camera.name);
        return HdfDataSet::ReservedFlags(held)
                   ? Reason::Of<ReasonId::kCameraFlags>(named, held, bits)
                   : Reason::Of<ReasonId::kCameraElement>(named, held, bits);
    };
    // A dataset stream stores each image as rows × (cols·channels) elements. For example, 640
    // columns of 3 channels give 1920.
    const uint64_t imageRows = static_cast<uint64_t>(camera.cols) * camera.channels;
    if (!m_packetTableCameras) {
        HdfDataSet::Opened opened = HdfDataSet::Open(
            m_file, camera.name, HdfDataSet::Rows(element, camera.rows, imageRows));
        // The stream is whole only when the chunks cover at least one image and the first image's
        // range is intact. The set is closed before any return.
        bool whole = opened.set >= 0 && opened.chunks.total >= imageRows &&
                     HdfDataSet::Intact(opened.set, opened.chunks, 0, imageRows);
        if (opened.set >= 0) {
            H5Dclose(opened.set);
        }
        // A mismatched element is reported ahead of any other refusal.
        if (!whole && !opened.element.Empty()) {
            return heldInstead(opened.element);
        }
        if (!whole) {
            return refused(camera.name, opened.refusal, opened.filter, opened.why);
        }
    } else {
        HdfPacketTable table;
        HdfDataSet::Refusal refusal = HdfDataSet::Refusal::kNone;
        int filter = -1;
        Reason why;
        ReasonArgument held;
        // Each packet-table record holds one image, counted in elements rather than bytes.
        if (!table.Open(m_file, camera.name, element,
                        static_cast<uint32_t>(imageBytes / camera.elementSize), &refusal, &filter,
                        &why, &held)) {
            return held.Empty() ? refused(camera.name, refusal, filter, why) : heldInstead(held);
        }
    }
    // The time table, with one 64-bit stamp per record, is checked for both layouts once the
    // images pass.
    const std::string times = camera.name + kCameraTimeSuffix;
    HdfPacketTable table;
    HdfDataSet::Refusal refusal = HdfDataSet::Refusal::kNone;
    int filter = -1;
    Reason why;
    ReasonArgument held;
    if (!table.Open(m_file, times, H5T_NATIVE_UINT64, 1, &refusal, &filter, &why, &held)) {
        if (refusal == HdfDataSet::Refusal::kAbsent) {
            return Reason::Of<ReasonId::kCameraTimesMissing>(ServerReasonText::Name(times));
        }
        if (HdfDataSet::ReservedFlags(held)) {
            return Reason::Of<ReasonId::kTimestampFlags>(ServerReasonText::Name(times), held);
        }
        return refusal == HdfDataSet::Refusal::kFilter || !why.Empty()
                   ? refused(times, refusal, filter, why)
                   : Reason::Of<ReasonId::kCameraTimes>(ServerReasonText::Name(times));
    }
    // An empty Reason means that the stream is answered.
    return {};
}
