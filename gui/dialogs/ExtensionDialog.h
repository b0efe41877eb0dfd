#pragma once
// The "Configure Extension" dialog: the extension library the extension process loads, a
// selection number and up to 100 numeric parameters, handed to the server through the main
// window on Save. GUI thread only.
#include "gui/dialogs/BaseDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class Gui;

class ExtensionDialog : public BaseDialog {
    Q_OBJECT
public:
    // Source texts, shown translated.
    static constexpr const char* kTitle = QT_TR_NOOP("Configure Extension");
    static constexpr const char* kLibraryRequired = QT_TR_NOOP("Library (.so or .dll) required.");
    static constexpr const char* kFileMissing = QT_TR_NOOP("File does not exist.");
    static constexpr const char* kTooManyParameters =
        QT_TR_NOOP("At most 100 parameters are allowed.");
    // The server keeps at most this many parameters.
    static constexpr size_t kMaxParameters = 100;

    explicit ExtensionDialog(QWidget* parent);
    ~ExtensionDialog() override;

    void connectSignals() override;
    void SetValues(const std::string& path, int selection, int count, const double* parameters);

    // The values of a parameter text typed: the pieces between ";" (empty ones left out), each a
    // finite number as the window's language writes it. False at a piece that is none, or a
    // text of more values than the server keeps, `refusal` saying why.
    static bool ReadParameters(const QString& typed, std::vector<double>& values, QString& refusal);
    // A value as the parameter edit shows it: "%f", trailing zeros after the point cut, in the
    // C number format (the edit shows it in the window's language).
    static std::string FormatParameter(double value);
    // Whether the path names a library by its ending ("so" or "dll", case-sensitive).
    static bool HasLibraryEnding(const std::string& path);

    // For tests.
    QLineEdit& PathEdit() { return m_pathEdit; }
    QLineEdit& SelectionEdit() { return m_selectionEdit; }
    QLineEdit& ParameterEdit() { return m_parameterEdit; }
    QDialogButtonBox& Buttons() { return m_buttons; }
    const QString& LastFolder() const { return m_lastFolder; }

public slots:
    void save();
    void browse();

private:
    void ShowMessage(const char* text);

    QDialogButtonBox m_buttons;
    QWidget m_form;
    QFormLayout m_formLayout;
    QLabel m_pathLabel;
    QHBoxLayout m_pathRow;
    QLineEdit m_pathEdit;
    QPushButton m_browse;
    QString m_lastFolder;
    QLabel m_selectionLabel;
    QLineEdit m_selectionEdit;
    QLabel m_parameterLabel;
    QLineEdit m_parameterEdit;
    QMessageBox m_message;
    Gui* m_gui;
};
