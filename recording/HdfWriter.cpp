/*
 * Writes one recording. Create claims the name with HdfManager, settles a journal left beside an
 * earlier file, makes a new regular file and installs HdfCheckpointDriver on its access list. It
 * then creates the attributes, the per-channel int16 datasets, a time table and the camera
 * writers. The three Write methods run under m_writeMutex, take the HDF5 lock only around library
 * calls, and count frames and chunks toward a checkpoint. Checkpoint trims every dataset to what
 * was written, flushes, saves through the driver without the HDF5 lock, then reopens handles so
 * the cache lets go. Close trims, closes, saves one last time and releases the claim.
 */
#include "recording/HdfWriter.h"

#include "platform/RegularFile.h"
#include "platform/WallClock.h"
#include "public/ServerReasonText.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfRows.h"
#include "recording/HdfVideoWriter.h"
#include "recording/edit/HdfCheckpointDriver.h"
#include "recording/edit/HdfJournal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

using namespace HdfNames;

// The channel datasets are named Chn1 to ChnN, numbered from one. Reopen calls rebuild the same
// names from the zero-based index + 1.
const char* const kChannelPrefix = "Chn";

// The formatted text is 19 characters, which fits the 32-byte buffer with room to spare.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Chunked, extendible along the first dimension, deflate level 0 in the pipeline, fill 0.
hid_t MakeCreationList(int rank, const hsize_t* chunk, hid_t fillType) {
    // Passing a fillType of -1 sets no fill value. The time table is made that way, while the
    // channel datasets get int16 zero.
    const hid_t list = H5Pcreate(H5P_DATASET_CREATE);
    if (list < 0) {
        return list;
    }
    const int16_t fill = 0;
    if (H5Pset_chunk(list, rank, chunk) < 0 || H5Pset_deflate(list, kDeflateLevel) < 0 ||
        (fillType >= 0 && H5Pset_fill_value(list, fillType, &fill) < 0)) {
        H5Pclose(list);
        return -1;
    }
    return list;
}

// Metadata leaves the library's cache only when the writer flushes it at a checkpoint: the cache
// grows only by what one checkpoint interval touches, and the driver keeps what is written until
// the checkpoint is saved. Closing a dataset evicts its metadata again.
bool HoldMetadataUntilCheckpoints(hid_t access) {
    // Starting from the list's current config keeps every field not changed here. Turning off
    // growth, shrinking and eviction together means only a flush empties dirty entries.
    H5AC_cache_config_t config{};
    config.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Pget_mdc_config(access, &config) < 0) {
        return false;
    }
    config.incr_mode = H5C_incr__off;
    config.flash_incr_mode = H5C_flash_incr__off;
    config.decr_mode = H5C_decr__off;
    config.evictions_enabled = false;
    return H5Pset_mdc_config(access, &config) >= 0 && H5Pset_evict_on_close(access, true) >= 0;
}

hid_t MakeDataSet(hid_t file, const std::string& name, hid_t type, int rank, const hsize_t* size,
                  hid_t list) {
    // Only dimension 0 is unlimited, and dimension 1 is fixed at size[1]. For rank 1, only
    // maximum[0] is read.
    const hsize_t maximum[2] = {H5S_UNLIMITED, rank > 1 ? size[1] : 0};
    const hid_t space = H5Screate_simple(rank, size, maximum);
    if (space < 0) {
        return -1;
    }
    const hid_t set = H5Dcreate2(file, name.c_str(), type, space, H5P_DEFAULT, list, H5P_DEFAULT);
    H5Sclose(space);
    return set;
}

}  // namespace

// Delegates to the full constructor with the real disk, and leaves cadence at its default
// argument.
HdfWriter::HdfWriter(HdfManager& manager) : HdfWriter(manager, HdfJournal::RealDisk()) {}

HdfWriter::HdfWriter(HdfManager& manager, HdfJournal::Disk& disk, Cadence cadence)
    : m_manager(&manager), m_disk(&disk), m_cadence(cadence) {}

