/*
 * Edits the extension settings: a library path, a whole selection number and a ";"-separated list
 * of parameters. SetValues fills the fields from stored values, writing numbers in the window's
 * language. save reads them back by the same rule and refuses anything that is not a library or
 * not a number with a message box. Only then does it hand the path to the main window, and after
 * that the parameters. browse remembers the chosen file's folder as the start of the next search.
 */
#include "gui/dialogs/ExtensionDialog.h"

#include "gui/AttributeText.h"
#include "gui/Gui.h"
#include "gui/WindowNumbers.h"
#include "gui/dialogs/TypedValue.h"

#include <QDir>
#include <QFileDialog>
#include <cstdio>

namespace {

// Linux libraries end in ".so"; ".dll" names of settings made elsewhere still pass.
const char* const kFilter = "(*.so *.dll)";
const char* const kEndings[] = {"so", "dll"};

// Returns the part up to and including the last "/": "/opt/ext/a.so" gives "/opt/ext/". A path
// with no "/" gives an empty text.
QString FolderOf(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A field's name as a refusal quotes it: its label without the colon.
QString FieldName(const QLabel& label) {
    QString text = label.text().trimmed();
    if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text;
}

}  // namespace

ExtensionDialog::ExtensionDialog(QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel),
      m_pathLabel(tr("Extension: ")),
      m_browse(tr("Browse")),
      m_lastFolder(QDir::currentPath()),
      m_selectionLabel(tr("Selection: ")),
      m_parameterLabel(tr("Parameters (a;b;...): ")),
      m_message(this),
      m_gui(qobject_cast<Gui*>(parent)) {
    m_form.setLayout(&m_formLayout);
    m_pathRow.addWidget(&m_pathEdit);
    m_pathRow.addWidget(&m_browse);
    m_formLayout.addRow(&m_pathLabel, &m_pathRow);
    m_formLayout.addRow(&m_selectionLabel, &m_selectionEdit);
    m_formLayout.addRow(&m_parameterLabel, &m_parameterEdit);
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_buttons);
    m_message.setTextFormat(Qt::PlainText);
    m_message.setWindowTitle(tr(kTitle));
    setWindowTitle(tr(kTitle));
    setMaximumSize(800, 400);
    connectSignals();
}

ExtensionDialog::~ExtensionDialog() = default;

void ExtensionDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &ExtensionDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &ExtensionDialog::close);
    connect(&m_browse, &QPushButton::released, this, &ExtensionDialog::browse);
}

// Prints six decimals, then cuts the zeros after the point: 2.5 gives "2.500000" and then "2.5";
// 0.125 gives "0.125000" and then "0.125".
std::string ExtensionDialog::FormatParameter(double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    std::string formatted = text;
    if (formatted.find('.') != std::string::npos) {
        formatted.erase(formatted.find_last_not_of('0') + 1);
    }
    return formatted;
}

void ExtensionDialog::SetValues(const std::string& path, int selection, int count,
                                const double* parameters) {
    m_pathEdit.setText(QString::fromUtf8(path.c_str()));
    m_lastFolder = FolderOf(m_pathEdit.text());
    m_selectionEdit.setText(WindowNumbers::Number(static_cast<int64_t>(selection)));
    std::string joined;
    // The parameters are joined in C text first, so ShownList converts every element to the
    // window's number format in one call.
    for (int i = 0; i < count; ++i) {
        joined += (i > 0 ? ";" : "") + FormatParameter(parameters[i]);
    }
    m_parameterEdit.setText(WindowNumbers::ShownList(joined));
}

void ExtensionDialog::browse() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Find library"), m_lastFolder,
                                                      QString::fromLatin1(kFilter));
    m_pathEdit.setText(path);
    m_lastFolder = FolderOf(path);
}

bool ExtensionDialog::ReadParameters(const QString& typed, std::vector<double>& values,
                                     QString& refusal) {
    ConfigData read;
    if (!TypedValue::Read(tr("Parameters"), AttributeText::kDoubleArray, typed, read, refusal)) {
        return false;
    }
    // The server keeps 100 values: more are refused rather than cut without a word.
    if (read.count > kMaxParameters) {
        // A count of exactly 100 still passes; from 101 on the text is refused and `values` is
        // left untouched.
        refusal = tr(kTooManyParameters);
        return false;
    }
    values = read.GetDoubles();
    return true;
}

bool ExtensionDialog::HasLibraryEnding(const std::string& path) {
    const size_t dot = path.rfind('.');
    // Takes the text after the last dot, or the whole path if it has none. "lib.SO" fails, because
    // the comparison is exact.
    const std::string ending = dot == std::string::npos ? path : path.substr(dot + 1);
    for (const char* known : kEndings) {
        if (ending == known) {
            return true;
        }
    }
    return false;
}

void ExtensionDialog::ShowMessage(const char* text) {
    m_message.setText(tr(text));
    m_message.exec();
}

void ExtensionDialog::save() {
    const std::string path = m_pathEdit.text().toUtf8().toStdString();
    // An empty path closes the dialog without handing anything to the main window.
    if (path.empty()) {
        close();
        return;
    }
    if (!HasLibraryEnding(path)) {
        ShowMessage(kLibraryRequired);
        return;
    }
    // Numbers as the window's language writes them; a text that is none is refused, saying
    // what the field takes.
    ConfigData selection;
    std::vector<double> values;
    QString refusal;
    // The selection is read before the parameters, and the || stops at the first failure, so only
    // one refusal is shown at a time.
    if (!TypedValue::Read(FieldName(m_selectionLabel), AttributeText::kInt, m_selectionEdit.text(),
                          selection, refusal) ||
        !ReadParameters(m_parameterEdit.text(), values, refusal)) {
        m_message.setText(refusal);
        m_message.exec();
        return;
    }
    // The parameters are passed only once the main window has taken the library. A missing main
    // window is reported the same way as a missing file.
    if (m_gui == nullptr || !m_gui->SetExtension(path)) {
        ShowMessage(kFileMissing);
        return;
    }
    m_gui->SetExtensionParam(selection.intValue, static_cast<int>(values.size()), values.data());
    close();
}
