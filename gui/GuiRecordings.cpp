// The main window's recording actions: the file browser's properties, attribute and parameter
// dialogs, what a recording holds, its format version, and whether it is in use.
#include "gui/Gui.h"
#include "gui/RefusalWords.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "recording/HdfPropertyReader.h"
#include "recording/RefusalText.h"

#include <QMessageBox>

namespace {

// Attributes the attribute dialog leaves out: the identity words and the text copies of
// 64-bit arrays.
bool IsEditable(const std::string& name) {
    return name != "Uid_High" && name != "Uid_Low" && name.find("(as double)") == std::string::npos;
}

}  // namespace

void Gui::recordingDescribed(QString path) {
    RecordingSummary summary;
    RecordingSummaries::State state;
    const std::string file = path.toStdString();
    if (m_summaries.Last(file, summary, state) && !summary.readable) {
        ReportRefusal(file, state, summary.refusal);
    }
}

void Gui::ReportRefusal(const std::string& path, const RecordingSummaries::State& state,
                        const std::string& reason) {
    // The server's own words, as a client is told them; once per state of the file.
    if (!reason.empty() && m_summaries.FirstReport(path, state)) {
        m_notifier.AddLogError(reason);
    }
}

QString Gui::Refusal(const std::string& path) {
    // Asked when an action found the recording refused: its verdict is known by now.
    const RecordingSummaries::State state = RecordingSummaries::StateOf(path);
    const RecordingSummary summary = m_core->DescribeRecording(path);
    if (summary.readable || summary.refusal.empty()) {
        return QString();
    }
    ReportRefusal(path, state, summary.refusal);
    const QString file = QString::fromStdString(path);
    const QString reason = RefusalWords::Reason(summary.reason);
    if (!reason.isEmpty()) {
        return tr("File %1 couldn't be opened: %2").arg(file, reason);
    }
    // Words the window does not know are shown as the server says them.
    return summary.refusal == RefusalText::CouldNotOpen(path, RecordingRefusal{})
               ? tr("File %1 couldn't be opened.").arg(file)
               : QString::fromStdString(summary.refusal);
}

bool Gui::TellRefusal(const std::string& path) {
    const QString why = Refusal(path);
    if (why.isEmpty()) {
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Manage Properties"), why, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);  // recording names come from clients
    box.exec();
    return true;
}

void Gui::ShowFileProperties(std::string path) {
    FillFileProperties(path, false);
    m_fileProperties.show();
    m_fileProperties.raise();
}

void Gui::FillFileProperties(const std::string& path, bool inPlace) {
    if (inPlace && !m_fileProperties.Shows(path)) {
        return;
    }
    std::shared_ptr<HdfPropertyReader> reader = m_core->GetFileProperties(path);
    const QString why = reader ? QString() : Refusal(path);
    if (why.isEmpty()) {
        m_fileProperties.ShowFile(path, reader, inPlace);
    } else {
        m_fileProperties.ShowRefusal(path, why, inPlace);
    }
}

void Gui::ManageFileProperties(std::string path) {
    ParameterMap attributes;
    {
        std::shared_ptr<HdfPropertyReader> reader = m_core->GetFileProperties(path);
        if (!reader || !reader->setUp) {
            TellRefusal(path);
            return;
        }
        for (const auto& [name, value] : reader->attributes) {
            if (IsEditable(name)) {
                attributes.emplace(name, value);
            }
        }
    }
    // The reader is released before the dialog runs: its claim on the recording would refuse
    // the writer that OK opens.
    HdfParameterDialog dialog(path, attributes, this);
    dialog.exec();
    // A tab of the recording shows what the edit saved.
    FillFileProperties(path, true);
}

void Gui::manageLevelParameters(const std::string& path,
                                bool (KorvantePublic::Base::*read)(const std::string&,
                                                                   ParameterMap&,
                                                                   std::vector<ParameterNote>*)) {
    ParameterMap parameters;
    std::vector<ParameterNote> notes;
    if (!((*m_core).*read)(path, parameters, &notes)) {
        TellRefusal(path);
        return;
    }
    HdfCompParameterDialog dialog(path, parameters, this, notes);
    dialog.exec();
    FillFileProperties(path, true);
}

void Gui::ManageFilePropertiesRP(std::string path) {
    manageLevelParameters(path, &KorvantePublic::Base::GetFileParamsRP);
}

void Gui::ManageFilePropertiesRD(std::string path) {
    manageLevelParameters(path, &KorvantePublic::Base::GetFileParamsRD);
}

void Gui::ManageFilePropertiesDL(std::string path) {
    manageLevelParameters(path, &KorvantePublic::Base::GetFileParamsDL);
}

void Gui::ManageFilePropertiesTT(std::string path) {
    manageLevelParameters(path, &KorvantePublic::Base::GetFileParamsTT);
}

bool Gui::SetFileParam(std::string path, std::map<std::string, ConfigData>& parameters,
                       std::string* why) {
    return m_core->SetFileParam(path, parameters, why);
}

bool Gui::SetFileAttributes(std::string path, AttributeStates& states,
                            const std::map<std::string, ConfigData>& attributes,
                            std::map<std::string, ConfigData>& previous, std::string* why) {
    std::string error;
    std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
    if (!m_core->GetFilePropertyWriter(path, writer, &error) || !writer) {
        if (why != nullptr) {
            *why = error;
        }
        return false;
    }
    // One OK is one edit: past a failed write, the commit saves nothing and says why.
    std::vector<std::string> written;
    for (const auto& [name, value] : attributes) {
        const auto state = states.find(name);
        if (state == states.end() || !state->second.changed) {
            continue;
        }
        bool done = false;
        if (state->second.isNew) {
            done = writer->WriteAttribute(name, value);
        } else {
            const auto before = previous.find(name);
            if (before == previous.end()) {
                continue;
            }
            done = writer->ReplaceAttribute(name, before->second, value);
        }
        if (!done) {
            break;
        }
        written.push_back(name);
    }
    const bool saved = writer->Commit(error);
    writer.reset();  // closes the recording
    if (!saved) {
        if (why != nullptr) {
            *why = error;
        }
        return false;
    }
    for (const std::string& name : written) {
        AttributeState& state = states[name];
        state.changed = false;
        state.isNew = false;
        previous[name] = attributes.at(name);
    }
    return true;
}

bool Gui::GetAvailableFileData(std::string path, std::vector<VisualizationData::DataType>& types) {
    return m_core->GetAvailableFileData(path, types);
}

bool Gui::UpdateFileVersion(std::string path) {
    std::string version;
    bool current = true;
    return m_core->GetFileVersion(path, version, current) && !current;
}

bool Gui::IsRecordingInUse(std::string path) {
    return m_core->IsRecordingOpen(path) || AreFilePropertiesOpen(path);
}

RecordingUse Gui::RecordingUseOf(std::string path) {
    RecordingUse use = m_core->GetRecordingUse(path);
    use.shown = use.shown || AreFilePropertiesOpen(path);
    use.open = use.open || use.shown;
    return use;
}

bool Gui::SettleRecording(std::string path, std::string* why) {
    return m_core->SettleRecording(path, why);
}

std::string Gui::RecordingFileName(std::string name) {
    return m_core->MakeRecordingFileName(name);
}