// Close closes the video writers first. Their destructors then find both handles at -1 and take no
// HDF5 lock.
HdfWriter::~HdfWriter() {
    Close();
    m_videoWriters.clear();
}

void HdfWriter::Fail(const std::string& text) {
    std::printf("%s ERROR: %s\n", kComponent, text.c_str());
    std::fflush(stdout);
}

// The order of steps matters. The claim comes before anything touches the name, settling before
// removal, and the driver before H5Fcreate. Each failure after the claim calls Close so the name
// is released.
bool HdfWriter::Create(const std::string& fileName, int32_t nrChn, int32_t n, int32_t mult,
                       const ParameterMap& properties, bool videos,
                       const std::vector<HdfVideoInfo>& cameras, bool raw,
                       bool standardAttributes) {
    m_error.clear();
    // m_claimed also refuses a writer whose earlier Create failed after claiming, until Close
    // releases it.
    if (m_file > 0 || m_claimed) {
        m_error = kNotCreated;  // one recording per writer
        return false;
    }
    m_nrChn = nrChn;
    m_n = n;
    m_mult = mult;
    m_videos = videos;
    m_fileName = fileName;
    // Frames arrive with a 32-bit size, and a chunk must stay below 4 GiB.
    const uint32_t frameSize =
        n < 1 || nrChn < 1 || mult < 1
            ? 0
            : HdfRows::RawFrameBytes(static_cast<uint32_t>(n), static_cast<uint32_t>(nrChn),
                                     static_cast<uint32_t>(mult));
    // frameSize is 0 when any dimension is below 1 or RawFrameBytes returns 0. Only raw recordings
    // need it, so a recording without raw channels accepts any value.
    if (raw && frameSize == 0) {
        m_error = kInvalidFormat;
        Fail(m_error);
        return false;
    }
    if (fileName.empty() || !HdfManager::IsLibraryUsable()) {
        m_error = kNotCreated;
        Fail(m_error);
        return false;
    }
    // A recording open in this process (written or read) is never deleted or replaced.
    if (!m_manager->ClaimRecording(fileName, true, HdfManager::Holder::kWriter)) {
        // The claim fails while this process has the name open for writing or reading.
        m_error = HdfManager::kRecordingOpen;
        Fail(m_error);
        return false;
    }
    m_claimed = true;
    // Every checkpoint keeps its journal beside the recording for a moment: the name must be
    // free, and a checkpoint cut short of the recording replaced is settled first.
    if (const Reason refused = SettleReplaced(fileName); !refused.Empty()) {
        m_error = kNotCreatedBecause + ServerReasonText::Fill(refused);
        Fail(m_error);
        Close();
        return false;
    }
    // ENOENT simply means there was no earlier file to remove.
    if (!RegularFile::Remove(fileName) && errno != ENOENT) {
        m_error = kNotDeleted;
        Fail(m_error);
        Close();
        return false;
    }
    Reason refused;
    {
        // Made here as a new regular file: a pipe or link put at the name meanwhile is not
        // followed, and HDF5 writes into the very file made.
        const RegularFile made(fileName, RegularFile::Access::kCreate);
        if (made.IsOpen()) {
            // A non-empty Reason here stops creation before the HDF5 lock is taken, and it is
            // reported through kNotCreatedBecause.
            refused = HdfJournal::Unkeepable(made.Descriptor());
        }
        HdfLock lock(*m_manager);
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        if (made.IsOpen() && refused.Empty() && access >= 0 &&
            H5Pset_fclose_degree(access, H5F_CLOSE_STRONG) >= 0 &&
            HoldMetadataUntilCheckpoints(access)) {
            // H5Fcreate runs only once the driver is installed. A null m_writing leaves m_file at
            // 0 and skips to the cleanup below.
            m_writing = HdfCheckpointDriver::Use(access, made.Descriptor(), *m_disk, refused);
            if (m_writing) {
                m_file = H5Fcreate(made.Name().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
            }
        }
        if (access >= 0) {
            H5Pclose(access);
        }
        // Only the file this block made is removed, and only if H5Fcreate did not succeed.
        if (m_file <= 0 && made.IsOpen()) {
            RegularFile::Remove(fileName);  // the empty file made here
        }
    }
    // A negative id is normalised to 0, because Close and the guard at the top test m_file > 0.
    if (m_file <= 0) {
        m_file = 0;
        m_writing.reset();
        m_error = refused.Empty() ? std::string(kNotCreated)
                                  : kNotCreatedBecause + ServerReasonText::Fill(refused);
        Fail(m_error);
        Close();  // gives the name free again
        return false;
    }
    m_created = true;
    {
        HdfLock lock(*m_manager);
        m_attributes.SetFile(m_file);
        if (standardAttributes) {
            WriteFileAttributes(fileName);
        } else {
            // Without the standard attributes, no measurement-start attribute is written on the
            // first frame.
            m_measurementStartPending = false;
        }
        m_attributes.WriteProperties(properties);
        if (raw) {
            m_raw = true;
            m_frameSize = frameSize;
            try {
                // The buffer holds mult × n int16 values, which is one channel's chunk of one
                // frame. WriteFrame fills it only when channels are interleaved.
                m_chunk.assign(static_cast<size_t>(mult) * static_cast<size_t>(n), 0);
            } catch (const std::bad_alloc&) {
                m_error = kNotCreated;
                return false;
            }
            if (!CreateChannelDataSets()) {
                m_error = kNotCreated;
                return false;
            }
        }
        if (videos) {
            CreateVideoWriters(cameras);
        }
    }
    // The empty recording is on disk before the first frame.
    Checkpoint();
    m_open = true;
    return true;
}

// An empty Reason means there is no file at the name, or settling succeeded and the file passes
// Unkeepable. When settling fails, its own reason is returned.
Reason HdfWriter::SettleReplaced(const std::string& fileName) {
    const RegularFile replaced(fileName, RegularFile::Access::kExisting);
    if (!replaced.IsOpen()) {
        return {};  // nothing there, or no recording: its removal says
    }
    Reason why;
    Reason left;
    if (!HdfJournal::Settle(replaced.Descriptor(), &why, &left, *m_disk,
                            m_manager->Locking())) {
        return why;
    }
    return HdfJournal::Unkeepable(replaced.Descriptor());
}

void HdfWriter::WriteFileAttributes(const std::string& fileName) {
    m_attributes.WriteAttribute(kFilenameAttribute, ConfigData::Text(fileName));
    m_attributes.WriteAttribute(kTimeAttribute, ConfigData::Text(LocalTimeText()));
    m_attributes.WriteAttribute(kVersionAttribute, ConfigData::Text(kFormatVersion));
    m_attributes.WriteAttribute(kNAttribute, ConfigData::Int(m_n));
    m_attributes.WriteAttribute(kNrChnAttribute, ConfigData::Int(m_nrChn));
    m_attributes.WriteAttribute(kMultAttribute, ConfigData::Int(m_mult));
}

// Each frame becomes one mult × n chunk per channel at row offset m_rows. If a later channel
// fails, the earlier ones stay in m_channels and Close closes them.
bool HdfWriter::CreateChannelDataSets() {
    const hsize_t chunk[2] = {static_cast<hsize_t>(m_mult), static_cast<hsize_t>(m_n)};
    const hid_t list = MakeCreationList(2, chunk, H5T_NATIVE_INT16);
    if (list < 0) {
        return false;
    }
    m_rows = 0;
    m_size = kGrowthFrames * static_cast<uint64_t>(m_mult);
    const hsize_t size[2] = {m_size, static_cast<hsize_t>(m_n)};
    for (int32_t i = 1; i <= m_nrChn; ++i) {
        const hid_t set = MakeDataSet(m_file, kChannelPrefix + std::to_string(i), H5T_NATIVE_INT16,
                                      2, size, list);
        if (set < 0) {
            H5Pclose(list);
            return false;
        }
        m_channels.push_back(set);
    }
    H5Pclose(list);
    // The timestamps: one packet of one unsigned 64-bit value per frame, chunk of one packet.
    const hsize_t packet = 1;
    // The time table starts empty, and WriteFrame grows it to kGrowthFrames on the first frame.
    const hid_t timeList = MakeCreationList(1, &packet, -1);
    if (timeList < 0) {
        return false;
    }
    const hsize_t empty = 0;
    m_timeTable = MakeDataSet(m_file, kTimeTable, H5T_NATIVE_UINT64, 1, &empty, timeList);
    H5Pclose(timeList);
    m_times = 0;
    m_timeSize = 0;
    return m_timeTable >= 0;
}

// A call replaces any earlier extension: the old sets are trimmed and closed first, even if the
// new ones then fail to be made.
bool HdfWriter::CreateExtensionDataSets(const std::string& path, int32_t samples, bool split,
                                        const std::string& name) {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (!m_open || samples < 1 || (split && m_nrChn < 1)) {
        return false;
    }
    const int32_t count = split ? m_nrChn : 1;
    // When split, samples is divided by m_nrChn with the remainder dropped. For example, 1000
    // samples over 4 channels gives 250 columns per dataset.
    const hsize_t cols = static_cast<hsize_t>(samples / count);
    if (cols < 1) {
        return false;
    }
    {
        HdfLock lock(*m_manager);
        if (m_extension) {
            CloseExtensionDataSets();
        }
        const hsize_t chunk[2] = {1, cols};
        const hid_t list = MakeCreationList(2, chunk, H5T_NATIVE_INT16);
        if (list < 0) {
            return false;
        }
        const hsize_t size[2] = {kGrowthFrames, cols};
        std::vector<hid_t> sets;
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i) {
            std::string setName = kExtensionPrefix + name;
            if (split) {
                setName += std::to_string(i);
            }
            const hid_t set = MakeDataSet(m_file, setName, H5T_NATIVE_INT16, 2, size, list);
            if (set < 0) {
                H5Pclose(list);
                for (hid_t made : sets) {
                    H5Dclose(made);
                }
                return false;
            }
            sets.push_back(set);
            names.push_back(setName);
        }
        H5Pclose(list);
        m_extensionSets = std::move(sets);
        m_extensionNames = std::move(names);
        m_extensionRows = 0;
        m_extensionSize = kGrowthFrames;
        m_extensionCols = cols;
        m_extensionSamples = samples;
        m_split = split;
        m_extension = true;
        const std::string prefix = kExtensionPrefix + name;
        // The attributes record the full sample count and the number of datasets (1 when not
        // split), so a reader can rebuild the layout.
        m_attributes.WriteAttribute(prefix + "_Path", ConfigData::Text(path));
        m_attributes.WriteAttribute(prefix + "_Size", ConfigData::Int(samples));
        m_attributes.WriteAttribute(prefix + "_Split", ConfigData::Int(split ? count : 1));
    }
    // The new datasets and attributes are saved by a checkpoint before the first extension frame
    // arrives.
    Checkpoint();
    return true;
}

