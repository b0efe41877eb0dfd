/*
 * Writes one camera stream into an open recording. The constructor stores five integer attributes
 * and creates two datasets: an image dataset whose chunk is exactly one image, and a time table
 * holding one 64-bit packet per chunk. Both grow in steps of kGrowthFrames images. WriteFrame
 * extends them as needed and writes the image bytes unchanged, then the timestamp, through direct
 * chunk writes. TrimLocked and ReopenLocked serve the owning writer's checkpoints. Close trims
 * both datasets to m_frames before closing them. m_frames, m_size and m_timeSize are the counters
 * every method compares to decide when to extend or trim.
 */
#include "recording/HdfVideoWriter.h"

#include "public/ImageTypes.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"

#include <cstdio>

namespace {

using namespace HdfNames;

}  // namespace

// Create calls this with CvElementSize of the stream's OpenCV type. For example, 2 bytes gives
// H5T_NATIVE_UINT16, while 3 bytes gives -1, which makes Create fail before any dataset exists.
hid_t HdfVideoWriter::ElementType(uint32_t elementSize) {
    switch (elementSize) {
        case 1:
            return H5T_NATIVE_UINT8;
        case 2:
            return H5T_NATIVE_UINT16;
        case 4:
            return H5T_NATIVE_UINT32;
        case 8:
            return H5T_NATIVE_UINT64;
        default:
            return -1;
    }
}

namespace {

// The attribute is a one-element int32 array on the file object. If the dataspace cannot be made,
// the attribute is skipped without any report. The dataspace is closed whether or not the
// attribute was created.
void WriteIntAttribute(hid_t file, const std::string& name, int32_t value) {
    const hsize_t one = 1;
    const hid_t space = H5Screate_simple(1, &one, nullptr);
    if (space < 0) {
        return;
    }
    // An attribute that cannot be created is left out.
    const hid_t attribute =
        H5Acreate2(file, name.c_str(), H5T_NATIVE_INT32, space, H5P_DEFAULT, H5P_DEFAULT);
    if (attribute >= 0) {
        H5Awrite(attribute, H5T_NATIVE_INT32, &value);
        H5Aclose(attribute);
    }
    H5Sclose(space);
}

}  // namespace

HdfVideoWriter::HdfVideoWriter(hid_t file, const HdfVideoInfo& info, HdfManager& manager)
    : m_file(file), m_manager(&manager), m_name(info.name) {
    // The order must match kCameraAttributeSuffixes (Cols, Rows, Channels, Type, Rate). The
    // attributes are written even when Create then rejects the geometry.
    const int32_t values[] = {info.cols, info.rows, info.channels, info.type, info.rate};
    for (size_t i = 0; i < 5; ++i) {
        WriteIntAttribute(file, m_name + kCameraAttributeSuffixes[i], values[i]);
    }
    // Even when m_valid is false, the writer still receives frames. If either handle is negative,
    // WriteFrame then reports kWritingFailed for each frame it is given.
    m_valid = Create(file, info);
}

HdfVideoWriter::~HdfVideoWriter() {
    Close();
}

void HdfVideoWriter::Fail(const char* text) {
    std::printf("%s ERROR: %s\n", kComponent, text);
    std::fflush(stdout);
}

