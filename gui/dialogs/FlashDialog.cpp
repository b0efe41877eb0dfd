/*
 * Lets the user choose a hardware and a software flash file for one device and start flashing it
 * through the main window. The owner sets the model row, the device and the title before showing
 * the dialog. flash checks both files and passes them, with the row, the device and the title, to
 * FlashDevice. The row is given back to the main window exactly once: by the job when it has
 * started, otherwise by ReleaseRow on failure, Cancel, Escape or the close button.
 */
#include "gui/dialogs/FlashDialog.h"

#include "gui/Gui.h"
#include "public/DeviceHandlerBase.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const char* const kHwLabel = "hw.flash";
const char* const kSwLabel = "sw.flash";
const char* const kFilter = "(*.flash)";
constexpr int kPathCharacters = 44;

// The folder part of a chosen path, up to and including its last "/"; empty when it has none.
QString FolderOf(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool IsExistingFile(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

}  // namespace

FlashDialog::FlashDialog(QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Cancel),
      m_hwLabel(QString::fromLatin1(kHwLabel)),
      m_hwBrowse(tr("Browse")),
      m_swLabel(QString::fromLatin1(kSwLabel)),
      m_swBrowse(tr("Browse")),
      m_message(this),
      m_lastFolder(QDir::currentPath()),
      m_gui(qobject_cast<Gui*>(parent)) {
    // The flash button takes the accept role, so a press reaches flash through the button box's
    // accepted signal.
    m_flashButton = m_buttons.addButton(tr(kTitle), QDialogButtonBox::AcceptRole);
    m_form.setLayout(&m_formLayout);
    m_hwRow.addWidget(&m_hwEdit);
    m_hwRow.addWidget(&m_hwBrowse);
    m_formLayout.addRow(&m_hwLabel, &m_hwRow);
    m_swRow.addWidget(&m_swEdit);
    m_swRow.addWidget(&m_swBrowse);
    m_formLayout.addRow(&m_swLabel, &m_swRow);
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_buttons);
    // Room for a path such as "/home/user/firmware/2.1.3/hw.flash".
    for (QLineEdit* edit : {&m_hwEdit, &m_swEdit}) {
        // An average character width of 7 pixels gives a minimum of 308 pixels for each edit.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kPathCharacters);
    }
    // Messages name the device and files as they are, never as markup.
    m_message.setTextFormat(Qt::PlainText);
    m_message.setWindowTitle(tr(kTitle));
    setMaximumSize(500, 400);
    connectSignals();
}

FlashDialog::~FlashDialog() = default;

void FlashDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &FlashDialog::flash);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &FlashDialog::cancel);
    connect(&m_hwBrowse, &QPushButton::released, this, &FlashDialog::browseHw);
    connect(&m_swBrowse, &QPushButton::released, this, &FlashDialog::browseSw);
}

void FlashDialog::SetIndex(const QModelIndex& row) {
    m_row = row;
}

void FlashDialog::SetDevice(const std::weak_ptr<KorvantePublic::DeviceHandlerBase>& device) {
    m_device = device;
}

void FlashDialog::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromUtf8(title.c_str()));
}

// Both browse buttons share this method, so the folder of a hardware file is where the software
// search starts.
QString FlashDialog::Browse(const QString& caption) {
    const QString path =
        QFileDialog::getOpenFileName(this, caption, m_lastFolder, QString::fromLatin1(kFilter));
    m_lastFolder = FolderOf(path);
    return path;
}

void FlashDialog::browseHw() {
    m_hwEdit.setText(Browse(tr("Find hw.flash-File")));
}

void FlashDialog::browseSw() {
    m_swEdit.setText(Browse(tr("Find sw.flash-File")));
}

void FlashDialog::ShowMessage(const char* text) {
    m_message.setText(tr(text));
    m_message.exec();
}

void FlashDialog::flash() {
    // The message boxes below run their own event loop: a second press waits for this one.
    if (m_busy) {
        return;
    }
    m_busy = true;
    const std::string software = m_swEdit.text().toUtf8().toStdString();
    const std::string hardware = m_hwEdit.text().toUtf8().toStdString();
    // Both texts must name existing regular files. An empty text fails without any file lookup.
    if (!IsExistingFile(software) || !IsExistingFile(hardware)) {
        ShowMessage(kNoValidFiles);
        m_busy = false;
        return;
    }
    const bool started = m_gui != nullptr &&
                         m_gui->FlashDevice(m_device, m_row, windowTitle().toUtf8().toStdString(),
                                            software, hardware);
    if (started) {
        m_rowReleased = true;  // the job frees the row when it ends
    } else {
        ReleaseRow();
        ShowMessage(kFlashFailed);
    }
    // On success the flag is already set, so the reject that close brings does not release the row
    // the job still holds.
    close();
}

void FlashDialog::ReleaseRow() {
    // cancel reaches this method, and then close() leads Qt's close handling to reject(), which
    // calls it again. The flag keeps EnableFlashMenu to a single call.
    if (m_rowReleased) {
        return;
    }
    m_rowReleased = true;
    if (m_gui != nullptr) {
        m_gui->EnableFlashMenu(m_row);
    }
}

void FlashDialog::cancel() {
    ReleaseRow();
    close();
}

void FlashDialog::reject() {
    // Escape and the title bar's close button end here too.
    ReleaseRow();
    BaseDialog::reject();
}
