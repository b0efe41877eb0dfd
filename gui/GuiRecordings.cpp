// The main window's recording actions: the file browser's properties, attribute and parameter
// dialogs, what a recording holds, its format version, and whether it is in use.
#include "gui/Gui.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "recording/HdfPropertyReader.h"
#include "recording/RefusalText.h"

#include <QLocale>
#include <QMessageBox>

#include <cstring>

namespace {

// Attributes the attribute dialog leaves out: the identity words and the text copies of
// 64-bit arrays.
bool IsEditable(const std::string& name) {
    return name != "Uid_High" && name != "Uid_Low" && name.find("(as double)") == std::string::npos;
}

// A size in the window's language: its numbers as the language writes them.
QString SizeWords(const RefusalText::Size& size) {
    const QString unit =
        std::strcmp(size.unit, "bytes") == 0 ? Gui::tr("bytes") : QString::fromLatin1(size.unit);
    return QLocale().toString(size.value, 'f', size.decimals) + QLatin1Char(' ') + unit;
}

// Why a recording is not opened, in the window's language, from the server's figures; empty
// for no reason known. A reason in words of its own is shown in them.
QString ReasonWords(const RecordingRefusal& refusal) {
    using Kind = RecordingRefusal::Kind;
    const QString bound = SizeWords(RefusalText::Bound(refusal.first));
    const QString number = QLocale().toString(static_cast<qulonglong>(refusal.first));
    switch (refusal.kind) {
        case Kind::kNone:
            return QString();
        case Kind::kText:
            return QString::fromStdString(refusal.text);
        case Kind::kStructure:
            return Gui::tr("it holds %1.").arg(QString::fromStdString(refusal.text));
        case Kind::kNotHdf5:
            return Gui::tr("it is not an HDF5 file.");
        case Kind::kCutShort: {
            RefusalText::Size end;
            RefusalText::Size said;
            RefusalText::Sizes(refusal.first, refusal.second, end, said);
            return Gui::tr("it ends at %1 where its superblock says %2.")
                .arg(SizeWords(end), SizeWords(said));
        }
        case Kind::kAttributeValue:
            return Gui::tr("it holds an attribute value larger than a recording may: %1.")
                .arg(bound);
        case Kind::kAttributeValues:
            return Gui::tr("it holds more attribute values than a recording may: %1.").arg(bound);
        case Kind::kAttributeType:
            return Gui::tr(
                       "it holds an attribute whose name and datatype take more than a "
                       "recording's may: %1.")
                .arg(bound);
        case Kind::kAttributeTypes:
            return Gui::tr(
                       "its attribute names and datatypes take more than a recording's may: %1.")
                .arg(bound);
        case Kind::kLinks:
            return Gui::tr("it holds more links in one group than a recording may: %1.")
                .arg(number);
        case Kind::kAttributes:
            return Gui::tr("it holds more attributes on one object than a recording may: %1.")
                .arg(number);
        case Kind::kObjects:
            return Gui::tr("it holds more objects than a recording may: %1.").arg(number);
        case Kind::kStructureBytes:
            return Gui::tr("its structures take more room than a recording's may: %1.").arg(bound);
        case Kind::kLibraryFailed:
            return Gui::tr("the HDF5 library failed on it.");
        case Kind::kProcessorTime:
            return Gui::tr("the HDF5 library took more than %1 s of processor time on it.")
                .arg(number);
        case Kind::kCheckTime:
            return Gui::tr("its check took longer than %1 s; it is checked again at its next open.")
                .arg(number);
        case Kind::kCheckInterrupted:
            return Gui::tr("its check was interrupted; it is checked again at its next open.");
        case Kind::kNoChecker:
            return Gui::tr("it could not be checked: korvante-hdfcheck did not start.");
        case Kind::kShortOfMemory:
            return Gui::tr(
                "this program ran short of memory or file descriptors for it; try again later.");
        case Kind::kOverBudget:
            return Gui::tr(
                       "the recordings open now take all of the %1 MiB kept for checked "
                       "recordings; try again once one of them is closed.")
                .arg(number);
        case Kind::kChanged:
            return Gui::tr("it changed while it was checked; try again.");
        case Kind::kUnreadable:
            return Gui::tr("the HDF5 library could not read it.");
        case Kind::kOutside:
            return Gui::tr("its data lives outside the file.");
    }
    return QString();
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
    const QString reason = ReasonWords(summary.reason);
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
    std::shared_ptr<HdfPropertyReader> reader = m_core->GetFileProperties(path);
    const QString why = reader ? QString() : Refusal(path);
    if (why.isEmpty()) {
        m_fileProperties.ShowFile(path, reader);
    } else {
        m_fileProperties.ShowRefusal(path, why);
    }
    reader.reset();
    m_fileProperties.show();
    m_fileProperties.raise();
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
}

void Gui::manageLevelParameters(const std::string& path,
                                bool (KorvantePublic::Base::*read)(const std::string&,
                                                                   ParameterMap&)) {
    ParameterMap parameters;
    if (!((*m_core).*read)(path, parameters)) {
        TellRefusal(path);
        return;
    }
    HdfCompParameterDialog dialog(path, parameters, this);
    dialog.exec();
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

void Gui::SetFileParam(std::string path, std::map<std::string, ConfigData>& parameters) {
    m_core->SetFileParam(path, parameters);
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

bool Gui::SettleRecording(std::string path, std::string* why) {
    return m_core->SettleRecording(path, why);
}

std::string Gui::RecordingFileName(std::string name) {
    return m_core->MakeRecordingFileName(name);
}
