#include "gui/dialogs/HdfCompParameterDialog.h"

#include "gui/AttributeText.h"
#include "gui/FileText.h"
#include "gui/Gui.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/TypedValue.h"

#include <QAction>
#include <QCoreApplication>
#include <QScrollBar>
#include <QStyle>

#include <cstring>
#include <limits>

namespace {

// The form a line of a parameter of this type is typed in; -1 for a line that is not edited.
int32_t FormOf(const ConfigData& shown) {
    switch (shown.type) {
        case ConfigData::kTypeInt:
            return AttributeText::kInt;
        case ConfigData::kTypeDouble:
            return AttributeText::kDouble;
        case ConfigData::kTypeDoubleArray:
            return AttributeText::kDoubleArray;
        default:
            return -1;
    }
}

// Whether two values of one type hold the same bits.
bool Same(const ConfigData& a, const ConfigData& b) {
    return a.type == b.type && a.intValue == b.intValue &&
           std::memcmp(&a.doubleValue, &b.doubleValue, sizeof a.doubleValue) == 0 &&
           a.count == b.count && a.data == b.data;
}

}  // namespace

HdfCompParameterDialog::HdfCompParameterDialog(const std::string& path,
                                               const ParameterMap& parameters, QWidget* parent,
                                               const std::vector<ParameterNote>& notes,
                                               const FileIdentity& read, int32_t channels)
    : BaseDialog(parent),
      m_path(path),
      m_read(read),
      m_channels(channels),
      m_parameters(parameters),
      m_notes(notes),
      m_buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel) {
    auto* form = new QWidget(&m_scroll);
    m_grid = new QGridLayout(form);
    m_grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    for (const auto& [name, value] : m_parameters) {
        auto* label = new QLabel(form);
        label->setTextFormat(Qt::PlainText);
        // A name from the file: on its line, turning none of the dialog's own words.
        label->setText(FileText::Shown(name));
        auto* line = new QLineEdit(form);
        m_lines[name] = line;
        // An array's text may run far past a line's default length, which would cut it.
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setText(ValueText(value));
        m_shownTexts[name] = line->text();
        // Only the three kinds of computation parameters can be edited; others stay as stored.
        line->setReadOnly(FormOf(value) < 0);
        // The tool tip says what the level takes: its rule. A line of a value the level does not
        // take as stored is marked, its note first in the tool tip.
        const QString rule = TypedValue::Rule(name, m_channels);
        line->setToolTip(rule);
        if (const ParameterNote* note = NoteOf(name)) {
            line->setToolTip(rule.isEmpty() ? NoteText(*note)
                                            : NoteText(*note) + QLatin1Char('\n') + rule);
            QAction* mark = line->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                            QLineEdit::TrailingPosition);
            mark->setToolTip(line->toolTip());
        }
        m_grid->addWidget(label, row, 0);
        m_grid->addWidget(line, row, 1);
        ++row;
    }
    // What the recording holds that the level does not take, and what a Save does with it.
    QStringList said;
    for (const ParameterNote& note : m_notes) {
        said << NoteText(note);
    }
    if (!said.isEmpty()) {
        said << tr("Save replaces such a value only where you change its line.");
    }
    for (QLabel* text : {&m_notesText, &m_message}) {
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
    }
    m_notesText.setText(said.join(QLatin1Char('\n')));
    m_notesText.setVisible(!said.isEmpty());
    m_message.hide();
    m_scroll.setWidget(form);
    m_scroll.setWidgetResizable(true);
    m_scroll.setFrameShape(QFrame::NoFrame);
    // Wide enough for every name and a line beside it, with room for the scroll bar; as low as
    // one line, so that the notes and a refusal below take the height they need.
    m_scroll.setMinimumWidth(form->minimumSizeHint().width() +
                             m_scroll.verticalScrollBar()->sizeHint().width());
    m_scroll.setMinimumHeight(QLineEdit().sizeHint().height());
    m_layout.addWidget(&m_scroll, 1);
    m_layout.addWidget(&m_notesText);
    m_layout.addWidget(&m_message);
    m_layout.addWidget(&m_buttons);
    setWindowTitle(tr("Manage Computation Parameters"));
    setMaximumSize(800, 400);
    connectSignals();
}