void HdfWriter::CloseExtensionDataSets() {
    const hsize_t size[2] = {m_extensionRows, m_extensionCols};
    for (hid_t set : m_extensionSets) {
        if (H5Dset_extent(set, size) < 0) {
            Fail(kSetExtentFailed);
        }
        H5Dclose(set);
    }
    m_extensionSets.clear();
    m_extensionNames.clear();
    m_extensionRows = 0;
    m_extensionSize = 0;
    m_extension = false;
}

// This counts raw frames only, as time-table rows. Extension and video frames have their own
// getters.
uint64_t HdfWriter::GetFramesWritten() {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    return m_times;
}

uint64_t HdfWriter::GetExtensionRowsWritten() {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    return m_extension ? m_extensionRows : 0;
}

uint64_t HdfWriter::GetVideoFramesWritten(int32_t camera) {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (camera < 0 || static_cast<size_t>(camera) >= m_videoWriters.size()) {
        return 0;
    }
    return m_videoWriters[static_cast<size_t>(camera)]->GetFramesWritten();
}

// The flag is cleared first, so the attribute is written once, timed at the first frame call even
// if that frame is then rejected.
void HdfWriter::WriteMeasurementStart() {
    m_measurementStartPending = false;
    const uint64_t milliseconds = WallClockMilliseconds();
    HdfLock lock(*m_manager);
    m_attributes.WriteAttribute(kMeasurementStartAttribute, ConfigData::UInt64(milliseconds));
}

