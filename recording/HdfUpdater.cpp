/*
 * Carries a conversion from preparation to outcome. The main constructor runs Prepare, which opens
 * the old recording, rejects the target name, sizes the copy in ReadSource and PrepareCameras,
 * builds the new root attributes and creates the new file; every reason to stop goes through
 * Refuse, which keeps only the first. Run then copies raw frames, camera frames and computed
 * results in that order, each phase closing with Tally, and Fail keeps the first failure as the
 * outcome. m_count and m_total, summed over all phases, give the percentage in Report. CheckSource
 * runs ReadSource alone through the SourceOnly constructor.
 */
#include "recording/HdfUpdater.h"

#include "public/ImageTypes.h"
#include "public/Notifier.h"
#include "public/ServerReasonText.h"
#include "public/VisualizationData.h"
#include "recording/HdfManager.h"
#include "recording/HdfNames.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfReader.h"
#include "recording/HdfRows.h"
#include "recording/HdfWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

namespace {

using namespace HdfNames;

// Put before each general property of the description that MakeAttributes does not map to an
// attribute of its own.
const char* const kCurrentPrefix = "Korvante_";
const char* const kExtension = ".h5";

// General properties of the description and the attributes they become.
const char* const kNameProperty = "Name";
// The one general property left out of the new attributes.
const char* const kPathProperty = "Path";
const char* const kVersionProperty = "Version";
const char* const kMeasurementProperty = "MeasStrt";

}  // namespace

HdfUpdater::HdfUpdater(HdfManager& manager, KorvantePublic::Notifier* notifier,
                       const std::string& oldName, const std::string& newName,
                       HdfJournal::Disk& disk, HdfWriter::Cadence cadence)
    : m_manager(manager), m_disk(&disk), m_cadence(cadence), m_notifier(notifier),
      m_oldName(oldName) {
    // MakeFilePath yields the path without its extension; when it is empty, oldName itself serves
    // as the source path used in logs and holder lookups.
    const std::string base = m_manager.MakeFilePath(oldName);
    m_sourcePath = base.empty() ? oldName : base + kExtension;
    Prepare(oldName, newName);
    if (!m_ready) {
        // Nothing of a failed preparation stays behind: not the reader's claim, not a file the
        // writer began.
        RemoveNewFile();
        m_reader.reset();
        // Only a failed preparation is logged here; a ready job logs its failure at the end of
        // Run.
        Log(m_refusal);
    }
}

HdfUpdater::HdfUpdater(HdfManager& manager, const std::string& path, SourceOnly)
    : m_manager(manager), m_notifier(nullptr), m_sourcePath(path) {
    // No writer and no target: only the reader, opened by file path, so m_ready stays false and
    // nothing can be created or removed.
    m_reader = std::make_unique<HdfReader>(m_manager, HdfReader::FilePath{path},
                                           VisualizationData::kRawData);
    ReadSource();
}

HdfUpdater::~HdfUpdater() {
    // The writer trims and closes the new file; the reader closes the old one.
    m_writer.reset();
    m_reader.reset();
}

Reason HdfUpdater::CheckSource(HdfManager& manager, const std::string& path) {
    // The probe is destroyed on return and its reader with it, so a check keeps nothing of the old
    // recording open.
    const HdfUpdater probe(manager, path, SourceOnly{});
    return probe.m_refusal;
}

