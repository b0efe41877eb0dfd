// The window's updater jobs: firmware updates and conversions of older recordings, each run on
// a thread of its own with a progress dialog; progress and end arrive as queued slot calls keyed
// by the job thread's id.
#include "core/UpdaterBase.h"
#include "gui/Gui.h"
#include "gui/ProgramSetup.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/ProgressDialog.h"
#include "public/DeviceHandlerBase.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <system_error>

namespace {

constexpr int kFirmwareJob = 1;
constexpr int kConversionJob = 2;

// The texts of the jobs' dialogs, translated in the window's context.
const char* const kContext = "Gui";
const char* const kFlashTitle =
    QT_TRANSLATE_NOOP("Gui", "Progress of updating the firmware of %1");
const char* const kConversionTitle = QT_TRANSLATE_NOOP("Gui", "Creating file %1");
const char* const kFlashSucceeded = QT_TRANSLATE_NOOP("Gui", "%1 was successfully updated.");
const char* const kFlashFailed = QT_TRANSLATE_NOOP("Gui", "Updating %1 failed.");
const char* const kConversionSucceeded =
    QT_TRANSLATE_NOOP("Gui", "HDF-File %1 was successfully updated.");
const char* const kConversionFailed = QT_TRANSLATE_NOOP("Gui", "Updating HDF-file %1 failed.");
const char* const kConversionFailedBecause =
    QT_TRANSLATE_NOOP("Gui", "Updating HDF-file %1 failed: %2");
const char* const kTook = QT_TRANSLATE_NOOP("Gui", "It took %1min %2s.");
// Firmware failure states 1 to 5, after the failure.
const char* const kFlashStateTexts[] = {
    QT_TRANSLATE_NOOP("Gui", "Opening of device failed."),
    QT_TRANSLATE_NOOP("Gui", "Parsing SRec-File failed."),
    QT_TRANSLATE_NOOP("Gui", "Setting programming mode failed."),
    QT_TRANSLATE_NOOP("Gui", "Erasing flash failed."),
    QT_TRANSLATE_NOOP("Gui", "Programming flash failed.")};
// Conversion failure states 1 to 3 (HdfUpdater), after the colon; the Server Log says which part.
const char* const kConversionStateTexts[] = {
    QT_TRANSLATE_NOOP("Gui", "a part of it couldn't be read; the Server Log says which."),
    QT_TRANSLATE_NOOP("Gui", "the new recording did not take all of it."),
    QT_TRANSLATE_NOOP("Gui",
                      "a part of it ended before the frames it names; the Server Log says which.")};

QString Words(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

QString ResultText(const UpdaterJob& job, bool success, KorvantePublic::UpdaterState state) {
    const QString name = QString::fromStdString(job.name);
    if (job.kind == kFirmwareJob) {
        if (success) {
            return Words(kFlashSucceeded).arg(name);
        }
        QString text = Words(kFlashFailed).arg(name);
        if (state >= 1 && state <= 5) {
            text += QLatin1Char(' ') + Words(kFlashStateTexts[state - 1]);
        }
        return text;
    }
    if (success) {
        return Words(kConversionSucceeded).arg(name);
    }
    return state >= 1 && state <= 3
               ? Words(kConversionFailedBecause).arg(name, Words(kConversionStateTexts[state - 1]))
               : Words(kConversionFailed).arg(name);
}

// A job's result as the user confirms it; runs its own event loop.
void TellResult(QWidget* parent, const QString& text, const QString& informative) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(ProgramSetup::kProgramName));
    box.setTextFormat(Qt::PlainText);  // names are shown as they are, never as markup
    box.setText(text);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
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
    startJob(std::move(updater), name, kFirmwareJob, row,
             Words(kFlashTitle).arg(QString::fromStdString(name)).toStdString());
    return true;
}

void Gui::UpdateHdfFile(std::string sourcePath, std::string newPath) {
    // Made off this thread: the conversion reads the source first, which may wait on another
    // program's lock.
    struct Made {
        std::shared_ptr<UpdaterBase> updater;
        Reason why;
    };
    m_recordingJobs.Run<Made>(
        RecordingJobs::Kind::kRead, this,
        [this, sourcePath, newPath] {
            Made made;
            made.updater = m_core->UpdateHdfFile(sourcePath, newPath, &made.why);
            return made;
        },
        [this, sourcePath, newPath](Made& made) {
            if (!made.updater) {
                // Said here and, by the core, in the Server Log.
                const QString name = QString::fromStdString(sourcePath);
                TellResult(this,
                           made.why.Empty() ? Words(kConversionFailed).arg(name)
                                            : Words(kConversionFailedBecause)
                                                  .arg(name, WindowReasonText::Words(made.why)),
                           QString());
                return;
            }
            startJob(std::move(made.updater), sourcePath, kConversionJob, QModelIndex(),
                     Words(kConversionTitle).arg(QString::fromStdString(newPath)).toStdString());
        },
        [](const Reason& why) {
            return Made{nullptr, why};
        });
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
    TellResult(this, ResultText(*ended, success, state),
               success ? Words(kTook).arg(minutes).arg(seconds) : QString());

    if (ended->thread.joinable()) {
        try {
            ended->thread.join();
        } catch (const std::system_error&) {
        }
    }
    delete ended;
}
