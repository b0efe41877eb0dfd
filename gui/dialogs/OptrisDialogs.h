#pragma once
// The two Optris camera dialogs: "Add Optris Camera" registers a camera by serial number and
// calibration file with its colouring settings; "Change Settings of <camera>" changes the
// colouring settings of a known camera. Both hand their values to the main window on Save and
// run modally. The palette and scaling boxes show the names in the current language but hand on
// the names the core knows. GUI thread only.
#include "gui/dialogs/BaseDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

class Gui;

// The colouring rows both dialogs share: palette, scaling, emissivity, transmissivity, raw data.
struct OptrisColourRows {
    // The values as the rows hold them; false (with a reason) when a factor is not finite.
    struct Values {
        std::string palette;
        std::string scaling;
        float emissivity = 1.0f;
        float transmissivity = 1.0f;
        bool raw = false;
    };

    OptrisColourRows();
    void AddTo(QFormLayout& form);
    void Retranslate();
    // Shows the named palette and scaling (the first item when a name is unknown).
    void Select(const std::string& palette, const std::string& scaling);
    bool Read(Values& values, QString& refusal) const;

    // A factor field's value, read as the window's language writes numbers: 1.0 for an empty
    // field; false for a text that is no number or one not finite as a float.
    static bool ReadFactor(const QString& text, float& value);

    QLabel paletteLabel;
    QComboBox palette;
    QLabel scalingLabel;
    QComboBox scaling;
    QLabel emissivityLabel;
    QLineEdit emissivity;
    QLabel transmissivityLabel;
    QLineEdit transmissivity;
    QLabel rawLabel;
    QCheckBox raw;
};

class OptrisAddDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit OptrisAddDialog(QWidget* parent);
    ~OptrisAddDialog() override;

    void connectSignals() override;

    // For tests and screenshots.
    QLineEdit& SerialEdit() { return m_serial; }
    QLineEdit& ConfigEdit() { return m_configFile; }
    OptrisColourRows& Colours() { return m_colours; }
    QDialogButtonBox& Buttons() { return m_buttons; }
    const QString& StartFolder() const { return m_startFolder; }

public slots:
    void save();
    void browse();

private:
    QDialogButtonBox m_buttons;
    QWidget m_form;
    QFormLayout m_formLayout;
    QLabel m_serialLabel;
    QLineEdit m_serial;
    QLabel m_configLabel;
    QHBoxLayout m_configRow;
    QLineEdit m_configFile;
    QPushButton m_browse;
    QString m_startFolder;
    OptrisColourRows m_colours;
    QMessageBox m_message;
    Gui* m_gui;
};

class OptrisChangeDialog : public BaseDialog {
    Q_OBJECT
public:
    OptrisChangeDialog(const std::string& name, uint32_t serial, float emissivity,
                       float transmissivity, const std::string& palette, const std::string& scaling,
                       bool raw, QWidget* parent);
    ~OptrisChangeDialog() override;

    void connectSignals() override;

    // For tests and screenshots.
    OptrisColourRows& Colours() { return m_colours; }
    QDialogButtonBox& Buttons() { return m_buttons; }

public slots:
    void save();

private:
    QDialogButtonBox m_buttons;
    QWidget m_form;
    QFormLayout m_formLayout;
    OptrisColourRows m_colours;
    uint32_t m_serial;
    QMessageBox m_message;
    Gui* m_gui;
};