void HdfUpdater::Prepare(const std::string& oldName, const std::string& newName) {
    m_reader = std::make_unique<HdfReader>(m_manager, oldName, 0, VisualizationData::kRawData);
    // Made before any check; a later refusal only resets it, and m_created stays false unless
    // Create ran, so no file is unlinked.
    m_writer = std::make_unique<HdfWriter>(m_manager, *m_disk, m_cadence);
    if (!m_reader->IsValid()) {
        Refuse(OpenRefusal());
        return;
    }
    m_reader->ReadAttributeValues();  // the new file takes every attribute
    m_newFile = m_manager.MakeFileName(newName);
    if (m_newFile.empty()) {
        Refuse(Reason::Of<ReasonId::kTargetInvalid>());
        return;
    }
    // The old recording is never the target, under any of its names, and a conversion never
    // replaces a file that is there.
    std::error_code error;
    // symlink_status does not follow a link, so even a dangling link at the target name counts as
    // taken.
    if (std::filesystem::equivalent(m_newFile, m_reader->GetFileName(), error) ||
        std::filesystem::exists(std::filesystem::symlink_status(m_newFile, error))) {
        // Cleared because the file at that name was not made by this job, and RemoveNewFile must
        // not touch it.
        m_newFile.clear();
        Refuse(Reason::Of<ReasonId::kTargetTaken>());
        return;
    }
    if (!ReadSource()) {
        return;
    }
    // Built before the buffers are sized because MakeAttributes also adds each result's frame
    // count to m_total.
    const ParameterMap attributes = MakeAttributes(m_n, m_nrChn);
    try {
        // m_dataBytes counts bytes while m_data holds int16 values, so 5 bytes round up to 3
        // elements.
        m_data.assign(static_cast<size_t>((m_dataBytes + 1) / 2), 0);
        // Sized for the largest camera image; each camera reads only its own frameBytes into it.
        m_image.assign(m_largestImage, 0);
    } catch (const std::bad_alloc&) {
        Refuse(Reason::Of<ReasonId::kConversionShortOfMemory>());
        return;
    }
    // The writer is told whether any camera stream was kept, is given their descriptions, and is
    // told whether raw data is copied.
    m_ready = m_writer->Create(m_newFile, static_cast<int32_t>(m_nrChn), static_cast<int32_t>(m_n),
                               static_cast<int32_t>(m_mult), attributes, !m_cameraInfos.empty(),
                               m_cameraInfos, m_raw, false);
    // Taken before the result is checked, so that the refusal below still lets RemoveNewFile
    // unlink a partly created file.
    m_created = m_writer->HasCreatedFile();
    if (!m_ready) {
        Refuse(Reason::Of<ReasonId::kTargetNotCreated>());
    }
}

bool HdfUpdater::ReadSource() {
    if (!m_reader->IsValid()) {
        return Refuse(OpenRefusal());
    }
    uint32_t mult = 0, entries = 0, frameBytes = 0;
    // Format from the description; for raw data Mult is taken again from the opened channels and
    // the frame size is recomputed from the geometry.
    m_reader->GetFormat(m_n, m_nrChn, mult, entries, frameBytes);
    m_mult = mult;
    m_frameBytes = frameBytes;
    // entries above 0 marks a recording with raw data; without it only cameras and results are
    // copied.
    if (entries > 0) {
        m_raw = true;
        // Raw data that cannot be read cannot be converted.
        if (!m_reader->OpenChannels(true)) {
            return Refuse(ChannelRefusal());
        }
        m_mult = m_reader->GetMult();
        const uint32_t bytes = HdfRows::RawFrameBytes(m_n, m_nrChn, m_mult);
        const uint64_t rows = m_reader->GetFrameCount();
        // A last frame of fewer than Mult rows is copied padded with zeros, as it is read.
        const uint64_t frames = m_mult > 0 ? (rows + m_mult - 1) / m_mult : 0;
        // bytes is 0 both for a zero count and for a frame past 32 bits.
        if (bytes == 0 || frames > UINT32_MAX) {
            return Refuse(Reason::Of<ReasonId::kRawTooLarge>());
        }
        m_frameBytes = bytes;
        m_frames = static_cast<uint32_t>(frames);
        // The progress total starts from the raw frames; PrepareCameras and MakeAttributes add
        // camera frames and result rows to it.
        m_total = m_frames;
    } else if (!m_reader->OpenChannels(false)) {
        return Refuse(ChannelRefusal());
    }
    // One buffer for a raw frame or a computed frame, whichever is larger.
    uint64_t largestResult = 0;
    VisualizationProperties& description = *m_reader->GetProperties();
    // The description is reached through the reader's properties, and each walk over it here holds
    // its lock only for the scan or copy.
    description.Lock();
    for (const auto& entry : description.computedData) {
        // entry.size counts 16-bit samples, so its bytes are twice that.
        largestResult = std::max<uint64_t>(largestResult, 2ull * entry.size);
    }
    description.Unlock();
    // A raw frame of 4096 bytes and a result of 3000 samples (6000 bytes) give 6000; without raw
    // data only the results count.
    m_dataBytes = std::max<uint64_t>(m_raw ? m_frameBytes : 0, largestResult);
    return PrepareCameras();
}

