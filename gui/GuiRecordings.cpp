// The main window's recording actions: the file browser's properties, attribute and parameter
// dialogs, what a recording holds, its format version, and whether it is in use.
#include "computation/ParameterTable.h"
#include "gui/Gui.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/HdfCompParameterDialog.h"
#include "gui/dialogs/HdfParameterDialog.h"
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"

#include <QMessageBox>

#include <algorithm>

namespace {

// Attributes the attribute dialog leaves out: the identity words and the text copies of
// 64-bit arrays.
bool IsEditable(const std::string& name) {
    return name != "Uid_High" && name != "Uid_Low" && name.find("(as double)") == std::string::npos;
}

// A replay bounds the path a track keeps by TT_MaxHist where the recording holds a value of it
// the level takes other than 0, else by TT_HistLen: the tracker's line shows that bound. A value
// the level refuses (its note says so) is shown as it is stored.
void ShowTrackBound(ParameterMap& parameters, const ParameterMap& stored,
                    const std::vector<ParameterNote>& notes) {
    const ConfigParameter& row = ParameterTable::Get(ParameterTable::kTT_MaxHist);
    const std::string& maxHist = row.name;
    const auto shown = parameters.find(maxHist);
    const auto histLen = parameters.find(ParameterTable::Get(ParameterTable::kTT_HistLen).name);
    if (shown == parameters.end() || histLen == parameters.end()) {
        return;
    }
    const auto held = stored.find(maxHist);
    if (held != stored.end() && !ParameterTable::Refusal(row, held->second).Empty()) {
        return;
    }
    const bool noted =
        std::any_of(notes.begin(), notes.end(),
                    [&maxHist](const ParameterNote& note) { return note.name == maxHist; });
    if (held == stored.end() || held->second.type != ConfigData::kTypeInt ||
        held->second.intValue == 0 || noted) {
        shown->second = histLen->second;
    }
}

// A save that could not be carried out: nothing of it reached the recording.
Gui::EditResult Unsaved(const Reason& why) {
    Gui::EditResult result;
    result.why = why;
    return result;
}

}  // namespace

void Gui::recordingDescribed(QString path) {
    RecordingSummary summary;
    RecordingSummaries::State state;
    const std::string file = path.toStdString();
    if (m_summaries.Last(file, summary, state) && !summary.readable) {
        LogRefusalOnce(file, state, summary);
    }
}

void Gui::LogRefusalOnce(const std::string& path, const RecordingSummaries::State& state,
                         const RecordingSummary& summary) {
    // The server's own words, as a client is told them; once per state of the file. A recording
    // this process writes or edits is not refused: it is said where it is asked for, not logged.
    const std::string& refusal = summary.refusal;
    if (!summary.held && !refusal.empty() && m_summaries.FirstReport(path, state)) {
        m_notifier.AddLogError(refusal);
    }
}

Gui::RecordingVerdict Gui::ReadVerdict(const std::string& path) {
    // Asked when an action found the recording refused: its verdict is known by now.
    RecordingVerdict verdict;
    verdict.state = RecordingSummaries::StateOf(path);
    verdict.summary = m_core->DescribeRecording(path);
    return verdict;
}

QString Gui::WhyNotOpened(const std::string& path, const RecordingVerdict& verdict) {
    const RecordingSummary& summary = verdict.summary;
    if (summary.readable || summary.refusal.empty()) {
        return QString();
    }
    LogRefusalOnce(path, verdict.state, summary);
    return WindowReasonText::Words(ServerReasonText::NotOpened(path, summary.reason));
}

