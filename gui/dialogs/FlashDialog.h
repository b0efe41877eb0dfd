#pragma once
// The "Flash Device" dialog: asks for a data logger's two firmware files ("hw.flash" and
// "sw.flash") and starts the firmware job through the main window. The devices panel marks the
// device row busy before it runs the dialog; the dialog frees the row again on every way out
// that starts no job (Cancel, Escape, the close button, a job the window could not start), and
// a started job frees it when it ends. GUI thread only.
#include "gui/dialogs/BaseDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

class Gui;

namespace KorvantePublic {
class DeviceHandlerBase;
}

class FlashDialog : public BaseDialog {
    Q_OBJECT
public:
    // Source texts, shown translated.
    static constexpr const char* kTitle = QT_TR_NOOP("Flash Device");
    static constexpr const char* kNoValidFiles = QT_TR_NOOP("No valid files selected.");
    static constexpr const char* kFlashFailed = QT_TR_NOOP("Flashing device failed.");

    explicit FlashDialog(QWidget* parent);
    ~FlashDialog() override;

    void connectSignals() override;
    void SetIndex(const QModelIndex& row);
    void SetDevice(const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& device);
    void SetTitle(const std::string& title);

    // For tests and screenshots.
    QLineEdit& HardwareEdit() { return m_hwEdit; }
    QLineEdit& SoftwareEdit() { return m_swEdit; }
    QPushButton& FlashButton() { return *m_flashButton; }
    QDialogButtonBox& Buttons() { return m_buttons; }

public slots:
    void flash();
    void browseHw();
    void browseSw();
    void cancel();
    void reject() override;

private:
    // Frees the device row once, unless a started job owns it.
    void ReleaseRow();
    void ShowMessage(const char* text);
    QString Browse(const QString& caption);

    QDialogButtonBox m_buttons;
    QWidget m_form;
    QFormLayout m_formLayout;
    QLabel m_hwLabel;
    QHBoxLayout m_hwRow;
    QLineEdit m_hwEdit;
    QPushButton m_hwBrowse;
    QLabel m_swLabel;
    QHBoxLayout m_swRow;
    QLineEdit m_swEdit;
    QPushButton m_swBrowse;
    QMessageBox m_message;
    QPushButton* m_flashButton = nullptr;  // owned by the button box
    QString m_lastFolder;
    QPersistentModelIndex m_row;  // held while the dialog and its questions run
    std::weak_ptr<KorvantePublic::DeviceHandlerBase> m_device;
    bool m_busy = false;         // a start is being handled or was made
    bool m_rowReleased = false;  // the row was freed or handed to a job
    Gui* m_gui;
};
