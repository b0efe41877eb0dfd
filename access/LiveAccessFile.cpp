// Recordings of a live device: the file writer that a client's "Create File" makes, and its end.
#include <system_error>

#include "access/DetectionListFileWriter.h"
#include "access/FileWriter.h"
#include "access/LiveAccess.h"
#include "access/RangeDopplerFileWriter.h"
#include "access/RangeProfileFileWriter.h"
#include "access/StateManager.h"
#include "access/TargetTrackerFileWriter.h"
#include "acquisition/BufferHandler.h"
#include "acquisition/DeviceHandler.h"
#include "computation/ExtensionManager.h"
#include "core/Observer.h"
#include "core/RetiredThreads.h"
#include "platform/ThreadName.h"
#include "public/Levels.h"
#include "public/Notifier.h"
#include "recording/HdfManager.h"

namespace {

// Value kept in m_fileWriterLevel while the writer records raw frames; GetLevelFileWriter answers
// null for this value, so viewers never look for computed data in a raw recording.
constexpr uint32_t kFileWriterLevelRaw = 0;

// The level writer of a computed level (2 range profile ... 5 target tracker).
std::shared_ptr<RangeProfileFileWriter> MakeLevelWriter(
    uint32_t level, const std::string& name, int32_t n, uint32_t nrChn, uint32_t mult,
    DeviceHandler* owner, Observer* registry, const std::shared_ptr<BufferHandler>& buffer) {
    // Range-Doppler, detection list and target tracker each get their own writer; any other level,
    // range profile included, gets a plain RangeProfileFileWriter. Every writer is handed back
    // through the RangeProfileFileWriter base, which the data getters later cast down again to
    // reach their holders.
    switch (level) {
        case Levels::kRangeDoppler:
            return std::make_shared<RangeDopplerFileWriter>(name, n, nrChn, mult, owner, registry,
                                                            buffer, false, true, true);
        case Levels::kDetectionList:
            return std::make_shared<DetectionListFileWriter>(name, n, nrChn, mult, owner, registry,
                                                             buffer, false, true, true);
        case Levels::kTargetTracker:
            return std::make_shared<TargetTrackerFileWriter>(name, n, nrChn, mult, owner, registry,
                                                             buffer, false, true, true);
        default:
            return std::make_shared<RangeProfileFileWriter>(name, n, nrChn, mult, owner, registry,
                                                            buffer, false, true, true);
    }
}

void AddWriteActivity(Observer& registry, uint32_t level, uint64_t ownerKey, uint64_t writerKey,
                      const std::string& name) {
    // The same level split as MakeLevelWriter, so the activity kind registered for a recording
    // matches the writer that was made for it; the default branch covers range profile.
    switch (level) {
        case Levels::kRangeDoppler:
            registry.AddWriteRangeDopplerActivity(ownerKey, writerKey, name);
            return;
        case Levels::kDetectionList:
            registry.AddWriteDetectionListActivity(ownerKey, writerKey, name);
            return;
        case Levels::kTargetTracker:
            registry.AddWriteTargetTrackerActivity(ownerKey, writerKey, name);
            return;
        default:
            registry.AddWriteRangeProfileActivity(ownerKey, writerKey, name);
            return;
    }
}

}  // namespace