void Gui::ShowWhyNotOpened(const std::string& path, const RecordingVerdict& verdict) {
    const QString why = WhyNotOpened(path, verdict);
    if (why.isEmpty()) {
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Manage Properties"), why, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);  // recording names come from clients
    box.exec();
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
    struct Read {
        std::shared_ptr<HdfPropertyReader> reader;
        RecordingVerdict refused;
    };
    m_recordingJobs.Run<Read>(
        RecordingJobs::Kind::kRead, this,
        [this, path] {
            Read read;
            read.reader = m_core->GetFileProperties(path);
            if (!read.reader) {
                read.refused = ReadVerdict(path);
            }
            return read;
        },
        [this, path, inPlace](Read& read) {
            // A tab to refill in its place may have been closed meanwhile.
            if (inPlace && !m_fileProperties.Shows(path)) {
                return;
            }
            const QString why = read.reader ? QString() : WhyNotOpened(path, read.refused);
            if (why.isEmpty()) {
                m_fileProperties.ShowFile(path, read.reader, inPlace);
            } else {
                m_fileProperties.ShowRefusal(path, why, inPlace);
            }
            read.reader.reset();  // the tab keeps copies: the recording is not held open
        },
        [path](const Reason& why) {
            Read read;
            read.refused = WorkFailed(path, why);
            return read;
        });
}

bool Gui::BeginManaging() {
    // One recording's dialog at a time: a second one asked for while the first is read or open
    // would open inside it.
    if (m_managing) {
        return false;
    }
    m_managing = true;
    return true;
}

void Gui::RunManaged(const std::string& path, bool read, const RecordingVerdict& refused,
                     const std::function<void()>& dialog) {
    if (!read) {
        ShowWhyNotOpened(path, refused);
        m_managing = false;
        return;
    }
    dialog();
    m_managing = false;
    // A tab of the recording shows what the edit saved.
    FillFileProperties(path, true);
}

Gui::RecordingVerdict Gui::WorkFailed(const std::string& path, const Reason& why) {
    RecordingVerdict verdict;
    verdict.state = RecordingSummaries::StateOf(path);
    verdict.summary.reason = why;
    verdict.summary.refusal = ServerReasonText::CouldNotOpen(path, why);
    return verdict;
}

void Gui::ManageFileProperties(std::string path) {
    if (!BeginManaging()) {
        return;
    }
    struct Read {
        bool setUp = false;
        ParameterMap attributes;
        FileIdentity file;
        int32_t channels = 0;
        RecordingVerdict refused;
    };
    m_recordingJobs.Run<Read>(
        RecordingJobs::Kind::kRead, this,
        [this, path] {
            Read read;
            // The reader goes here, before the dialog runs: its claim on the recording would
            // refuse the writer that OK opens.
            std::shared_ptr<HdfPropertyReader> reader = m_core->GetFileProperties(path);
            read.setUp = reader && reader->setUp;
            if (!read.setUp) {
                read.refused = ReadVerdict(path);
                return read;
            }
            read.file = reader->FileRead();
            read.channels = static_cast<int32_t>(reader->GetNrChn());
            for (const auto& [name, value] : reader->attributes) {
                if (IsEditable(name)) {
                    read.attributes.emplace(name, value);
                }
            }
            return read;
        },
        [this, path](Read& read) {
            RunManaged(path, read.setUp, read.refused, [&] {
                HdfParameterDialog dialog(path, read.attributes, this, read.file, read.channels);
                dialog.exec();
            });
        },
        [path](const Reason& why) {
            Read read;
            read.refused = WorkFailed(path, why);
            return read;
        });
}

void Gui::manageLevelParameters(const std::string& path,
                                bool (KorvantePublic::Base::*read)(const std::string&,
                                                                   ParameterMap&,
                                                                   std::vector<ParameterNote>*,
                                                                   KorvantePublic::LevelRead*)) {
    if (!BeginManaging()) {
        return;
    }
    struct Read {
        bool ok = false;
        ParameterMap parameters;
        std::vector<ParameterNote> notes;
        KorvantePublic::LevelRead from;
        RecordingVerdict refused;
    };
    const bool tracker = read == &KorvantePublic::Base::GetFileParamsTT;
    m_recordingJobs.Run<Read>(
        RecordingJobs::Kind::kRead, this,
        [this, path, read, tracker] {
            Read got;
            // A Save is saved only into the very file this read opened, whose values the dialog
            // shows, also where another file takes its name (and its inode number) meanwhile.
            got.ok = ((*m_core).*read)(path, got.parameters, &got.notes, &got.from);
            if (!got.ok) {
                got.refused = ReadVerdict(path);
            } else if (tracker) {
                // Only the stored values of that very file, as it was read, show the bound.
                std::shared_ptr<HdfPropertyReader> stored = m_core->GetFileProperties(path);
                if (stored && stored->FileRead() == got.from.file &&
                    stored->FileRead().SameFile(got.from.file)) {
                    ShowTrackBound(got.parameters, stored->attributes, got.notes);
                }
            }
            return got;
        },
        [this, path](Read& got) {
            RunManaged(path, got.ok, got.refused, [&] {
                HdfCompParameterDialog dialog(path, got.parameters, this, got.notes, got.from.file,
                                              got.from.channels);
                dialog.exec();
            });
        },
        [path](const Reason& why) {
            Read got;
            got.refused = WorkFailed(path, why);
            return got;
        });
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

void Gui::SetFileParam(std::string path, FileIdentity read, ParameterMap parameters, QObject* asker,
                       std::function<void(const EditResult&)> done) {
    m_recordingJobs.Run<EditResult>(
        RecordingJobs::Kind::kSave, asker,
        [this, path, read, parameters] {
            EditResult result;
            result.outcome = m_core->SetFileParam(path, parameters, &result.why, &read);
            return result;
        },
        [done](EditResult& result) { done(result); },
        [](const Reason& why) { return Unsaved(Reason::Of<ReasonId::kWriteFailedBecause>(why)); });
}

void Gui::SetFileAttributes(std::string path, FileIdentity read, AttributeStates states,
                            ParameterMap attributes, ParameterMap previous, QObject* asker,
                            std::function<void(const EditResult&)> done) {
    m_recordingJobs.Run<EditResult>(
        RecordingJobs::Kind::kSave, asker,
        [this, path, read, states, attributes, previous] {
            EditResult result;
            std::shared_ptr<KorvantePublic::HdfPropertyWriter> writer;
            if (!m_core->GetFilePropertyWriter(path, writer, &result.why) || !writer) {
                return result;
            }
            // Saved only into the very file the dialog showed, unchanged since.
            writer->Bind(read, KorvantePublic::EditBinding::kFileAsRead);
            // One OK is one edit: past a failed write, the commit saves nothing and says why.
            std::vector<std::string> written;
            for (const auto& [name, value] : attributes) {
                const auto state = states.find(name);
                if (state == states.end() || !state->second.changed) {
                    continue;
                }
                bool wrote = false;
                if (state->second.isNew) {
                    wrote = writer->WriteAttribute(name, value);
                } else {
                    const auto before = previous.find(name);
                    if (before == previous.end()) {
                        continue;
                    }
                    wrote = writer->ReplaceAttribute(name, before->second, value);
                }
                if (!wrote) {
                    break;
                }
                written.push_back(name);
            }
            result.outcome = writer->Commit(result.why);
            writer.reset();  // closes the recording
            if (result.outcome != KorvantePublic::EditOutcome::kRefused) {
                result.written = std::move(written);
            }
            return result;
        },
        [done](EditResult& result) { done(result); },
        [](const Reason& why) { return Unsaved(Reason::Of<ReasonId::kWriteFailedBecause>(why)); });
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

void Gui::SettleRecording(std::string path, QObject* asker,
                          std::function<void(bool settled, const Reason& why)> done) {
    struct Settled {
        bool settled = false;
        Reason why;
    };
    m_recordingJobs.Run<Settled>(
        RecordingJobs::Kind::kRead, asker,
        [this, path] {
            Settled result;
            result.settled = m_core->SettleRecording(path, &result.why);
            return result;
        },
        [done](Settled& result) { done(result.settled, result.why); },
        [](const Reason& why) {
            return Settled{false, why};
        });
}

std::string Gui::RecordingFileName(std::string name) {
    return m_core->MakeRecordingFileName(name);
}
