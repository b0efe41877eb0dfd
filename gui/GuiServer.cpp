// The main window's server, recording and data-port setting slots: forwards what the user
// changes to the core facade and shows what the core reports.
#include "gui/Gui.h"

#include "gui/ServerStateBar.h"

#include <filesystem>

namespace {

const char* const kProgramName = "Korvante";
const char* const kStartFailed = QT_TRANSLATE_NOOP("Gui", "Korvante could not be started.");
const char* const kRootName = "Korvante";
const char* const kCurrentFolder = ".";
const char* const kDefaultLogName = "Log";

}  // namespace

bool Gui::StartServer(std::string& status, std::string ip, int port, int maxClients,
                      int dataPortStart) {
    m_core->SetServer(ip, port, maxClients);
    // Written only when it differs, so a start never rewrites the setting for nothing.
    if (dataPortStart != m_core->GetDataPortStart()) {
        m_core->SetDataPortStart(dataPortStart);
    }
    bool ok = false;
    status = m_core->StartServer(ok);
    if (!ok) {
        m_toolBar->SetError(staticMetaObject.className(), kStartFailed);
        return false;
    }
    m_notifier.CreateActivityRoot(0, kRootName);
    m_notifier.CreateDebugRoot(0, kRootName);
    return true;
}

void Gui::StopServer() {
    m_core->StopServer();
    m_notifier.ClearActivityRoot();
    m_notifier.ClearDebugRoot();
}

void Gui::SetAutoStart(bool on) {
    m_core->SetAutoStart(on);
}

void Gui::setServerStateMessages() {
    // The core puts "Korvante " in front of every replacement text itself; a text that starts
    // with the program's name is handed over without it, so the name is shown once.
    auto text = [](const char* source) {
        const QString name = QString::fromLatin1(kProgramName);
        QString translated = tr(source).arg(name);
        if (translated.startsWith(name + ' ')) {
            translated.remove(0, name.size() + 1);
        }
        return translated.toStdString();
    };
    m_core->SetFailureMessages(text(QT_TR_NOOP("%1 is already running...")),
                               text(QT_TR_NOOP("%1 not running.")),
                               text(QT_TR_NOOP("%1 State: Creation failed.")),
                               text(QT_TR_NOOP("%1 State: Couldn't start.")),
                               text(QT_TR_NOOP("%1 State: Usb Session couldn't be started.")));
    const std::string running = text(QT_TR_NOOP("%1 State: Running. Listening on"));
    const QString range = tr("Using DataPort-Range:");
    m_core->SetStateMessages(running, text(QT_TR_NOOP("%1 State: Stopped.")), range.toStdString());
    if (m_toolBar != nullptr) {
        m_toolBar->SetRunningTexts(QString::fromStdString(running), range);
    }
}

void Gui::initServerStateBar() {
    m_toolBar->SetServerSettings(m_core->GetIp(), m_core->GetPort(), m_core->GetMaxClients(),
                                 m_core->GetDataPortStart());
    if (m_core->GetAutoStart()) {
        m_toolBar->SetAutoStartChecked();
        m_toolBar->Start();
    }
}

void Gui::initFileBrowser() {
    // The panel shows what the server has and sends nothing back: a start-up never rewrites the
    // recording settings file. An empty recording folder is the working folder.
    const std::string path = m_core->GetHdfPath();
    m_fileBrowser.ShowServerPath(path.empty() ? kCurrentFolder : path);
    m_fileBrowser.SetTime(m_core->GetHdfTime());
    const std::string name = m_core->GetDPLogName();
    if (!name.empty()) {
        uint32_t level = 0;
        const bool enabled = m_core->GetDPLog(level);
        m_fileBrowser.SetLog(enabled);
        m_fileBrowser.SetLogName(name);
        m_fileBrowser.SetLogLevel(level);
    } else {
        m_fileBrowser.SetLog(false);
        m_fileBrowser.SetLogName(kDefaultLogName);
    }
}

bool Gui::SetHdfPath(std::string path) {
    return m_core->SetHdfPath(path);
}

void Gui::UpdateHdfPath(std::string path) {
    m_fileBrowser.ShowServerPath(path);
}

void Gui::SetHdfTime(bool on) {
    m_core->SetHdfTime(on);
}

void Gui::UpdateHdfTime(bool on) {
    m_fileBrowser.SetTime(on);
}

void Gui::SetHdfVideo(bool on) {
    m_core->SetHdfVideo(on);
}

void Gui::UpdateHdfVideo(bool on) {
    m_video.SetHdfVideo(on);
}

void Gui::SetLogVideo(bool on) {
    m_core->SetLogVideo(on);
}

void Gui::SetDPVideo(bool on) {
    m_core->SetDPVideo(on);
}

void Gui::UpdateDPVideo(bool on) {
    m_video.SetDPVideo(on);
}

void Gui::UpdateLogVideo(bool on) {
    m_video.SetLogVideo(on);
}

void Gui::SetDPLog(bool on) {
    // The panel shows the default log name while the server has none; logging turned on here
    // logs under that name.
    if (on && m_core->GetDPLogName().empty()) {
        m_core->SetDPLogName(kDefaultLogName);
    }
    m_core->SetDPLog(on);
}

void Gui::SetDPLogLevel(uint level) {
    m_core->SetDPLogLevel(level);
}

bool Gui::SetDPLogName(std::string name) {
    return m_core->SetDPLogName(name);
}

void Gui::UpdateDPLog(bool enabled, std::string name, uint32_t level) {
    m_fileBrowser.SetLog(enabled);
    m_fileBrowser.SetLogName(name);
    m_fileBrowser.SetLogLevel(level);
}

namespace {

// One key per recording however it is named ("./rec.h5", "rec.h5", a path through a link).
std::string RecordingKey(const std::string& path) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
    if (error) {
        key = std::filesystem::absolute(path, error).lexically_normal();
    }
    return error ? path : key.string();
}

}  // namespace

bool Gui::AreFilePropertiesOpen(std::string path) {
    return m_filesWithOpenProperties.count(RecordingKey(path)) != 0;
}

void Gui::SetFilePropertiesOpen(std::string path) {
    ++m_filesWithOpenProperties[RecordingKey(path)];
}

void Gui::SetFilePropertiesClosed(std::string path) {
    // Each plot window of a recording counts; the last one to close frees it.
    auto it = m_filesWithOpenProperties.find(RecordingKey(path));
    if (it != m_filesWithOpenProperties.end() && --it->second <= 0) {
        m_filesWithOpenProperties.erase(it);
    }
}
