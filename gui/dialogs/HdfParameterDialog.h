#pragma once
// The modal dialog "Manage File Attributes": shows the root attributes of one recording, lets
// the user change them in a chosen form and add new ones. All editing works on the dialog's own
// copies; OK hands the created and updated attributes to the main window, which writes them off
// its thread while the dialog waits, after taking what the form holds typed, as its Save does,
// into the very file the dialog's values were read from (`read`), unchanged since. A value typed
// in a form it is no value of is refused, naming the attribute and what the form takes, and so is
// an empty list (TypedValue::Take); so is a computation parameter's value that its level refuses,
// in a recording of `channels` channels (its NrChn). Whole numbers of an integer type of their
// own (an h5py int16, uint64, ...) are shown, entered and written as that type. Numbers are shown
// and read in the number format of the window's language. An edit written but not confirmed as
// saved is said so, and not offered to be written again.
// GUI thread only.
#include "gui/dialogs/BaseDialog.h"
#include "platform/FileIdentity.h"
#include "public/ConfigData.h"
#include "public/Reason.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the dialog knows of one attribute: the form it is shown in (an AttributeText code),
// whether it is to be written, and whether the file does not hold it yet.
struct AttributeState {
    int32_t shownType = 0;
    bool changed = false;
    bool isNew = false;
};
using AttributeStates = std::map<std::string, AttributeState>;

class HdfParameterDialog : public BaseDialog {
    Q_OBJECT
public:
    HdfParameterDialog(const std::string& path, const ParameterMap& attributes, QWidget* parent,
                       const FileIdentity& read = {}, int32_t channels = 0);
    ~HdfParameterDialog() override;

    void connectSignals() override;

    // For tests and screenshots.
    QComboBox& ParameterSelector() { return m_parameter; }
    QLineEdit& NameField() { return m_name; }
    QComboBox& TypeSelector() { return m_type; }
    QPlainTextEdit& ValueBox() { return m_value; }
    QLabel& Message() { return m_message; }
    QDialogButtonBox& FormButtons() { return m_formButtons; }
    QDialogButtonBox& DialogButtons() { return m_dialogButtons; }
    const ParameterMap& Attributes() const { return m_attributes; }
    const AttributeStates& States() const { return m_states; }
    const ParameterMap& PreviousValues() const { return m_previous; }

public slots:
    void saveAll();
    void changeIdx(int index);
    void changeType(QString text);
    void clearForm();
    void addEntry();

private:
    // The name, as the file holds it, of the selector's entry at index (empty for the first,
    // "Add New Parameter").
    std::string NameAt(int index) const;
    // The forms into the type selector, each entry carrying its form; `value`: the attribute
    // whose own type names a whole numbers' form.
    void FillTypes(const std::vector<int32_t>& forms, const ConfigData* value = nullptr);
    // The form of the type selector's entry; -1 for none.
    int32_t CurrentForm() const;
    // The form's Save: the attribute typed, created or updated in the dialog's copies; false,
    // with the message saying why, when the form holds no attribute that can be taken.
    bool TakeForm();
    // The dialog filled the form itself: nothing in it counts as typed.
    void FormShown();
    // Whether the user typed into the form since it was last filled.
    bool FormTyped() const;
    // While OK's edit runs the form and the buttons take no input, and the message says so.
    void ShowWriting(bool writing);
    // After a refused OK: an empty form shows the first change still to be written, as typed.
    void ShowFirstChange();
    // The names of the changes still to be written, the first few of them.
    QString ChangedNames() const;
    // The edit is in the recording but not confirmed as saved: said, with only Close left.
    void ShowUnconfirmed(const Reason& why);

    std::string m_path;
    FileIdentity m_read;
    int32_t m_channels = 0;
    ParameterMap m_attributes;
    ParameterMap m_previous;  // the value before the first update, per updated attribute
    AttributeStates m_states;
    int32_t m_current = 0;  // the parameter selector's item; 0 is "Add New Parameter"
    QWidget m_form;
    QGridLayout m_grid;
    QLabel m_parameterLabel;
    QComboBox m_parameter;
    QLabel m_nameLabel;
    QLineEdit m_name;
    QLabel m_typeLabel;
    QComboBox m_type;
    QLabel m_valueLabel;
    QPlainTextEdit m_value;
    QDialogButtonBox m_formButtons;
    QLabel m_message;
    QFrame m_separator;
    QDialogButtonBox m_dialogButtons;
    bool m_ready = false;  // false while the dialog refills the form itself
};
