#pragma once
// The modal dialog "Manage Computation Parameters": one line per computation parameter of one
// level as stored in a recording (or its default); Save hands every shown parameter to the main
// window, which writes them into the recording. Values are shown so that they read back
// exactly: a Save without a change writes the same bits. GUI thread only.
#include "gui/dialogs/BaseDialog.h"
#include "public/ConfigData.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>
#include <string>

class HdfCompParameterDialog : public BaseDialog {
    Q_OBJECT
public:
    HdfCompParameterDialog(const std::string& path, const ParameterMap& parameters,
                           QWidget* parent);
    ~HdfCompParameterDialog() override;

    void connectSignals() override;

    // The text a parameter's line shows.
    static QString ValueText(const ConfigData& value);
    // For tests and screenshots: the line of a parameter, null when there is none.
    QLineEdit* Line(const std::string& name) const;
    QDialogButtonBox& Buttons() { return m_buttons; }
    const ParameterMap& Parameters() const { return m_parameters; }

public slots:
    void save();

private:
    std::string m_path;
    ParameterMap m_parameters;
    QWidget m_form;
    QGridLayout m_grid;  // per parameter a label and a line, owned through m_form
    QDialogButtonBox m_buttons;
};