// The sets are grown one by one, stopping at the first failure. The caller leaves its size counter
// unchanged, so the next frame retries the same extent. For the rank-1 time table, columns is not
// read.
bool HdfWriter::Grow(const hid_t* sets, size_t count, uint64_t rows, hsize_t columns) {
    const hsize_t size[2] = {rows, columns};
    HdfLock lock(*m_manager);
    for (size_t i = 0; i < count; ++i) {
        if (H5Dset_extent(sets[i], size) < 0) {
            return false;
        }
    }
    return true;
}

void HdfWriter::WriteFrame(const uint8_t* frame, uint32_t size, const uint64_t* timestamp) {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (!m_open || !m_raw || m_takesNoMore) {
        return;
    }
    if (m_measurementStartPending) {
        WriteMeasurementStart();
    }
    if (size != m_frameSize || !frame) {
        return;
    }
    const uint64_t mult = static_cast<uint64_t>(m_mult);
    const hsize_t n = static_cast<hsize_t>(m_n);
    // Example with mult 4: at m_rows 396 and m_size 400, the frame fits (400 is not above 400). At
    // m_rows 400 the channels grow by kGrowthFrames × 4 rows.
    if (m_rows + mult > m_size) {
        if (!Grow(m_channels.data(), m_channels.size(), m_size + kGrowthFrames * mult, n)) {
            Fail(kWritingFailed);
            return;
        }
        m_size += kGrowthFrames * mult;
    }
    if (m_times + 1 > m_timeSize) {
        if (!Grow(&m_timeTable, 1, m_timeSize + kGrowthFrames, 0)) {
            Fail(kWritingFailed);
            return;
        }
        m_timeSize += kGrowthFrames;
    }
    // Each row is n int16 samples, and one channel's chunk is mult rows.
    const size_t rowBytes = static_cast<size_t>(m_n) * 2;
    const size_t chunkBytes = rowBytes * static_cast<size_t>(m_mult);
    const hsize_t offset[2] = {m_rows, 0};
    for (int32_t channel = 0; channel < m_nrChn; ++channel) {
        const void* chunk = frame;  // one channel: the frame is its chunk already
        if (m_nrChn > 1) {
            // The frame is laid out chirp by chirp with all channels inside each chirp, and block
            // = chirp × nrChn + channel picks one channel's rows. Example: with 2 channels and 3
            // chirps, channel 1 takes blocks 1, 3 and 5.
            auto* rows = reinterpret_cast<uint8_t*>(m_chunk.data());
            for (uint64_t chirp = 0; chirp < mult; ++chirp) {
                const size_t block = static_cast<size_t>(chirp) * static_cast<size_t>(m_nrChn) +
                                     static_cast<size_t>(channel);
                std::memcpy(rows + chirp * rowBytes, frame + block * rowBytes, rowBytes);
            }
            chunk = m_chunk.data();
        }
        hid_t& set = m_channels[static_cast<size_t>(channel)];
        herr_t written;
        {
            HdfLock lock(*m_manager);
            written = H5Dwrite_chunk(set, H5P_DEFAULT, kDeflateSkipped, offset, chunkBytes, chunk);
            if (written < 0) {
                Reopen(set, kChannelPrefix + std::to_string(channel + 1));
            }
        }
        // Channels already written at this offset stay in place. Because m_rows does not advance,
        // the next frame writes over them at the same offset.
        if (written < 0) {
            Fail(kWritingFailed);
            return;
        }
    }
    // Only now the timestamp: "ChnTime" never runs ahead of the channel data.
    const uint64_t stamp = timestamp ? *timestamp : 0;
    // The time row is m_times, which stays equal to m_rows / mult because both advance only
    // together below.
    const hsize_t row = m_times;
    herr_t written;
    {
        HdfLock lock(*m_manager);
        written =
            H5Dwrite_chunk(m_timeTable, H5P_DEFAULT, kDeflateSkipped, &row, sizeof stamp, &stamp);
        if (written < 0) {
            Reopen(m_timeTable, kTimeTable);
        }
    }
    if (written < 0) {
        Fail(kWritingFailed);
        return;
    }
    m_rows += mult;
    ++m_times;
    // The count covers one chunk per channel plus the time packet.
    CountFrame(m_channels.size() + 1);
}