HdfCompParameterDialog::~HdfCompParameterDialog() = default;

void HdfCompParameterDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &HdfCompParameterDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
}

QString HdfCompParameterDialog::ValueText(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeInt:
        case ConfigData::kTypeDouble:
        case ConfigData::kTypeDoubleArray:
            return TypedValue::Shown(value, FormOf(value));
        case ConfigData::kTypeText:
            return QString::fromStdString(value.data);
        default:
            return {};
    }
}

QString HdfCompParameterDialog::NoteText(const ParameterNote& note) {
    return WindowReasonText::Words(note.words);
}

QLineEdit* HdfCompParameterDialog::Line(const std::string& name) const {
    const auto found = m_lines.find(name);
    return found != m_lines.end() ? found->second : nullptr;
}

const ParameterNote* HdfCompParameterDialog::NoteOf(const std::string& name) const {
    for (const ParameterNote& note : m_notes) {
        if (note.name == name) {
            return &note;
        }
    }
    return nullptr;
}

bool HdfCompParameterDialog::Changed(ParameterMap& changed, QStringList& refused) const {
    for (const auto& [name, shown] : m_parameters) {
        const QLineEdit* line = Line(name);
        if (line == nullptr || line->isReadOnly()) {
            continue;
        }
        const bool noted = NoteOf(name) != nullptr;
        if (line->text() == m_shownTexts.at(name) && !(noted && line->isModified())) {
            continue;
        }
        // A line that reads as the value shown is no change, however it was typed; a line of a
        // parameter stored in a form the level does not take is one once the user typed in it,
        // so that its value can be made one the level takes. A text that is no value of the
        // line's kind is refused, never taken as another value; nor is a value the level
        // refuses, by the rule it refuses it by.
        ConfigData typed;
        QString refusal;
        if (!TypedValue::Take(name, FormOf(shown), line->text(), m_channels, typed, refusal)) {
            refused << refusal;
            continue;
        }
        if (!Same(typed, shown) || (noted && line->isModified())) {
            changed.emplace(name, typed);
        }
    }
    return refused.isEmpty();
}

void HdfCompParameterDialog::save() {
    if (IsBusy()) {
        return;
    }
    ParameterMap changed;
    QStringList refused;
    if (!Changed(changed, refused)) {
        // Nothing is written: the dialog stays with every line as typed, and says what the
        // lines take.
        m_message.setText(refused.join(QLatin1Char('\n')));
        m_message.show();
        return;
    }
    auto* window = qobject_cast<Gui*>(parentWidget());
    if (window == nullptr) {
        close();
        return;
    }
    // The save may wait on another program's lock and on the disk: the dialog waits with the
    // lines as typed, and the window answers meanwhile.
    ShowSaving(true);
    window->SetFileParam(
        m_path, m_read, changed, this, [this, changed](const Gui::EditResult& result) {
            ShowSaving(false);
            if (result.outcome == KorvantePublic::EditOutcome::kSaved) {
                close();
                return;
            }
            if (result.outcome == KorvantePublic::EditOutcome::kUnconfirmed) {
                // The recording holds the parameters: nothing is offered to be saved again.
                m_message.setText(WindowReasonText::Words(result.why));
                m_message.show();
                m_scroll.widget()->setEnabled(false);
                m_buttons.setStandardButtons(QDialogButtonBox::Close);
                return;
            }
            // Nothing was saved: the dialog stays with every line as typed, and says why.
            QString text = result.why.Empty() ? tr("Saving the parameters failed.")
                                              : tr("Saving the parameters failed: %1")
                                                    .arg(WindowReasonText::Words(result.why));
            std::vector<std::string> names;
            for (const auto& entry : changed) {
                names.push_back(entry.first);
            }
            if (!names.empty()) {
                text += QLatin1Char('\n') +
                        tr("Still to be written: %1").arg(WindowReasonText::Changes(names));
            }
            m_message.setText(text);
            m_message.show();
        });
}

void HdfCompParameterDialog::ShowSaving(bool saving) {
    SetBusy(saving);
    m_scroll.widget()->setEnabled(!saving);
    m_buttons.setEnabled(!saving);
    if (saving) {
        m_message.setText(tr("Saving the parameters …"));
        m_message.show();
    }
}
