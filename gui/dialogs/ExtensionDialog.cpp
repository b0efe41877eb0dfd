#include "gui/dialogs/ExtensionDialog.h"

#include "gui/Gui.h"

#include <QDir>
#include <QFileDialog>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Linux libraries end in ".so"; ".dll" names of settings made elsewhere still pass.
const char* const kFilter = "(*.so *.dll)";
const char* const kEndings[] = {"so", "dll"};

QString FolderOf(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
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
    m_selectionEdit.setText(QString::asprintf("%d", selection));
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += (i > 0 ? ";" : "") + FormatParameter(parameters[i]);
    }
    m_parameterEdit.setText(QString::fromStdString(joined));
}

void ExtensionDialog::browse() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Find library"), m_lastFolder,
                                                      QString::fromLatin1(kFilter));
    m_pathEdit.setText(path);
    m_lastFolder = FolderOf(path);
}

std::vector<double> ExtensionDialog::ParseParameters(const std::string& text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ') {
            compact += c;
        }
    }
    std::vector<double> values;
    size_t begin = 0;
    while (begin <= compact.size()) {
        size_t end = compact.find(';', begin);
        if (end == std::string::npos) {
            end = compact.size();
        }
        const std::string piece = compact.substr(begin, end - begin);
        if (!piece.empty()) {
            char* rest = nullptr;
            errno = 0;
            const double value = std::strtod(piece.c_str(), &rest);
            if (rest != piece.c_str() && errno != ERANGE) {
                values.push_back(value);
            }
        }
        begin = end + 1;
    }
    return values;
}

bool ExtensionDialog::HasLibraryEnding(const std::string& path) {
    const size_t dot = path.rfind('.');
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
    if (path.empty()) {
        close();
        return;
    }
    const int selection = m_selectionEdit.text().toInt(nullptr, 10);
    const std::vector<double> values =
        ParseParameters(m_parameterEdit.text().toUtf8().toStdString());
    if (!HasLibraryEnding(path)) {
        ShowMessage(kLibraryRequired);
        return;
    }
    // The server keeps 100 values: more are refused rather than cut without a word.
    if (values.size() > kMaxParameters) {
        ShowMessage(kTooManyParameters);
        return;
    }
    if (m_gui == nullptr || !m_gui->SetExtension(path)) {
        ShowMessage(kFileMissing);
        return;
    }
    m_gui->SetExtensionParam(selection, static_cast<int>(values.size()), values.data());
    close();
}
