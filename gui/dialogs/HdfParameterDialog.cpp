#include "gui/dialogs/HdfParameterDialog.h"

#include "gui/AttributeText.h"
#include "gui/FileText.h"
#include "gui/Gui.h"
#include "gui/WindowReasonText.h"
#include "gui/dialogs/TypedValue.h"

namespace {

using namespace AttributeText;

// The forms a new attribute can be entered in, in the type selector's order.
const std::vector<int32_t> kEnterable = {
    kString,   kInt,       kUint,       kFloat,       kInt64,      kUint64,     kDouble,
    kIntArray, kUintArray, kFloatArray, kDoubleArray, kInt64Array, kUint64Array};

// An attribute's entry in the selector: its name shown as FileText does (a right-to-left mark or
// a newline in it turns none of the dialog's words), the name as the file holds it kept beside.
void AddName(QComboBox& selector, const std::string& name) {
    selector.addItem(FileText::Shown(name), QByteArray::fromStdString(name));
}

}  // namespace

HdfParameterDialog::HdfParameterDialog(const std::string& path, const ParameterMap& attributes,
                                       QWidget* parent, const FileIdentity& read, int32_t channels)
    : BaseDialog(parent),
      m_path(path),
      m_read(read),
      m_channels(channels),
      m_attributes(attributes),
      m_parameterLabel(tr("Parameter:")),
      m_nameLabel(tr("Name:")),
      m_typeLabel(tr("Type:")),
      m_valueLabel(tr("Value (delimiter is ';'):")),
      m_formButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel),
      m_dialogButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel) {
    m_form.setLayout(&m_grid);
    m_grid.setContentsMargins(0, 0, 0, 0);
    m_grid.addWidget(&m_parameterLabel, 0, 0);
    m_grid.addWidget(&m_parameter, 0, 1);
    m_grid.addWidget(&m_nameLabel, 1, 0);
    m_grid.addWidget(&m_name, 1, 1);
    m_grid.addWidget(&m_typeLabel, 2, 0);
    m_grid.addWidget(&m_type, 2, 1);
    m_grid.addWidget(&m_valueLabel, 3, 0, 1, 2);
    m_grid.addWidget(&m_value, 4, 0, 1, 2);
    m_grid.addWidget(&m_message, 5, 0, 1, 2);
    m_grid.addWidget(&m_formButtons, 6, 0, 1, 2);
    m_message.setTextFormat(Qt::PlainText);
    // A refusal's reason and the changes still to be written are shown whole, in as many lines
    // as they need: the value box gives up height down to two lines of its own.
    m_message.setWordWrap(true);
    m_value.setMinimumHeight(m_value.fontMetrics().lineSpacing() * 2 + 2 * m_value.frameWidth() +
                             2 * static_cast<int>(m_value.document()->documentMargin()));

    m_parameter.addItem(tr("Add New Parameter"));
    for (const auto& [name, value] : m_attributes) {
        AddName(m_parameter, name);
        switch (value.type) {
            case ConfigData::kTypeInt:
                m_states[name] = {kInt, false, false};
                break;
            case ConfigData::kTypeDouble:
                m_states[name] = {kDouble, false, false};
                break;
            case ConfigData::kTypeIntArray:
                m_states[name] = {kArray32, false, false};
                break;
            case ConfigData::kTypeDoubleArray:
                m_states[name] = {kArray64, false, false};
                break;
            case ConfigData::kTypeUInt64:
            case ConfigData::kTypeWhole:
            case ConfigData::kTypeWholeArray:
                // Whole numbers of their own integer type: shown and entered as that type.
                if (WholeForm(value) >= 0) {
                    m_states[name] = {WholeForm(value), false, false};
                }
                break;
            default:
                break;  // texts and other types have no form to choose
        }
    }
    m_parameter.setCurrentIndex(0);
    FillTypes(kEnterable);
    m_name.setEnabled(true);
    m_type.setEnabled(true);
    m_value.setEnabled(true);

    m_separator.setFrameShape(QFrame::HLine);
    m_separator.setFrameShadow(QFrame::Sunken);
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_separator);
    m_layout.addWidget(&m_dialogButtons);
    m_ready = true;
    setWindowTitle(tr("Manage File Attributes"));
    setMaximumSize(800, 400);
    connectSignals();
}

HdfParameterDialog::~HdfParameterDialog() = default;

