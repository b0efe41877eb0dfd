// The file browser's construction, its recording options and the ways to a folder.
#include "gui/docks/FileBrowserDockWidget.h"

#include "gui/Gui.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

const char* const kUp = "..";
const char* const kDefaultLogName = "Log";
const char* const kLevelNames[FileBrowserDockWidget::kLevelCount] = {
    "Raw Data", "Range Profile", "Range Doppler", "Detection List", "Target Tracker", "Extension"};
const char* const kRecordingFilter = "*.h5";
// How often the rows in view are compared with their files.
constexpr int kFollowIntervalMs = 1000;
// The widest size and date texts the file model shows, and a cell's margins.
const char* const kWidestSize = "8888.88 MiB";
const QDateTime kWidestDate(QDate(2028, 12, 28), QTime(20, 28, 28));
constexpr int kCellMargins = 16;

// Room for the text in a column of the tree, never less than the column's usual width.
int ColumnWidth(const QTreeView& tree, int usual, const QString& widest) {
    return std::max(usual, tree.fontMetrics().horizontalAdvance(widest) + kCellMargins);
}

}  // namespace

FileBrowserDockWidget::FileBrowserDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent),
      m_errorBox(this),
      m_model(this),
      m_visualizationTarget(parent) {
    m_pathRow.setLayout(&m_pathRowLayout);
    m_pathRow.setMaximumHeight(50);
    m_pathRowLayout.addWidget(&m_pathLabel);
    m_pathRowLayout.addWidget(&m_pathEdit);
    m_pathRowLayout.addWidget(&m_upButton);
    m_pathRowLayout.setContentsMargins(0, 0, 0, 0);
    m_upButton.setText(QString::fromLatin1(kUp));
    m_upButton.setMaximumWidth(30);

    m_options.setLayout(&m_optionsLayout);
    m_optionsLayout.setContentsMargins(0, 0, 0, 0);
    auto place = [this](QLabel& label, QCheckBox& box, int row, int column, int span) {
        m_optionsLayout.addWidget(&label, row, column, 1, span);
        m_optionsLayout.addWidget(&box, row, column + span, Qt::AlignRight);
        box.setMaximumWidth(20);
        label.setBuddy(&box);
    };
    place(m_timeLabel, m_timeBox, 0, 0, 3);
    place(m_logLabel, m_logBox, 1, 0, 3);
    for (int i = 0; i < kLevelCount; ++i) {
        m_levelLabels[static_cast<size_t>(i)].setText(QString::fromLatin1(kLevelNames[i]));
        place(m_levelLabels[static_cast<size_t>(i)], m_levelBoxes[static_cast<size_t>(i)],
              2 + i % 3, i < 3 ? 0 : 2, 1);
    }
    m_levelBoxes[0].setChecked(true);
    m_levelBoxes[0].setEnabled(false);
    m_optionsLayout.addWidget(&m_logNameLabel, 5, 0, 1, 3);
    m_optionsLayout.addWidget(&m_logNameEdit, 5, 3, Qt::AlignRight);
    m_logNameEdit.setMaximumWidth(100);
    m_logNameLabel.setBuddy(&m_logNameEdit);

    m_layout.addWidget(&m_options);
    m_layout.addWidget(&m_pathRow);
    m_layout.addWidget(&m_tree);

    m_model.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model.setNameFilters({QString::fromLatin1(kRecordingFilter)});
    m_model.setNameFilterDisables(false);
    m_tree.setModel(&m_model);
    m_tree.setColumnWidth(0, 200);
    // Columns of 75 and 150 px cut a size such as "664.79 KiB" and a date short; the model
    // writes both in the system's locale.
    m_tree.setColumnWidth(1, ColumnWidth(m_tree, 75, QString::fromLatin1(kWidestSize)));
    m_tree.setColumnWidth(
        3, ColumnWidth(m_tree, 150, QLocale::system().toString(kWidestDate, QLocale::ShortFormat)));
    m_tree.hideColumn(2);
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);

    setMinimumSize(200, 300);
    Retranslate();
    connectSignals();
    m_followTimer.start(kFollowIntervalMs);
}

FileBrowserDockWidget::~FileBrowserDockWidget() = default;