bool HdfVideoWriter::Create(hid_t file, const HdfVideoInfo& info) {
    // m_elementSize must be set before m_frameBytes is computed below, because WriteFrame accepts
    // only images of exactly m_frameBytes bytes.
    m_elementSize = CvElementSize(static_cast<unsigned>(info.type));
    const hid_t type = ElementType(m_elementSize);
    // Geometry comes from a camera: checked in 64 bits; an image must fit one 32-bit size and
    // one chunk (below 4 GiB).
    if (type < 0 || info.rows < 1 || info.cols < 1 || info.channels < 1) {
        return false;
    }
    // Example: 640 cols × 3 channels gives 1920 columns. With 480 rows and 1-byte elements, a
    // frame is 921600 bytes, well under UINT32_MAX.
    const uint64_t columns =
        static_cast<uint64_t>(info.cols) * static_cast<uint64_t>(info.channels);
    m_frameBytes = columns * static_cast<uint64_t>(info.rows) * m_elementSize;
    if (m_frameBytes > UINT32_MAX) {
        return false;
    }
    // Dimension 0 is cols×channels and dimension 1 is rows. Image k therefore occupies rows
    // k×m_chunk[0] to (k+1)×m_chunk[0]−1 of dimension 0.
    m_chunk[0] = columns;
    m_chunk[1] = static_cast<hsize_t>(info.rows);

    const hid_t list = H5Pcreate(H5P_DATASET_CREATE);
    if (list < 0) {
        return false;
    }
    // An all-zero 64-bit value is zero for every element size ElementType returns, so one fill
    // serves all four types.
    const uint64_t fill = 0;
    if (H5Pset_chunk(list, 2, m_chunk) < 0 || H5Pset_deflate(list, kDeflateLevel) < 0 ||
        H5Pset_fill_value(list, type, &fill) < 0) {
        H5Pclose(list);
        return false;
    }
    // The dataset starts at kGrowthFrames images (100 × 1920 rows in the example above). Only
    // dimension 0 may grow, and dimension 1 stays at rows.
    m_size = kGrowthFrames;
    const hsize_t size[2] = {m_size * m_chunk[0], m_chunk[1]};
    const hsize_t maximum[2] = {H5S_UNLIMITED, m_chunk[1]};
    const hid_t space = H5Screate_simple(2, size, maximum);
    if (space >= 0) {
        m_dataSet = H5Dcreate2(file, m_name.c_str(), type, space, H5P_DEFAULT, list, H5P_DEFAULT);
        H5Sclose(space);
    }
    H5Pclose(list);

    // The time table: packets of one unsigned 64-bit value (an array of length 1), one packet
    // per chunk, deflate level 0.
    const hsize_t one = 1;
    // The time table starts with zero packets, and m_timeSize stays 0, so the first GrowLocked
    // call extends it to kGrowthFrames.
    const hid_t packet = H5Tarray_create2(H5T_NATIVE_UINT64, 1, &one);
    const hid_t timeList = H5Pcreate(H5P_DATASET_CREATE);
    if (packet >= 0 && timeList >= 0 && H5Pset_chunk(timeList, 1, &one) >= 0 &&
        H5Pset_deflate(timeList, kDeflateLevel) >= 0) {
        const hsize_t empty = 0;
        const hsize_t unlimited = H5S_UNLIMITED;
        const hid_t timeSpace = H5Screate_simple(1, &empty, &unlimited);
        if (timeSpace >= 0) {
            m_timeTable = H5Dcreate2(file, (m_name + kTimeSuffix).c_str(), packet, timeSpace,
                                     H5P_DEFAULT, timeList, H5P_DEFAULT);
            H5Sclose(timeSpace);
        }
    }
    if (timeList >= 0) {
        H5Pclose(timeList);
    }
    if (packet >= 0) {
        H5Tclose(packet);
    }
    // The writer is valid only if both datasets exist, since WriteFrame needs both to keep image k
    // and time k together.
    return m_dataSet >= 0 && m_timeTable >= 0;
}

// Each dataset is extended on its own counter. With m_frames 100 and m_size 100, the image dataset
// grows to 200 images. After a TrimLocked set both counters to m_frames, the next frame extends
// both again.
bool HdfVideoWriter::GrowLocked() {
    if (m_frames + 1 > m_size) {
        const hsize_t size[2] = {(m_size + kGrowthFrames) * m_chunk[0], m_chunk[1]};
        if (H5Dset_extent(m_dataSet, size) < 0) {
            return false;
        }
        m_size += kGrowthFrames;
    }
    if (m_frames + 1 > m_timeSize) {
        const hsize_t size = m_timeSize + kGrowthFrames;
        if (H5Dset_extent(m_timeTable, &size) < 0) {
            return false;
        }
        m_timeSize += kGrowthFrames;
    }
    return true;
}

