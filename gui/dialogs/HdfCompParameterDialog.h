#pragma once
// The modal dialog "Manage Computation Parameters": one line per computation parameter of one
// level as stored in a recording (or what a replay takes in its place); Save hands the values
// the user changed to the main window, which writes them into the recording as one edit. Values
// are shown so that they read back exactly: a line left as it was is never written. A parameter
// the recording holds in a form the level does not take is named below the lines with what it
// holds and what replays take instead, and is replaced only where the user changes its line.
// Numbers are shown and read in the number format of the window's language. A line whose text is
// no value of its kind (a fraction in an integer's line, ...), or a value its level refuses (by
// the rule the levels refuse by, which its tool tip states), is refused, naming it and what it
// takes, and nothing is written; the rules on an array's elements are those of a recording of
// `channels` channels (its NrChn). A Save runs off the window's thread, into the very file the
// dialog's values were read from (`read`); the dialog waits with what was typed, and one that is
// refused keeps the dialog open with it, and says why. One written but not confirmed as saved is
// said so, and not offered to be saved again. GUI thread only.
#include "gui/dialogs/BaseDialog.h"
#include "platform/FileIdentity.h"
#include "public/ConfigData.h"
#include "public/ParameterNote.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class HdfCompParameterDialog : public BaseDialog {
    Q_OBJECT
public:
    HdfCompParameterDialog(const std::string& path, const ParameterMap& parameters, QWidget* parent,
                           const std::vector<ParameterNote>& notes = {},
                           const FileIdentity& read = {}, int32_t channels = 0);
    ~HdfCompParameterDialog() override;

    void connectSignals() override;

    // The text a parameter's line shows.
    static QString ValueText(const ConfigData& value);
    // A note in the window's language (the Server Log's line of it, in its words).
    static QString NoteText(const ParameterNote& note);
    // For tests and screenshots: the line of a parameter, null when there is none.
    QLineEdit* Line(const std::string& name) const;
    QDialogButtonBox& Buttons() { return m_buttons; }
    QLabel& Notes() { return m_notesText; }
    QLabel& Message() { return m_message; }
    const ParameterMap& Parameters() const { return m_parameters; }

public slots:
    void save();

private:
    // The values of the lines the user changed, by name; false when a line holds a text that
    // is no value of its kind, each such line's refusal in `refused`.
    bool Changed(ParameterMap& changed, QStringList& refused) const;
    // The note of a parameter, null for none.
    const ParameterNote* NoteOf(const std::string& name) const;
    // While a Save runs the lines and buttons take no input, and the message says so.
    void ShowSaving(bool saving);

    std::string m_path;
    FileIdentity m_read;
    int32_t m_channels = 0;
    ParameterMap m_parameters;  // as shown
    // Each line's text as the dialog showed it, in the number format of the window's language
    // then: a line that still holds it is no change, whatever the language is by now.
    std::map<std::string, QString> m_shownTexts;
    std::vector<ParameterNote> m_notes;
    // The lines scroll where they take more height than the dialog has, so that the notes and
    // a refusal below them are always read whole. The form, its grid and each label and line
    // are owned through m_scroll.
    QScrollArea m_scroll;
    QGridLayout* m_grid = nullptr;
    // Each parameter's line by its name as the file holds it (the label shows it as FileText
    // does).
    std::map<std::string, QLineEdit*> m_lines;
    QLabel m_notesText;  // the notes, whole, in as many lines as they need
    QLabel m_message;    // why a Save was refused
    QDialogButtonBox m_buttons;
};