Reason HdfUpdater::OpenRefusal() const {
    // A writer or editor holding the same file explains a failed open ahead of the reader's own
    // reason; the first such holder in the list decides.
    for (const HdfManager::Holder holder : m_manager.HoldersOf(m_sourcePath)) {
        if (holder == HdfManager::Holder::kWriter) {
            return Reason::Of<ReasonId::kSourceWritten>();
        }
        if (holder == HdfManager::Holder::kEditor) {
            return Reason::Of<ReasonId::kSourceEdited>();
        }
    }
    const Reason why = m_reader->GetRefusal();
    return why.Empty() ? Reason::Of<ReasonId::kSourceUnopened>() : why;
}

Reason HdfUpdater::ChannelRefusal() const {
    const Reason why = m_reader->GetRefusal();
    if (!why.Empty()) {
        return why;
    }
    if (m_reader->NoFrame()) {
        return Reason::Of<ReasonId::kNoFrame>();
    }
    // The layout the reader looked for is its version's: name why it took that one.
    auto& properties = static_cast<HdfPropertyReader&>(*m_reader->GetProperties());
    const int major = properties.GetMajorVersion();
    ConfigData version;
    // A version-1 layout whose version attribute is missing or not text is reported as
    // unversioned; any other failure is reported with its major version number.
    if (major == 1 && !(properties.ReadGeneralAttribute(kVersionAttribute, version) &&
                        version.type == ConfigData::kTypeText)) {
        return Reason::Of<ReasonId::kUnversioned>(kVersionAttribute);
    }
    return Reason::Of<ReasonId::kRawUnreadable>(major);
}

bool HdfUpdater::Refuse(const Reason& why) {
    if (m_refusal.Empty()) {
        m_refusal = why;
    }
    return false;
}

void HdfUpdater::Log(const Reason& why) {
    // Nothing is logged without a notifier, as for the CheckSource probe, or without a reason.
    if (m_notifier != nullptr && !why.Empty()) {
        m_notifier->AddLogError(
            m_sourcePath + ": " +
            ServerReasonText::Fill(Reason::Of<ReasonId::kNotConvertedBecause>(why)));
    }
}

