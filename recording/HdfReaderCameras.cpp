// The camera streams of a recording as HdfReader reads them: version 3 keeps each stream as a
// two-dimensional dataset {images * cols * channels, rows} of the unsigned type of the element
// size, older versions as a table of one packet per image; every version has a "<name>Time_ms"
// table of image timestamps.
#include "recording/HdfReader.h"

#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfVideoWriter.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace HdfNames;

// The bytes of one image from attributes of the file: computed in 64 bits; 0 when a number is
// missing, the element size is not one of 1, 2, 4, 8 or the image would not fit one read.
uint32_t ImageBytes(const VisualizationProperties::CameraStream& record) {
    if (HdfVideoWriter::ElementType(record.elementSize) < 0) {
        return 0;
    }
    const uint64_t bytes =
        static_cast<uint64_t>(record.rows) * record.cols * record.channels * record.elementSize;
    return bytes <= static_cast<uint64_t>(INT32_MAX) ? static_cast<uint32_t>(bytes) : 0;
}

}  // namespace

int HdfReader::GetCameraCount() {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (!m_camerasCounted && m_valid && m_file >= 0) {
        if (m_cameraMode < 0) {
            m_cameraMode = m_properties.GetMajorVersion() >= 3 ? 1 : 0;
        }
        m_properties.Lock();
        for (const VisualizationProperties::CameraStream& record : m_properties.cameraStreams) {
            CameraRead camera;
            camera.record = record;
            camera.imageBytes = ImageBytes(record);
            m_cameras.push_back(std::move(camera));
        }
        m_properties.Unlock();
        m_camerasCounted = true;
    }
    return static_cast<int>(m_cameras.size());
}

VisualizationData::CameraInfo HdfReader::GetCameraInfo(int index) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    CameraInfo info;
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return info;
    }
    const CameraRead& camera = m_cameras[static_cast<size_t>(index)];
    info.name = camera.record.name;
    info.size = camera.imageBytes;
    info.rows = camera.record.rows;
    info.cols = camera.record.cols;
    info.channels = camera.record.channels;
    info.type = camera.record.type;
    return info;
}

double HdfReader::GetCameraRate(int index) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return 0.0;
    }
    return static_cast<double>(m_cameras[static_cast<size_t>(index)].record.rate) *
           m_properties.GetMult();
}

int HdfReader::OpenCamera(int index) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return 0;
    }
    CameraRead& camera = m_cameras[static_cast<size_t>(index)];
    if (camera.imageBytes == 0) {
        return 0;
    }
    const VisualizationProperties::CameraStream& record = camera.record;
    const hid_t element = HdfVideoWriter::ElementType(record.elementSize);
    const std::string& name = record.name;
    HdfLock hdf(*m_manager);
    CloseCamera(camera);
    camera.readCount = 0;
    if (m_cameraMode == 1) {
        camera.offset = 0;
        // The dataset must hold whole images of the attributes' geometry: one column per image
        // row, of the unsigned type of the element size.
        const uint64_t imageRows = static_cast<uint64_t>(record.cols) * record.channels;
        const HdfDataSet::Opened opened =
            HdfDataSet::Open(m_file, name, HdfDataSet::Rows(element, record.rows, imageRows));
        camera.set = opened.set;
        camera.chunks = opened.chunks;
        if (camera.set < 0) {
            return 0;
        }
        camera.space = H5Dget_space(camera.set);
        // ... and at least one whole image: the image size that readers allocate comes from
        // the attributes.
        const uint64_t rows = camera.chunks.total;
        if (camera.space < 0 || imageRows == 0 || rows < imageRows ||
            !HdfDataSet::Intact(camera.set, camera.chunks, 0, imageRows)) {
            return 0;
        }
        camera.totalRows = std::min<uint64_t>(imageRows * record.frameCount, rows);
    } else {
        const uint32_t values = camera.imageBytes / record.elementSize;
        if (!camera.table.Open(m_file, name, element, values)) {
            return 0;
        }
        camera.record.frameCount =
            static_cast<uint32_t>(std::min<uint64_t>(camera.table.GetCount(), UINT32_MAX));
    }
    if (!camera.times.Open(m_file, name + kCameraTimeSuffix, H5T_NATIVE_UINT64, 1)) {
        return 0;
    }
    camera.open = true;
    return 1;
}

int HdfReader::ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex,
                               bool repeat) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    return ReadCameraLocked(index, out, size, static_cast<uint32_t>(frameIndex), repeat);
}

int HdfReader::PeekCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex,
                               bool repeat) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    const int result =
        ReadCameraLocked(index, out, size, static_cast<uint32_t>(frameIndex), repeat);
    if (result != 0) {
        return result;
    }
    // Step back over the image just read.
    CameraRead& camera = m_cameras[static_cast<size_t>(index)];
    --camera.readCount;
    if (m_cameraMode == 1) {
        camera.offset -= static_cast<uint64_t>(camera.record.cols) * camera.record.channels;
    } else {
        HdfLock hdf(*m_manager);
        camera.table.SetIndex(camera.table.GetIndex() - 1);
    }
    return 0;
}