void FileBrowserDockWidget::connectSignals() {
    connect(&m_upButton, &QPushButton::released, this, &FileBrowserDockWidget::pathUp);
    connect(&m_pathEdit, &QLineEdit::returnPressed, this, &FileBrowserDockWidget::pathChange);
    connect(&m_tree, &QTreeView::doubleClicked, this, &FileBrowserDockWidget::doubleClick);
    connect(&m_tree, &QTreeView::customContextMenuRequested, this,
            &FileBrowserDockWidget::displayContextMenu);
    // The name is reported once editing ends: each report rewrites the settings file.
    connect(&m_logNameEdit, &QLineEdit::editingFinished, this,
            &FileBrowserDockWidget::logFileChange);
    connect(&m_logBox, &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFile);
    connect(&m_levelBoxes[1], &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFileRP);
    connect(&m_levelBoxes[2], &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFileRD);
    connect(&m_levelBoxes[3], &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFileDL);
    connect(&m_levelBoxes[4], &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFileTT);
    connect(&m_levelBoxes[5], &QCheckBox::clicked, this, &FileBrowserDockWidget::checkLogFileExt);
    connect(&m_timeBox, &QCheckBox::clicked, this, &FileBrowserDockWidget::checkTime);
    connect(&m_followTimer, &QTimer::timeout, this, &FileBrowserDockWidget::followFiles);
}

Gui* FileBrowserDockWidget::Window() const {
    return qobject_cast<Gui*>(parentWidget());
}

void FileBrowserDockWidget::ShowError(const QString& text) {
    m_errorBox.ShowText(text);
}

void FileBrowserDockWidget::Retranslate() {
    setWindowTitle(tr("File Browser"));
    m_pathLabel.setText(tr("Path:"));
    m_timeLabel.setText(tr("Add Timestamp to Filename"));
    m_logLabel.setText(tr("Log DataPort to File"));
    m_logNameLabel.setText(tr("Log-Filename"));
}

void FileBrowserDockWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    BaseDockWidget::changeEvent(event);
}

void FileBrowserDockWidget::SetPath(const std::string& path) {
    ShowFolder(path, true);
}

void FileBrowserDockWidget::ShowServerPath(const std::string& path) {
    ShowFolder(path, false);
}

void FileBrowserDockWidget::ShowFolder(const std::string& path, bool report) {
    const QString folder = QString::fromStdString(path);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        // The model would stay on the folder it shows and hand that back, which would then
        // replace the server's folder: the folder is shown by name, with nothing under it, and
        // the server keeps what it has.
        ShowTopLevel(false);
        m_tree.setRootIndex(QModelIndex());
        m_pathEdit.setText(folder);
        m_folder = path;
        return;
    }
    // The model lists a folder again on leaving and coming back (followFiles) only when it holds
    // the folder by its full path: given as ".", the working folder, its rows would keep the size
    // and date they had when each file appeared.
    EnterDir(m_model.setRootPath(folder.isEmpty() ? folder : QDir(folder).absolutePath()), report);
}

void FileBrowserDockWidget::ShowTopLevel(bool shown) {
    for (int row = 0; row < m_model.rowCount(QModelIndex()); ++row) {
        m_tree.setRowHidden(row, QModelIndex(), !shown);
    }
}

void FileBrowserDockWidget::EnterDir(const QModelIndex& index, bool report) {
    const QString path = m_model.filePath(index);
    ShowTopLevel(true);
    m_pathEdit.setText(path);
    m_tree.setRootIndex(index);
    m_folder = path.toStdString();
    Gui* window = Window();
    if (report && window != nullptr && !window->SetHdfPath(m_folder)) {
        ShowError(tr("%1 cannot be the recording folder.").arg(path));
    }
}

FileBrowserDockWidget::FileChange FileBrowserDockWidget::FilesInViewChanged() const {
    FileChange change = FileChange::kNone;
    const QRect area = m_tree.viewport()->rect();
    for (QModelIndex row = m_tree.indexAt(area.topLeft()); row.isValid();
         row = m_tree.indexBelow(row)) {
        if (!m_tree.visualRect(row).intersects(area)) {
            break;
        }
        if (m_model.isDir(row)) {
            continue;
        }
        const QFileInfo now(m_model.filePath(row));
        if (!now.exists()) {
            continue;
        }
        if (now.lastModified() != m_model.lastModified(row)) {
            return FileChange::kDate;
        }
        if (now.size() != m_model.size(row)) {
            change = FileChange::kSize;
        }
    }
    return change;
}