// If H5Dopen2 fails, set becomes negative and later writes to it fail until a checkpoint reopens
// it.
void HdfWriter::Reopen(hid_t& set, const std::string& name) {
    // A fresh handle drops what the library keeps about the dataset: its cached metadata, and
    // after a failed direct write the chunk it wrongly takes for stored (the next write at that
    // offset would otherwise vanish from the index).
    H5Dclose(set);
    set = H5Dopen2(m_file, name.c_str(), H5P_DEFAULT);
}

void HdfWriter::WriteExtensionFrame(const int16_t* values, uint32_t samples) {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (!m_open || !m_extension || m_takesNoMore) {
        return;
    }
    if (m_measurementStartPending) {
        WriteMeasurementStart();
    }
    // The sample count must equal the one given to CreateExtensionDataSets.
    if (samples != static_cast<uint32_t>(m_extensionSamples) || !values) {
        return;
    }
    if (m_extensionRows + 1 > m_extensionSize) {
        if (!Grow(m_extensionSets.data(), m_extensionSets.size(), m_extensionSize + kGrowthFrames,
                  m_extensionCols)) {
            Fail(kWritingFailed);
            return;
        }
        m_extensionSize += kGrowthFrames;
    }
    const hsize_t offset[2] = {m_extensionRows, 0};
    // Not split: one chunk of all samples; split: cols samples per dataset.
    const size_t chunkValues =
        m_split ? static_cast<size_t>(m_extensionCols) : static_cast<size_t>(samples);
    // Example: 1000 samples split into 4 datasets writes values 0–249, 250–499, 500–749 and
    // 750–999. Unsplit, one set takes all 1000.
    for (size_t i = 0; i < m_extensionSets.size(); ++i) {
        herr_t written;
        {
            HdfLock lock(*m_manager);
            written = H5Dwrite_chunk(m_extensionSets[i], H5P_DEFAULT, kDeflateSkipped, offset,
                                     chunkValues * 2, values + i * chunkValues);
            if (written < 0) {
                Reopen(m_extensionSets[i], m_extensionNames[i]);
            }
        }
        if (written < 0) {
            Fail(kWritingFailed);
            return;
        }
    }
    ++m_extensionRows;
    CountFrame(m_extensionSets.size());
}