int HdfReader::ReadCameraLocked(int index, uint8_t* out, uint32_t size, uint32_t frameIndex,
                                bool repeat) {
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return -3;
    }
    CameraRead& camera = m_cameras[static_cast<size_t>(index)];
    const VisualizationProperties::CameraStream& record = camera.record;
    // Once every image was read, only a request for an image of the stream is served (a viewer
    // steps back to any image); after an image asked by its index the read counter stands
    // just behind that image.
    const bool explicitIndex = frameIndex != kNextCameraFrame;
    if (camera.readCount >= record.frameCount &&
        (!explicitIndex || frameIndex >= record.frameCount)) {
        return -2;
    }
    if (out == nullptr || camera.imageBytes == 0 || size != camera.imageBytes || !camera.open) {
        return -1;
    }
    // Unsigned: while nothing was read, "next" counts as the frame just read.
    if (!repeat && frameIndex == camera.readCount - 1u) {
        return -1;
    }
    const uint64_t imageRows = static_cast<uint64_t>(record.cols) * record.channels;
    HdfLock hdf(*m_manager);
    if (frameIndex != kNextCameraFrame && frameIndex != camera.readCount) {
        if (m_cameraMode == 1) {
            const uint64_t target = static_cast<uint64_t>(frameIndex) * imageRows;
            camera.offset =
                target < camera.totalRows
                    ? target
                    : (camera.totalRows >= imageRows ? camera.totalRows - imageRows : 0);
        } else if (!camera.table.SetIndex(frameIndex)) {
            return -1;
        }
    }
    if (m_cameraMode == 1) {
        if (camera.offset >= camera.totalRows || camera.totalRows - camera.offset < imageRows ||
            !HdfDataSet::ReadRows(camera.set, camera.space, camera.chunks, camera.offset,
                                  imageRows, HdfVideoWriter::ElementType(record.elementSize),
                                  out)) {
            return -1;
        }
        camera.offset += imageRows;
    } else if (!camera.table.ReadNext(1, out)) {
        return -1;
    }
    camera.readCount =
        explicitIndex ? std::min(frameIndex + 1, record.frameCount) : camera.readCount + 1;
    return 0;
}

bool HdfReader::GetCameraFormat(int index, uint32_t& cols, uint32_t& rows, uint32_t& channels,
                                uint32_t& type, uint32_t& rate, uint32_t& frameCount, char* name,
                                uint32_t nameSize) {
    bool disabled;
    {
        std::lock_guard<std::mutex> lock(m_cameraMutex);
        disabled = m_camerasDisabled;
    }
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return false;
    }
    const VisualizationProperties::CameraStream& record =
        m_cameras[static_cast<size_t>(index)].record;
    cols = record.cols;
    rows = record.rows;
    channels = record.channels;
    type = record.type;
    // A rate from the file that does not fit 32 bits counts as none.
    const uint64_t chirps = static_cast<uint64_t>(record.rate) * m_properties.GetMult();
    rate = chirps <= UINT32_MAX ? static_cast<uint32_t>(chirps) : 0;
    frameCount = record.frameCount;
    if (name != nullptr) {
        std::memcpy(name, record.name.data(), std::min<size_t>(record.name.size(), nameSize));
    }
    return !disabled && rate != 0 && frameCount != 0;
}

uint64_t HdfReader::ReadCameraTimestamp(int index) {
    std::lock_guard<std::mutex> lock(m_readerMutex);
    if (index < 0 || index >= static_cast<int>(m_cameras.size())) {
        return 0;
    }
    CameraRead& camera = m_cameras[static_cast<size_t>(index)];
    uint64_t value = 0;
    HdfLock hdf(*m_manager);
    if (!camera.times.IsOpen() || !camera.times.ReadNext(1, &value)) {
        return 0;
    }
    return value;
}

void HdfReader::DisableCameras() {
    std::lock_guard<std::mutex> lock(m_cameraMutex);
    m_camerasDisabled = true;
}

void HdfReader::CloseCamera(CameraRead& camera) {
    if (camera.space >= 0) {
        H5Sclose(camera.space);
    }
    if (camera.set >= 0) {
        H5Dclose(camera.set);
    }
    camera.space = -1;
    camera.set = -1;
    camera.chunks = HdfDataSet::Chunks();
    camera.table.Close();
    camera.times.Close();
    camera.open = false;
}

void HdfReader::CloseCameras() {
    for (CameraRead& camera : m_cameras) {
        CloseCamera(camera);
    }
}