void HdfVideoWriter::WriteFrame(const uint8_t* image, uint32_t size, const uint64_t* timestamp) {
    if (size != m_frameBytes || image == nullptr) {
        return;  // not an image of this stream
    }
    bool written = false;
    {
        HdfLock lock(*m_manager);
        if (m_dataSet >= 0 && m_timeTable >= 0 && GrowLocked()) {
            // The image before its time packet: the time table never names an image that is
            // not stored, so row k of both stays the same image.
            const hsize_t offset[2] = {m_frames * m_chunk[0], 0};
            // Row offset m_frames×m_chunk[0] addresses exactly the chunk of image m_frames.
            if (H5Dwrite_chunk(m_dataSet, H5P_DEFAULT, kDeflateSkipped, offset, size, image) >= 0) {
                // A missing timestamp is stored as 0, so the time table still gains a row for the
                // image.
                const uint64_t stamp = timestamp != nullptr ? *timestamp : 0;
                const hsize_t row = m_frames;
                written = H5Dwrite_chunk(m_timeTable, H5P_DEFAULT, kDeflateSkipped, &row,
                                         sizeof stamp, &stamp) >= 0;
            }
            if (!written) {
                ReopenLocked();  // drops what the library wrongly takes for stored
            }
        }
    }
    if (!written) {
        Fail(kWritingFailed);
        return;
    }
    // m_frames rises only after both writes succeed. A failed frame is therefore written again at
    // the same offset by the next one.
    ++m_frames;
}

// If either set_extent fails, that dataset's counter keeps its old value and false is returned.
// The other dataset's trim still stands.
bool HdfVideoWriter::TrimLocked() {
    bool trimmed = true;
    if (m_dataSet >= 0 && m_size != m_frames) {
        const hsize_t size[2] = {m_frames * m_chunk[0], m_chunk[1]};
        if (H5Dset_extent(m_dataSet, size) >= 0) {
            m_size = m_frames;
        } else {
            trimmed = false;
        }
    }
    if (m_timeTable >= 0 && m_timeSize != m_frames) {
        const hsize_t size = m_frames;
        if (H5Dset_extent(m_timeTable, &size) >= 0) {
            m_timeSize = m_frames;
        } else {
            trimmed = false;
        }
    }
    return trimmed;
}

// If H5Dopen2 fails, the handle becomes negative, and WriteFrame and CloseLocked then skip that
// dataset.
void HdfVideoWriter::ReopenLocked() {
    if (m_dataSet >= 0) {
        H5Dclose(m_dataSet);
        m_dataSet = H5Dopen2(m_file, m_name.c_str(), H5P_DEFAULT);
    }
    if (m_timeTable >= 0) {
        H5Dclose(m_timeTable);
        m_timeTable = H5Dopen2(m_file, (m_name + kTimeSuffix).c_str(), H5P_DEFAULT);
    }
}

// A writer already closed returns here without taking the HDF5 lock, so the destructor after a
// Close takes no lock.
void HdfVideoWriter::Close() {
    if (m_dataSet < 0 && m_timeTable < 0) {
        return;
    }
    HdfLock lock(*m_manager);
    CloseLocked();
}

// Both handles are set to -1 after closing, so a second call does nothing. A failed trim of the
// time table is not reported; only the image dataset's failure is.
void HdfVideoWriter::CloseLocked() {
    if (m_dataSet >= 0) {
        const hsize_t size[2] = {m_frames * m_chunk[0], m_chunk[1]};
        if (H5Dset_extent(m_dataSet, size) < 0) {
            Fail(kSetExtentFailed);
        }
        H5Dclose(m_dataSet);
        m_dataSet = -1;
    }
    if (m_timeTable >= 0) {
        const hsize_t size = m_frames;
        H5Dset_extent(m_timeTable, &size);
        H5Dclose(m_timeTable);
        m_timeTable = -1;
    }
}