void HdfWriter::WriteVideoFrame(int32_t camera, const uint8_t* image, uint32_t size,
                                const uint64_t* timestamp) {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (!m_open || !m_videos || m_takesNoMore || camera < 0 ||
        static_cast<size_t>(camera) >= m_videoWriters.size()) {
        return;
    }
    HdfVideoWriter& writer = *m_videoWriters[static_cast<size_t>(camera)];
    // The writer reports no failure to its caller, so a change in its frame count is the only sign
    // that the frame was stored.
    const uint64_t before = writer.GetFramesWritten();
    writer.WriteFrame(image, size, timestamp);
    if (writer.GetFramesWritten() != before) {
        CountFrame(2);  // the image and its time
    }
}

std::string HdfWriter::GetFailedVideos() {
    // The result is a comma-separated list of the cameras whose writer failed to create its
    // datasets, in list order, or empty if none failed.
    std::string names;
    for (const auto& writer : m_videoWriters) {
        if (!writer->IsValid()) {
            names += (names.empty() ? "" : ",") + writer->GetName();
        }
    }
    return names;
}

void HdfWriter::CreateVideoWriters(const std::vector<HdfVideoInfo>& cameras) {
    // Every camera keeps its writer, also one that failed: indexes stay those of the list.
    for (const HdfVideoInfo& camera : cameras) {
        // Each writer's constructor runs under the HDF5 lock that Create holds here.
        m_videoWriters.push_back(std::make_shared<HdfVideoWriter>(m_file, camera, *m_manager));
    }
}