// Returns an empty string on success, with fileName set to the writer's file; otherwise a message.
// The steps run as settings, mode, single-writer check, checks on level, name and sizes, buffer,
// writer, thread, buffer start, then publish. Each failure after the buffer exists goes through
// giveUp, so the buffer is closed and stopped again.
std::string LiveAccess::CreateFile(const std::string& name, uint32_t mode, std::string& fileName,
                                   uint32_t packets, uint32_t frameLimit) {
    Observer* registry = GetRegistry();
    uint32_t selection = 0;
    uint32_t parameterCount = kMaxLibraryParameters;
    double parameters[kMaxLibraryParameters] = {};
    // The data-port setting must be readable, since its selection decides what is recorded;
    // without a registry or that setting nothing is created.
    if (registry == nullptr ||
        !registry->GetExtensionManager().GetExtensionParam(
            ExtensionManager::kDataPortKey, &selection, &parameterCount, parameters)) {
        return kFileNoSettings;
    }
    // Any mode other than kPlainFile records through the extension process, with selection passed
    // on as the level; the single-writer check below does not apply to that path.
    if (mode != kPlainFile) {
        return CreateExtensionFile(name, selection, fileName, packets);
    }
    // At most one plain file writer per device.
    if (IsFileWriterAlive()) {
        return kFileAlreadyCreated;
    }
    // What cannot be recorded is refused before a buffer exists, so a failed create never
    // leaves the device with a buffer nobody reads.
    if (selection > Levels::kLastComputed) {
        return std::string(kFileCreationFailed) + " " + kInvalidLevel;
    }
    const std::string nameProblem = HdfManager::CheckRecordingName(name);
    if (!nameProblem.empty()) {
        return std::string(kFileCreationFailed) + " " + nameProblem;
    }
    if (!SizesAreSound()) {
        return kFileBadSizes;
    }
    std::shared_ptr<BufferHandler> buffer =
        CreateBuffer(registry->GetHdfManager().GetHdfVideo(), false, false);
    if (!buffer) {
        return kFileNoBuffer;
    }
    // Shared teardown for every failure from here on: the buffer is marked as closing in the state
    // manager, then stopped.
    const auto giveUp = [&]() {
        registry->GetStateManager().ChangeState(static_cast<int64_t>(buffer->GetKey()),
                                                StateManager::kClosing);
        StopBuffer();
    };
    std::shared_ptr<FileWriter> writer;
    std::string reason;
    // Selections from kFirstComputed up get a computing level writer; lower selections record raw
    // frames with a plain FileWriter.
    if (selection >= Levels::kFirstComputed) {
        std::shared_ptr<RangeProfileFileWriter> levelWriter =
            MakeLevelWriter(selection, name, static_cast<int32_t>(GetN()), GetNrChn(), GetMult(),
                            m_owner, registry, buffer);
        // The writer's creation error wins; its general error message is used only when creation
        // itself reported nothing.
        reason = levelWriter->GetCreateError().empty() ? levelWriter->GetErrorMessage()
                                                       : levelWriter->GetCreateError();
        writer = levelWriter;
    } else {
        writer = std::make_shared<FileWriter>(name, static_cast<int32_t>(GetN()), GetNrChn(),
                                              GetMult(), m_owner, registry, buffer, true, 0);
        reason = writer->GetCreateError();
    }
    // An invalid writer is dropped before the buffer is given up, and its reason, if any, is
    // appended to kFileCreationFailed.
    if (!writer->IsValid()) {
        writer.reset();
        giveUp();
        return reason.empty() ? std::string(kFileCreationFailed)
                              : std::string(kFileCreationFailed) + " " + reason;
    }
    // The writer gets its own reference before its thread starts.
    writer->SetSelf(writer);
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_fileWriterMutex);
        // The earlier writer thread is taken out under the lock but joined or retired outside it,
        // so a long join never holds m_fileWriterMutex.
        previous = std::move(m_fileWriterThread);
    }
    RetiredThreads::JoinOrRetire(previous, Retired());
    std::thread thread;
    try {
        // std::thread throws std::system_error when no thread can be started; that case drops the
        // writer, gives up the buffer and reports kFileThreadFailed.
        thread = std::thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(writer));
    } catch (const std::system_error&) {
        writer.reset();
        giveUp();
        return kFileThreadFailed;
    }
    ThreadName::Set(thread, FileWriter::kThreadName);
    {
        std::lock_guard<std::mutex> lock(m_fileWriterMutex);
        m_fileWriterThread = std::move(thread);
    }
    // The frame limit is set after the thread runs but before the buffer starts delivering frames.
    writer->SetFrameLimit(frameLimit);
    // StartBuffer returns an empty string on success. On failure the writer thread is already
    // running, so StopFileWriter is needed on top of giveUp.
    if (!StartBuffer(packets).empty()) {
        writer.reset();
        giveUp();
        StopFileWriter();
        return kFileStartFailed;
    }
    // Only from here does the buffer hand its frames to the writer.
    buffer->SetConsumerThread(writer);
    {
        std::lock_guard<std::mutex> lock(m_fileWriterMutex);
        // m_fileWriter is read back through lock(), so it does not keep the writer alive; writer
        // and level are published together under the lock GetLevelFileWriter takes, e.g. selection
        // 3 stores 2, a raw selection stores 0.
        m_fileWriter = writer;
        // Range profile 1 ... target tracker 4, as the data-port levels count them.
        m_fileWriterLevel =
            selection >= Levels::kFirstComputed ? selection - 1 : kFileWriterLevelRaw;
    }
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        // Marks the file as made on the data-port path; opening a client port in port mode clears
        // it again.
        m_fileThroughPort = true;
    }
    if (KorvantePublic::Notifier* notifier = registry->GetNotifier()) {
        notifier->AddBuffer(buffer->GetKey(), FileWriter::kBufferNamePrefix + name, GetN(),
                            GetNrChn(), GetMult(), GetBufferSize(), GetUsbNrTx());
    }
    // A device without an owner registers its activity under key 0.
    const uint64_t ownerKey = m_owner != nullptr ? m_owner->GetKey() : 0;
    if (selection >= Levels::kFirstComputed) {
        AddWriteActivity(*registry, selection, ownerKey, writer->GetKey(), name);
    } else {
        registry->AddFileActivity(ownerKey, writer->GetKey(), name);
    }
    // fileName is written only on success.
    fileName = writer->GetFileName();
    return std::string();
}

// Null while no writer exists, while it records raw frames, or once it has ended; otherwise the
// live writer as a RangeProfileFileWriter.
std::shared_ptr<RangeProfileFileWriter> LiveAccess::GetLevelFileWriter() {
    std::shared_ptr<FileWriter> writer;
    {
        std::lock_guard<std::mutex> lock(m_fileWriterMutex);
        if (m_fileWriterLevel == kFileWriterLevelRaw) {
            return nullptr;
        }
        writer = m_fileWriter.lock();
    }
    // The cast runs outside the lock, on the strong reference taken inside it.
    return std::dynamic_pointer_cast<RangeProfileFileWriter>(writer);
}