ParameterMap HdfUpdater::MakeAttributes(uint32_t n, uint32_t nrChn) {
    ParameterMap map;  // emplace keeps the first value of a name
    VisualizationProperties& description = *m_reader->GetProperties();
    description.Lock();
    for (const auto& entry : description.computedData) {
        // Bounded by both the stored list and the declared count, a negative count counting as 0:
        // 5 stored values with count 3 give 3.
        const size_t count = std::min<size_t>(
            entry.parameters.size(), static_cast<size_t>(std::max(entry.parameterCount, 0)));
        // A result stored without parameters gets none.
        if (count > 0) {
            map.emplace(kExtensionPrefix + entry.name + kParamSuffix,
                        ConfigData::DoubleArray(std::vector<double>(
                            entry.parameters.begin(), entry.parameters.begin() + count)));
        }
        // Each result's rows count toward the progress total whether or not it has parameters.
        m_total += entry.frameCount;
    }
    for (const auto& [name, value] : description.attributes) {
        // Attributes whose name ends in the as-double suffix are left out; the others keep their
        // names.
        if (!EndsWith(name, kAsDoubleSuffix)) {
            map.emplace(name, value);
        }
    }
    // The new file's geometry attributes describe the layout it is written with.
    if (m_raw) {
        map.emplace(kNAttribute, ConfigData::Int(static_cast<int32_t>(n)));
        map.emplace(kNrChnAttribute, ConfigData::Int(static_cast<int32_t>(nrChn)));
        map.emplace(kMultAttribute, ConfigData::Int(static_cast<int32_t>(m_mult)));
    }
    for (const auto& [name, value] : description.general) {
        if (name == kNameProperty) {
            map.emplace(kFilenameAttribute, value);
        } else if (name == kMeasurementProperty) {
            // The measurement start is taken from the reader, not from the property's own value.
            map.emplace(kMeasurementStartAttribute,
                        ConfigData::UInt64(m_reader->GetMeasurementStart()));
        } else if (name == kVersionProperty) {
            // The version written is the writer's current format, not the old one.
            map.emplace(kVersionAttribute, ConfigData::Text(HdfWriter::kFormatVersion));
        } else if (name != kPathProperty) {
            map.emplace(kCurrentPrefix + name, value);
        }
    }
    description.Unlock();
    return map;
}

bool HdfUpdater::PrepareCameras() {
    // A stream the readers leave out cannot be copied: a conversion that would lose its frames
    // is not made.
    const auto& refused = m_reader->RefusedCameras();
    if (!refused.empty()) {
        return Refuse(
            Reason::Of<ReasonId::kCameraUnreadable>(ServerReasonText::Name(refused.front().name)));
    }
    const int count = m_reader->GetCameraCount();
    std::vector<std::string> names;
    std::vector<uint32_t> described;
    VisualizationProperties& description = *m_reader->GetProperties();
    description.Lock();
    for (const auto& stream : description.cameraStreams) {
        names.push_back(stream.name);
        described.push_back(stream.frameCount);
    }
    // Mult from the description divides each camera's rate below.
    const uint32_t mult = description.GetMult();
    description.Unlock();
    for (int i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(i);
        // The name is fetched into a buffer that holds the whole stored name and a terminator.
        std::vector<char> name(
            std::max<size_t>(100, index < names.size() ? names[index].size() : 0) + 1, '\0');
        uint32_t cols = 0, rows = 0, channels = 0, type = 0, rate = 0, frames = 0;
        const bool answered =
            m_reader->GetCameraFormat(i, cols, rows, channels, type, rate, frames, name.data(),
                                      static_cast<uint32_t>(name.size() - 1));
        // The last byte is set to 0 whatever the reader wrote, so name.data() is always
        // terminated.
        name.back() = '\0';
        // Bounded as the reader bounds an image: larger streams cannot be read anyway.
        const uint32_t bytes = CvImageBytes(cols, rows, channels, type);
        // type must also fit the signed field HdfVideoInfo stores it in.
        if (!answered || bytes == 0 || type > INT32_MAX) {
            // A stream that cannot be described cannot be copied: a conversion that would lose
            // its frames is not made.
            if (index < described.size() && described[index] > 0) {
                return Refuse(
                    Reason::Of<ReasonId::kCameraUnreadable>(ServerReasonText::Name(names[index])));
            }
            continue;
        }
        HdfVideoInfo info;
        info.rows = static_cast<int32_t>(rows);
        info.cols = static_cast<int32_t>(cols);
        info.channels = static_cast<int32_t>(channels);
        info.type = static_cast<int32_t>(type);
        // The rate of one frame of frames: a rate of 100 at Mult 4 gives 25; 10 at Mult 4 gives 2.
        info.rate = static_cast<int32_t>(mult > 0 ? rate / mult : rate);
        info.name = name.data();
        info.elementSize = CvElementSize(static_cast<unsigned>(type));
        m_cameraInfos.push_back(info);
        // The index in m_cameras matches the writer's video index because m_cameraInfos grows in
        // the same order; readerIndex keeps the old index, which differs once a stream was
        // skipped.
        m_cameras.push_back({i, bytes, frames, info.name});
        m_total += frames;
        m_largestImage = std::max(m_largestImage, bytes);
    }
    return true;
}