void HdfWriter::CountFrame(uint64_t chunks) {
    ++m_sinceCheckpoint;
    m_chunksSinceCheckpoint += chunks;
    // Either limit forces a checkpoint. Otherwise only elapsed time can trigger one.
    if (m_sinceCheckpoint >= m_cadence.frames || m_chunksSinceCheckpoint >= m_cadence.chunks) {
        Checkpoint();
    } else {
        CheckpointIfDueLocked();
    }
}

void HdfWriter::CheckpointIfDue() {
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    CheckpointIfDueLocked();
}

void HdfWriter::CheckpointIfDueLocked() {
    // With no frame since the last checkpoint, time alone never starts another one.
    if (m_open && m_sinceCheckpoint > 0 &&
        std::chrono::steady_clock::now() - m_lastCheckpoint >= m_cadence.interval) {
        Checkpoint();
    }
}

// Every trim is attempted even after one fails. A counter is updated only when its own datasets
// all succeeded, so a failed trim is retried at the next checkpoint.
bool HdfWriter::TrimLocked() {
    // Sizes first, then the flush: what the checkpoint saves is a complete recording of the
    // frames written so far. Growing again after a checkpoint costs one size change.
    bool trimmed = true;
    const hsize_t n = static_cast<hsize_t>(m_n);
    if (m_raw && m_size != m_rows) {
        // m_size is compared with m_rows, which are counted in chirp rows, not frames.
        const hsize_t size[2] = {m_rows, n};
        for (hid_t set : m_channels) {
            trimmed = H5Dset_extent(set, size) >= 0 && trimmed;
        }
        if (trimmed) {
            m_size = m_rows;
        }
    }
    if (m_raw && m_timeTable >= 0 && m_timeSize != m_times) {
        const hsize_t size = m_times;
        if (H5Dset_extent(m_timeTable, &size) >= 0) {
            m_timeSize = m_times;
        } else {
            trimmed = false;
        }
    }
    if (m_extension && m_extensionSize != m_extensionRows) {
        const hsize_t size[2] = {m_extensionRows, m_extensionCols};
        bool all = true;
        for (hid_t set : m_extensionSets) {
            all = H5Dset_extent(set, size) >= 0 && all;
        }
        if (all) {
            m_extensionSize = m_extensionRows;
        }
        trimmed = trimmed && all;
    }
    for (const auto& writer : m_videoWriters) {
        trimmed = writer->TrimLocked() && trimmed;
    }
    return trimmed;
}