void FileBrowserDockWidget::followFiles() {
    const QString folder = m_model.rootPath();
    if (!isVisible() || folder.isEmpty()) {
        return;
    }
    switch (FilesInViewChanged()) {
        case FileChange::kNone:
            return;
        case FileChange::kSize:
            // A listing again would not take the size (the model looks again only at a new
            // date): the model reads it from the file for the rows painted again.
            m_tree.viewport()->update();
            return;
        case FileChange::kDate:
            break;
    }
    // The model lists a folder again only when it becomes the root once more: it leaves for the
    // empty path and comes back. The tree keeps its root, its rows and what is expanded.
    m_model.setRootPath(QString());
    m_model.setRootPath(folder);
}

void FileBrowserDockWidget::SetTime(bool on) {
    m_timeBox.setChecked(on);
}

void FileBrowserDockWidget::SetLog(bool on) {
    m_logBox.setChecked(on);
}

void FileBrowserDockWidget::SetLogName(const std::string& name) {
    m_logName = name;
    m_logNameEdit.setText(QString::fromStdString(name));
}

void FileBrowserDockWidget::SetLogLevel(uint32_t level) {
    if (level > static_cast<uint32_t>(kLevelCount)) {
        return;
    }
    for (int i = 1; i < kLevelCount; ++i) {
        m_levelBoxes[static_cast<size_t>(i)].setChecked(static_cast<uint32_t>(i) < level);
    }
}

uint32_t FileBrowserDockWidget::GetLogLevel() const {
    uint32_t level = 1;
    for (int i = 1; i < kLevelCount; ++i) {
        if (m_levelBoxes[static_cast<size_t>(i)].isChecked()) {
            level = static_cast<uint32_t>(i) + 1;
        }
    }
    return level;
}

void FileBrowserDockWidget::CheckLevel(int level, bool on) {
    // Checking a box checks the levels below it, unchecking unchecks those above.
    for (int i = 1; i < kLevelCount; ++i) {
        auto& box = m_levelBoxes[static_cast<size_t>(i)];
        if (on && i + 1 < level) {
            box.setChecked(true);
        } else if (!on && i + 1 > level) {
            box.setChecked(false);
        }
    }
    if (Gui* window = Window()) {
        window->SetDPLogLevel(static_cast<uint>(on ? level : level - 1));
    }
}

void FileBrowserDockWidget::checkTime(bool on) {
    if (Gui* window = Window()) {
        window->SetHdfTime(on);
    }
}

void FileBrowserDockWidget::checkLogFile(bool on) {
    if (Gui* window = Window()) {
        window->SetDPLog(on);
    }
}

void FileBrowserDockWidget::checkLogFileRP(bool on) {
    CheckLevel(2, on);
}

void FileBrowserDockWidget::checkLogFileRD(bool on) {
    CheckLevel(3, on);
}

void FileBrowserDockWidget::checkLogFileDL(bool on) {
    CheckLevel(4, on);
}

void FileBrowserDockWidget::checkLogFileTT(bool on) {
    CheckLevel(5, on);
}

void FileBrowserDockWidget::checkLogFileExt(bool on) {
    CheckLevel(6, on);
}

void FileBrowserDockWidget::logFileChange() {
    if (!m_logNameEdit.isModified()) {
        return;  // editing ended without a change
    }
    m_logNameEdit.setModified(false);
    if (m_logNameEdit.text().isEmpty()) {
        m_logNameEdit.setText(QString::fromLatin1(kDefaultLogName));
    }
    const std::string name = m_logNameEdit.text().toStdString();
    Gui* window = Window();
    if (window == nullptr) {
        return;
    }
    if (!window->SetDPLogName(name)) {
        ShowError(
            tr("The log file name must be a plain file name, without \"/\", \"\\\" or "
               "control characters."));
        m_logNameEdit.setText(QString::fromStdString(m_logName));
        return;
    }
    m_logName = name;
}

void FileBrowserDockWidget::pathChange() {
    const QString typed = m_pathEdit.text();
    if (!QFileInfo(typed).isDir()) {
        ShowError(tr("The folder %1 does not exist.").arg(typed));
        m_pathEdit.setText(QString::fromStdString(m_folder));
        return;
    }
    SetPath(typed.toStdString());
}

void FileBrowserDockWidget::doubleClick(QModelIndex index) {
    if (m_model.isDir(index)) {
        EnterDir(index);
    }
}

std::string FileBrowserDockWidget::ParentFolder(const std::string& folder) {
    const size_t separator = folder.find_last_of("/\\");
    if (separator == std::string::npos || folder == "/") {
        return folder;
    }
    // A folder right below the top goes to the top, never to the empty path.
    return separator == 0 ? std::string("/") : folder.substr(0, separator);
}

void FileBrowserDockWidget::pathUp() {
    SetPath(ParentFolder(m_folder));
}