void HdfUpdater::Run() {
    // An unprepared job ends as incomplete without touching any file.
    if (!m_ready) {
        SetState(kIncomplete);
        return;
    }
    // The phases run in turn even after one has failed; Fail keeps only the first outcome, so
    // later failures change nothing.
    CopyRaw();
    CopyCameras();
    CopyResults();
    // The new recording is complete before the end is reported; a failed one is removed.
    m_writer.reset();
    if (m_result != kSuccess) {
        RemoveNewFile();
        std::printf("%s ERROR: Converting %s into %s failed.\n", kComponent, m_oldName.c_str(),
                    m_newFile.c_str());
        std::fflush(stdout);
        Log(m_failure);
    }
    SetState(m_result);
}

void HdfUpdater::CopyRaw() {
    if (!m_raw) {
        return;
    }
    // The int16 buffer is handed on as bytes; ReadSource made it at least m_frameBytes long.
    auto* frame = reinterpret_cast<uint8_t*>(m_data.data());
    uint32_t read = 0;
    for (;;) {
        const int result = m_reader->ReadFrame(m_mult, frame, m_frameBytes);
        // -2 is the reader's end of data; any other nonzero result is a read failure, named by its
        // 1-based frame number.
        if (result == -2) {
            break;
        }
        if (result != 0) {
            Fail(kReadFailed, Reason::Of<ReasonId::kRawNotRead>(read + 1));
            break;
        }
        const uint64_t timestamp = m_reader->ReadTimestamp();
        // The writer's own count, not this loop's, is compared in Tally, so frames it refused are
        // caught.
        m_writer->WriteFrame(frame, m_frameBytes, &timestamp);
        ++read;
        // Count is shared by all phases, so reports fall on every fifth item overall, not every
        // fifth of a phase.
        if (Count()) {
            Report(kRawProgress + std::to_string(m_count) + kOf + std::to_string(m_frames) +
                   kProgressEnd);
        }
    }
    Tally(m_writer->GetFramesWritten(), read, m_frames,
          Reason::Of<ReasonId::kRawShort>(read, m_frames));
}

void HdfUpdater::CopyCameras() {
    for (size_t c = 0; c < m_cameras.size(); ++c) {
        const Camera& camera = m_cameras[c];
        const std::string name = ServerReasonText::Name(camera.name);
        // OpenCamera must answer 1; anything else fails the stream at its first frame and goes on
        // with the next camera.
        if (m_reader->OpenCamera(camera.readerIndex) != 1) {
            Fail(kReadFailed, Reason::Of<ReasonId::kCameraNotRead>(name, 1));
            continue;
        }
        uint32_t read = 0;
        // k is the frame index passed to the reader, and k + 1 is the 1-based frame named in a
        // failure.
        for (int k = 0;; ++k) {
            const int result =
                m_reader->ReadCameraFrame(camera.readerIndex, m_image.data(), camera.frameBytes, k);
            if (result == -2) {
                break;
            }
            if (result != 0) {
                Fail(kReadFailed, Reason::Of<ReasonId::kCameraNotRead>(name, k + 1));
                break;
            }
            const uint64_t timestamp = m_reader->ReadCameraTimestamp(camera.readerIndex);
            // The position in m_cameras, not readerIndex, selects the stream in the new file.
            m_writer->WriteVideoFrame(static_cast<int32_t>(c), m_image.data(), camera.frameBytes,
                                      &timestamp);
            ++read;
            if (Count()) {
                Report(kVideoProgress + std::string("\"") + camera.name + "\" [" +
                       std::to_string(k + 1) + kOf + std::to_string(camera.frameCount) +
                       kProgressEnd);
            }
        }
        Tally(m_writer->GetVideoFramesWritten(static_cast<int32_t>(c)), read, camera.frameCount,
              Reason::Of<ReasonId::kCameraShort>(name, read, camera.frameCount));
    }
}

