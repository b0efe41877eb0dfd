// The window's updater jobs: firmware updates and conversions of older recordings, each run on
// a thread of its own with a progress dialog; progress and end arrive as queued slot calls keyed
// by the job thread's id.
#include "core/UpdaterBase.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/dialogs/ProgressDialog.h"
#include "public/DeviceHandlerBase.h"

#include <QMessageBox>
#include <system_error>

namespace {

constexpr int kFirmwareJob = 1;
constexpr int kConversionJob = 2;

const char* const kFlashTitle = "Progress of updating the firmware of ";
const char* const kConversionTitle = "Creating file ";
const char* const kFlashSucceeded = " was successfully updated.";
const char* const kConversionSucceeded = "HDF-File ";
const char* const kFlashFailed = "Updating ";
const char* const kFailed = " failed.";
const char* const kConversionFailed = "Updating HDF-file ";
// Firmware failure states 1 to 5.
const char* const kFlashStateTexts[] = {" Opening of device failed.", " Parsing SRec-File failed.",
                                        " Setting programming mode failed.",
                                        " Erasing flash failed.", " Programming flash failed."};

std::string ResultText(const UpdaterJob& job, bool success, KorvantePublic::UpdaterState state) {
    if (job.kind == kFirmwareJob) {
        if (success) {
            return job.name + kFlashSucceeded;
        }
        std::string text = kFlashFailed + job.name + kFailed;
        if (state >= 1 && state <= 5) {
            text += kFlashStateTexts[state - 1];
        }
        return text;
    }
    return success ? kConversionSucceeded + job.name + kFlashSucceeded
                   : kConversionFailed + job.name + kFailed;
}

}  // namespace

bool Gui::FlashDevice(std::weak_ptr<KorvantePublic::DeviceHandlerBase> device, QModelIndex row,
                      std::string name, std::string softwareFile, std::string hardwareFile) {
    auto handler = device.lock();
    if (!handler) {
        return false;
    }
    auto updater = m_core->FlashDevice(handler, softwareFile, hardwareFile);
    if (!updater) {
        return false;
    }
    startJob(std::move(updater), name, kFirmwareJob, row, kFlashTitle + name);
    return true;
}

void Gui::UpdateHdfFile(std::string sourcePath, std::string newPath) {
    auto updater = m_core->UpdateHdfFile(sourcePath, newPath);
    if (!updater) {
        return;
    }
    startJob(std::move(updater), sourcePath, kConversionJob, QModelIndex(),
             kConversionTitle + newPath);
}

void Gui::startJob(std::shared_ptr<UpdaterBase> updater, const std::string& name, int kind,
                   QModelIndex row, const std::string& title) {
    auto* job = new UpdaterJob;
    job->name = name;
    job->kind = kind;
    job->row = row;
    job->dialog = new ProgressDialog(0, 100, title, this);
    // The job's reports are queued to this thread, so they find it in the map.
    job->thread = std::thread(UpdaterThreadEntry, std::move(updater), &m_notifier);
    job->dialog->SetValue(0);
    job->dialog->show();
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    m_jobs[job->thread.get_id()] = job;
}

void Gui::UpdateFlashProgress(std::thread::id job, std::string text, int value) {
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end()) {
        return;
    }
    found->second->dialog->SetValue(value);
    if (!text.empty()) {
        found->second->dialog->SetText(text);
    }
}

void Gui::UpdateFlashInfo(std::thread::id job, std::string text) {
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    const auto found = m_jobs.find(job);
    if (found != m_jobs.end()) {
        found->second->dialog->SetText(text);
    }
}

void Gui::EndProgress(std::thread::id job, bool success, int minutes, int seconds,
                      KorvantePublic::UpdaterState state) {
    UpdaterJob* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        const auto found = m_jobs.find(job);
        if (found == m_jobs.end()) {
            return;
        }
        ended = found->second;
        m_jobs.erase(found);
    }
    ended->dialog->close();
    if (ended->kind == kFirmwareJob) {
        m_devices.EnableFlash(ended->row);
    }
    delete ended->dialog;
    ended->dialog = nullptr;

    // The box runs its own event loop: other jobs' reports go on meanwhile (no lock is held).
    QMessageBox box(this);
    box.setWindowTitle(QString::fromLatin1(ProgramSetup::kProgramName));
    box.setTextFormat(Qt::PlainText);  // names are shown as they are, never as markup
    box.setText(QString::fromStdString(ResultText(*ended, success, state)));
    if (success) {
        box.setInformativeText(QString::asprintf("It took %dmin %ds.", minutes, seconds));
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();

    if (ended->thread.joinable()) {
        try {
            ended->thread.join();
        } catch (const std::system_error&) {
        }
    }
    delete ended;
}