void HdfParameterDialog::connectSignals() {
    connect(&m_dialogButtons, &QDialogButtonBox::accepted, this, &HdfParameterDialog::saveAll);
    connect(&m_dialogButtons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(&m_formButtons, &QDialogButtonBox::accepted, this, &HdfParameterDialog::addEntry);
    connect(&m_formButtons, &QDialogButtonBox::rejected, this, &HdfParameterDialog::clearForm);
    connect(&m_parameter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &HdfParameterDialog::changeIdx);
    connect(&m_type, &QComboBox::currentTextChanged, this, &HdfParameterDialog::changeType);
}

void HdfParameterDialog::FillTypes(const std::vector<int32_t>& forms, const ConfigData* value) {
    // Each entry carries its form: a whole numbers' form is named by its value's own type.
    for (int32_t form : forms) {
        m_type.addItem(QString::fromStdString(value != nullptr ? NameOf(form, *value) : Name(form)),
                       form);
    }
}

int32_t HdfParameterDialog::CurrentForm() const {
    const QVariant form = m_type.currentData();
    return form.isValid() ? form.toInt() : -1;
}

void HdfParameterDialog::saveAll() {
    if (IsBusy()) {
        return;
    }
    // What the form holds typed and not yet taken is taken first: OK never drops it unsaid.
    if (FormTyped() && !TakeForm()) {
        return;
    }
    auto* window = qobject_cast<Gui*>(parentWidget());
    if (window == nullptr) {
        close();
        return;
    }
    // The edit may wait on another program's lock and on the disk: the dialog waits with all
    // that was typed, and the window answers meanwhile.
    ShowWriting(true);
    window->SetFileAttributes(
        m_path, m_read, m_states, m_attributes, m_previous, this,
        [this](const Gui::EditResult& result) {
            ShowWriting(false);
            if (result.outcome != KorvantePublic::EditOutcome::kRefused) {
                for (const std::string& name : result.written) {
                    AttributeState& state = m_states[name];
                    state.changed = false;
                    state.isNew = false;
                    m_previous[name] = m_attributes.at(name);
                }
            }
            if (result.outcome == KorvantePublic::EditOutcome::kUnconfirmed) {
                ShowUnconfirmed(result.why);
                return;
            }
            if (result.outcome == KorvantePublic::EditOutcome::kSaved) {
                close();
                return;
            }
            // An edit that was not saved keeps the dialog open with all that is still to be
            // written, and says why.
            ShowFirstChange();
            QString text = result.why.Empty() ? tr("Writing the attributes failed.")
                                              : tr("Writing the attributes failed: %1")
                                                    .arg(WindowReasonText::Words(result.why));
            const QString changes = ChangedNames();
            if (!changes.isEmpty()) {
                text += QLatin1Char('\n') + tr("Still to be written: %1").arg(changes);
            }
            m_message.setText(text);
        });
}

void HdfParameterDialog::ShowWriting(bool writing) {
    SetBusy(writing);
    m_form.setEnabled(!writing);
    m_dialogButtons.setEnabled(!writing);
    if (writing) {
        m_message.setText(tr("Writing the attributes …"));
    }
}

void HdfParameterDialog::ShowUnconfirmed(const Reason& why) {
    // The recording holds the edit: writing it again would be refused as changed since shown.
    m_message.setText(WindowReasonText::Words(why));
    m_form.setEnabled(false);
    m_dialogButtons.setStandardButtons(QDialogButtonBox::Close);
}

void HdfParameterDialog::ShowFirstChange() {
    // What the form holds stays: an attribute shown, or a new one being typed.
    if (m_current != 0 || !m_name.text().isEmpty() || !m_value.toPlainText().isEmpty()) {
        return;
    }
    for (const auto& [name, state] : m_states) {
        if (!state.changed) {
            continue;
        }
        // Item 0 is "Add New Parameter", whatever an attribute is called.
        for (int index = 1; index < m_parameter.count(); ++index) {
            if (NameAt(index) == name) {
                m_parameter.setCurrentIndex(index);
                return;
            }
        }
    }
}

QString HdfParameterDialog::ChangedNames() const {
    std::vector<std::string> names;
    for (const auto& [name, state] : m_states) {
        if (state.changed) {
            names.push_back(name);
        }
    }
    return WindowReasonText::Changes(names);
}

void HdfParameterDialog::changeIdx(int index) {
    m_ready = false;
    m_name.clear();
    m_type.clear();
    m_value.clear();
    m_message.clear();
    m_value.setEnabled(true);
    m_current = index;
    if (index == 0) {
        FillTypes(kEnterable);
        m_name.setEnabled(true);
        m_type.setEnabled(true);
        m_value.setEnabled(true);
        FormShown();
        return;
    }
    const std::string name = NameAt(index);
    const auto attribute = m_attributes.find(name);
    if (attribute == m_attributes.end()) {
        FormShown();
        return;
    }
    m_name.setText(FileText::Shown(name));
    m_name.setEnabled(false);
    const ConfigData& value = attribute->second;
    const auto state = m_states.find(name);
    auto show = [&](const std::vector<int32_t>& forms, int32_t current) {
        m_type.setEnabled(true);
        FillTypes(forms, &value);
        m_type.setCurrentIndex(m_type.findData(current));
        m_value.setPlainText(TypedValue::Shown(value, current));
    };
    if (value.type == ConfigData::kTypeText) {
        FillTypes({kString});
        m_type.setEnabled(false);
        m_value.setPlainText(QString::fromStdString(value.data));
    } else if (value.type == kNoValueType) {
        // Shown as such, never edited: nothing the dialog could write would be that value.
        m_type.setEnabled(false);
        m_value.setPlainText(tr("(a value this program cannot show)"));
        m_value.setEnabled(false);
    } else if (state == m_states.end()) {
        // Only the name: no form for this storage.
    } else if (WholeForm(value) >= 0) {
        // Its own type alone: no other form holds its numbers as they are stored.
        show({WholeForm(value)}, WholeForm(value));
        m_type.setEnabled(false);
    } else if (value.type == ConfigData::kTypeInt) {
        show({kInt, kUint, kFloat}, state->second.shownType);
    } else if (value.type == ConfigData::kTypeDouble) {
        show({kDouble, kInt64, kUint64}, state->second.shownType);
    } else if (value.type == ConfigData::kTypeIntArray ||
               value.type == ConfigData::kTypeDoubleArray) {
        // An array not yet given a form is shown as its integers once, with the entry of the
        // unformed array first; it then counts as its integer form.
        const bool wide = value.type == ConfigData::kTypeDoubleArray;
        std::vector<int32_t> forms =
            wide ? std::vector<int32_t>{kDoubleArray, kUint64Array, kInt64Array}
                 : std::vector<int32_t>{kIntArray, kUintArray, kFloatArray};
        const int32_t unformed = wide ? kArray64 : kArray32;
        if (state->second.shownType == unformed) {
            forms.insert(forms.begin(), unformed);
            show(forms, unformed);
            state->second.shownType = wide ? kInt64Array : kIntArray;
        } else {
            show(forms, state->second.shownType);
        }
    }
    FormShown();
}

std::string HdfParameterDialog::NameAt(int index) const {
    return m_parameter.itemData(index).toByteArray().toStdString();
}

void HdfParameterDialog::FormShown() {
    m_value.document()->setModified(false);
    m_name.setModified(false);
    m_ready = true;
}

bool HdfParameterDialog::FormTyped() const {
    return m_value.document()->isModified() || m_name.isModified();
}

void HdfParameterDialog::changeType(QString /*text*/) {
    if (!m_ready) {
        return;
    }
    // Once another form is chosen, the unformed array entry goes; removing it must not run
    // this again.
    m_ready = false;
    int unformed = m_type.findText(QString::fromLatin1(Name(kArray32)), Qt::MatchExactly);
    if (unformed < 0) {
        unformed = m_type.findText(QString::fromLatin1(Name(kArray64)), Qt::MatchExactly);
    }
    if (unformed >= 0) {
        m_type.removeItem(unformed);
    }
    m_ready = true;
    if (m_current == 0) {
        return;
    }
    const std::string name = NameAt(m_current);
    const auto attribute = m_attributes.find(name);
    const auto state = m_states.find(name);
    if (attribute == m_attributes.end() || state == m_states.end()) {
        return;
    }
    const int32_t form = CurrentForm();
    if (CanEnter(form) && form != kString && form != state->second.shownType) {
        m_value.setPlainText(TypedValue::Shown(attribute->second, form));
        m_value.document()->setModified(false);
        state->second.shownType = form;
    }
}

void HdfParameterDialog::clearForm() {
    m_name.clear();
    m_value.clear();
    m_type.setCurrentIndex(0);
    FormShown();
}

void HdfParameterDialog::addEntry() {
    TakeForm();
}

bool HdfParameterDialog::TakeForm() {
    const int32_t form = CurrentForm();
    // An attribute shown is named as the file holds it; the name field shows it only.
    const std::string name = m_current != 0 ? NameAt(m_current) : m_name.text().toStdString();
    if (!CanEnter(form)) {
        m_message.setText(tr("Please select a valid type"));
        return false;
    }
    // An attribute needs a name: HDF5 refuses an empty one, and the list could not show it.
    if (name.empty()) {
        m_message.setText(tr("Please enter a name."));
        return false;
    }
    // A text that is no value of the form is refused, never taken as another value, and so are
    // an empty list and a computation parameter's value its level refuses; the form keeps it. A
    // whole number is of the type of the attribute it replaces.
    const auto existing = m_attributes.find(name);
    const ConfigData* like = existing != m_attributes.end() ? &existing->second : nullptr;
    ConfigData entered;
    QString refusal;
    if (!TypedValue::Take(name, form, m_value.toPlainText(), m_channels, entered, refusal, like)) {
        m_message.setText(refusal);
        return false;
    }
    if (existing != m_attributes.end()) {
        if (m_current == 0) {
            m_message.setText(tr("Parameter already exists. Please enter a new name."));
            return false;
        }
        m_previous.emplace(name, existing->second);  // an earlier value stays
        existing->second = entered;
        auto state = m_states.find(name);
        if (state == m_states.end()) {
            m_states[name] = {form, true, false};
        } else {
            state->second.changed = true;
            state->second.shownType = form;
        }
        m_parameter.setCurrentIndex(0);
        m_message.setText(tr("Parameter successfully updated."));
        return true;
    }
    m_message.setText(tr("Parameter successfully created."));
    m_attributes[name] = entered;
    m_states[name] = {form, true, true};
    AddName(m_parameter, name);
    m_parameter.setCurrentIndex(0);
    m_name.clear();
    m_value.clear();
    m_type.setCurrentIndex(0);
    FormShown();
    return true;
}