void HdfUpdater::CopyResults() {
    std::vector<VisualizationProperties::ComputedData> results;
    VisualizationProperties& description = *m_reader->GetProperties();
    description.Lock();
    // Copied so that the lock is not held through the whole copy.
    results = description.computedData;
    description.Unlock();
    for (const auto& entry : results) {
        const std::string name = ServerReasonText::Name(entry.name);
        uint32_t samples = 0;
        // samples must fit the int32 the writer takes and the m_data buffer of int16 values;
        // otherwise the result fails at its first row.
        if (!m_reader->OpenExtension(entry.name, 0, samples) || samples < 1 ||
            samples > INT32_MAX || samples > m_data.size()) {
            Fail(kReadFailed, Reason::Of<ReasonId::kResultNotRead>(name, 1));
            continue;
        }
        if (!m_writer->CreateExtensionDataSets(entry.path, static_cast<int32_t>(samples),
                                               entry.split > 1, entry.name)) {
            Fail(kWriteFailed, Reason::Of<ReasonId::kNotWritten>());
            continue;
        }
        uint32_t read = 0;
        for (;;) {
            const int result =
                m_reader->ReadExtensionFrame(m_data.data(), samples, nullptr, nullptr, true);
            if (result == -2) {
                break;
            }
            if (result != 0) {
                Fail(kReadFailed, Reason::Of<ReasonId::kResultNotRead>(name, read + 1));
                break;
            }
            m_writer->WriteExtensionFrame(m_data.data(), samples);
            ++read;
            if (Count()) {
                Report(kResultProgress + entry.name + kResultProgressEnd + std::to_string(read) +
                       kOf + std::to_string(entry.frameCount) + kProgressEnd);
            }
        }
        Tally(m_writer->GetExtensionRowsWritten(), read, entry.frameCount,
              Reason::Of<ReasonId::kResultShort>(name, read, entry.frameCount));
    }
}

void HdfUpdater::Tally(uint64_t written, uint32_t read, uint32_t expected, const Reason& shortWhy) {
    // Items the writer dropped outrank a short source: 8 read and 8 written of 10 expected end as
    // kIncomplete, while 7 written of 8 read end as kWriteFailed.
    if (written != read) {
        Fail(kWriteFailed, Reason::Of<ReasonId::kNotWritten>());
    } else if (read < expected) {
        Fail(kIncomplete, shortWhy);
    }
}

void HdfUpdater::Report(const std::string& text) {
    if (m_notifier == nullptr) {
        return;
    }
    // Multiplied first: 290 of 1000 items is 29 percent, not 28.999....
    const int percent =
        m_total > 0.0 ? static_cast<int>(static_cast<double>(m_count) * 100.0 / m_total) : 100;
    m_notifier->UpdateFlashProgress(std::this_thread::get_id(), text, percent);
}

void HdfUpdater::Fail(State state, const Reason& why) {
    // The first failure names the outcome.
    if (m_result == kSuccess) {
        m_result = state;
        m_failure = why;
    }
}

void HdfUpdater::RemoveNewFile() {
    // Only a file this job created, and only once nothing in this process has it open.
    m_writer.reset();
    if (!m_created || m_newFile.empty()) {
        return;
    }
    HdfManager& manager = m_manager;
    // When the claim is refused, the file stays where it is.
    if (manager.ClaimRecording(m_newFile, true)) {
        ::unlink(m_newFile.c_str());
        manager.ReleaseRecording(m_newFile, true);
    }
}