bool HdfWriter::Checkpoint() {
    bool flushed;
    {
        HdfLock lock(*m_manager);
        flushed = TrimLocked();
        flushed = H5Fflush(m_file, H5F_SCOPE_LOCAL) >= 0 && flushed;
    }
    // Saved without the HDF5 lock: its syncs hold up no other recording.
    const bool saved = SaveCheckpoint();
    {
        // Everything is saved now: a fresh handle per dataset lets the cache drop what it holds.
        HdfLock lock(*m_manager);
        // Reopening happens after the save, because the flushed metadata must stay cached until
        // the driver has stored it.
        for (size_t i = 0; i < m_channels.size(); ++i) {
            Reopen(m_channels[i], kChannelPrefix + std::to_string(i + 1));
        }
        if (m_timeTable >= 0) {
            Reopen(m_timeTable, kTimeTable);
        }
        for (size_t i = 0; i < m_extensionSets.size(); ++i) {
            Reopen(m_extensionSets[i], m_extensionNames[i]);
        }
        for (const auto& writer : m_videoWriters) {
            writer->ReopenLocked();
        }
    }
    // The counters reset even when the flush or save failed. The next attempt therefore waits for
    // the next cadence trigger.
    m_sinceCheckpoint = 0;
    m_chunksSinceCheckpoint = 0;
    m_lastCheckpoint = std::chrono::steady_clock::now();
    return flushed && saved;
}

// Returns false when there is no driver or it is broken. Once broken, m_takesNoMore makes all
// three Write methods drop frames. An ordinary failure is reported only when it differs from the
// last one.
bool HdfWriter::SaveCheckpoint() {
    if (!m_writing) {
        return false;
    }
    const HdfCheckpointDriver::Saved saved = m_writing->Checkpoint();
    if (!saved.note.Empty()) {
        Fail(m_fileName + ": " + ServerReasonText::Fill(saved.note));
    }
    if (m_writing->Broken()) {
        // Said once: frames that follow are not written.
        if (!m_takesNoMore) {
            m_takesNoMore = true;
            Fail(m_fileName + ": " +
                 (saved.why.Empty() ? std::string()
                                    : kCheckpointFailed + ServerReasonText::Fill(saved.why) + " ") +
                 kKeepsLastCheckpoint);
        }
        return false;
    }
    const std::string failure =
        saved.why.Empty() ? std::string() : kCheckpointFailed + ServerReasonText::Fill(saved.why);
    // A failure said once until another is met; the next checkpoint tries again.
    if (!failure.empty() && failure != m_lastCheckpointFailure) {
        Fail(m_fileName + ": " + failure);
    }
    m_lastCheckpointFailure = failure;
    return saved.saved;
}

void HdfWriter::Close() {
    // The interleave buffer is freed first, because Close also ends a failed Create.
    m_chunk.clear();
    m_chunk.shrink_to_fit();
    if (m_file > 0) {
        {
            HdfLock lock(*m_manager);
            // Camera streams first, before the recording's own datasets.
            for (const auto& writer : m_videoWriters) {
                // The camera streams close inside the same lock as the channel datasets, before
                // H5Fclose, so every dataset is trimmed and closed before the file is.
                writer->CloseLocked();
            }
            const hsize_t n = static_cast<hsize_t>(m_n);
            const hsize_t size[2] = {m_rows, n};
            for (hid_t set : m_channels) {
                if (H5Dset_extent(set, size) < 0) {
                    Fail(kSetExtentFailed);
                }
                H5Dclose(set);
            }
            m_channels.clear();
            if (m_timeTable >= 0) {
                const hsize_t times = m_times;
                H5Dset_extent(m_timeTable, &times);
                H5Dclose(m_timeTable);
                m_timeTable = -1;
            }
            CloseExtensionDataSets();
            H5Fclose(m_file);
            m_file = 0;
        }
        // The last checkpoint: what the close wrote. Its lock goes with it.
        SaveCheckpoint();
    }
    // Reached by every Close, including failed Create paths where m_file is 0, so the driver and
    // the claim are released even when no file was created.
    m_writing.reset();
    m_open = false;
    if (m_claimed) {
        m_manager->ReleaseRecording(m_fileName, true);
        m_claimed = false;
    }
}
