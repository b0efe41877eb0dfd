/*
 * Builds the camera panel from member widgets and two QStandardItemModel tables, one for available
 * and one for selected cameras. Each row carries a check box and the camera id in column 0. The
 * main window fills the tables through AddAvailableCamera, AddSelectedCamera, RemoveCameraRow and
 * ClearCameras, and sets the four switches through the Set methods. User clicks, buttons and the
 * Optris context menu call into the main window through m_gui, and do nothing while it is null.
 * Adding normalises the rate and name edits, checks them with RefusalOf, and moves each camera the
 * main window accepts out of the available table.
 */
#include "gui/docks/VideoDockWidget.h"

#include "gui/Gui.h"
#include "gui/WindowNumbers.h"
#include "gui/dialogs/OptrisDialogs.h"
#include "public/CameraHandler.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <climits>

namespace {

// Compared with a row's type column; only rows of this type open the context menu.
const char* const kOptrisType = "Optris";
// The dataset name proposed for a camera: it goes into recordings, so it reads the same in every
// language.
const char* const kDefaultName = "Camera";
// Prefix and suffix of the recording's own datasets ("Chn1", "ChnTime_ms"), taken off names.
const char* const kChannelPrefix = "Chn";
// checkName strips at most one of these: the prefix if it is there, otherwise the suffix.
const char* const kTimeSuffix = "Time_ms";

// Selected table: dataset name, rate, type, name, description, format.
constexpr int kSelectedTypeColumn = 2;
// The columns the Optris menu reads for the type check and for the name it shows.
constexpr int kSelectedNameColumn = 3;
// Widths for the first five selected columns only; the sixth, Format, keeps the view's default
// width.
const int kSelectedWidths[] = {100, 50, 80, 180, 100};
// Available table: type, name, description.
constexpr int kAvailableTypeColumn = 0;
constexpr int kAvailableNameColumn = 1;
// One width per available column, in the order of the header labels.
const int kAvailableWidths[] = {80, 180, 100};

const Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

// A read-only cell: with only ItemIsEnabled, the text can be neither edited nor selected.
QStandardItem* CameraItem(const std::string& text, bool centred = false) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled);
    if (centred) {
        item->setTextAlignment(kCentred);
    }
    return item;
}

// The first item of a row: check box and the camera's id.
QStandardItem* FirstItem(const std::string& text, uint32_t id, bool centred) {
    QStandardItem* item = CameraItem(text, centred);
    // Replaces CameraItem's flags so the user can tick the row for adding or removing; every row
    // starts unticked.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // IdOf reads the id back from this role; every lookup of a row by camera goes through it,
    // never through the text.
    item->setData(id, VideoDockWidget::kIdRole);
    return item;
}

// Assumes the row exists and has an item in column 0, as every row built with FirstItem does.
uint32_t IdOf(const QStandardItemModel& model, int row) {
    return model.item(row, 0)->data(VideoDockWidget::kIdRole).toUInt();
}

bool IsChecked(const QStandardItemModel& model, int row) {
    return model.item(row, 0)->checkState() == Qt::Checked;
}

// Removes the first row of the camera with this id; false when there is none.
bool RemoveRowOf(QStandardItemModel& model, uint32_t id) {
    // A linear scan; with duplicate ids only the first matching row is removed, and a later call
    // removes the next one.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (IdOf(model, row) == id) {
            model.removeRow(row);
            return true;
        }
    }
    return false;
}

// Checks each UTF-16 unit against the C0 range and DEL only.
bool HasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

// widths must hold at least count entries. No selection is allowed, so ticking the check boxes is
// the only way to mark rows.
void ApplyViewSettings(QTableView& view, const int* widths, int count) {
    for (int column = 0; column < count; ++column) {
        view.setColumnWidth(column, widths[column]);
    }
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setShowGrid(false);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setHighlightSections(false);
    view.horizontalHeader()->setFrameStyle(QFrame::NoFrame);
    // The resulting customContextMenuRequested signals feed the two Optris menu slots.
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    // At least the header and one row: a scroll area's own least height would make the panel
    // too tall for the right side of a 1280 x 800 screen.
    view.setMinimumHeight(view.horizontalHeader()->sizeHint().height() +
                          view.verticalHeader()->defaultSectionSize() + 2 * view.frameWidth());
}

}  // namespace

// m_gui is null whenever the parent is not a Gui; every slot that calls the main window checks it
// first.
VideoDockWidget::VideoDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent),
      m_gui(qobject_cast<Gui*>(parent)),
      m_splitter(Qt::Vertical),
      m_selectedModel(0, 5),
      m_availableModel(0, 3),
      m_rateEdit(QStringLiteral("1")),
      m_nameEdit(QString::fromLatin1(kDefaultName)),
      m_widthEdit(QStringLiteral("1920")),
      m_heightEdit(QStringLiteral("1080")),
      m_refusal(this) {
    // Four rows of label and check box; each label is the buddy of its box, so the label's
    // mnemonic moves focus to the box.
    m_switchBox.setLayout(&m_switchLayout);
    m_switchLayout.setContentsMargins(0, 0, 0, 0);
    m_switchLayout.setSpacing(4);
    const std::pair<QLabel*, QCheckBox*> switches[] = {{&m_visVideoLabel, &m_visVideoBox},
                                                       {&m_logVideoLabel, &m_logVideoBox},
                                                       {&m_hdfVideoLabel, &m_hdfVideoBox},
                                                       {&m_dpVideoLabel, &m_dpVideoBox}};
    for (int row = 0; row < 4; ++row) {
        m_switchLayout.addWidget(switches[row].first, row, 0, Qt::AlignLeft);
        m_switchLayout.addWidget(switches[row].second, row, 1, Qt::AlignRight);
        switches[row].first->setBuddy(switches[row].second);
        // Only the first three boxes are capped at 20 pixels wide; the fourth keeps its own width.
        if (row < 3) {
            switches[row].second->setMaximumWidth(20);
        }
    }
    m_separator.setFrameShape(QFrame::HLine);
    m_separator.setFrameShadow(QFrame::Sunken);
    m_layout.addWidget(&m_switchBox);
    m_layout.addWidget(&m_separator);
    m_layout.addWidget(&m_splitter);
    m_layout.addWidget(&m_updateButton);
    m_layout.addWidget(&m_optrisButton);
    // Runs while both tables are still empty, since it clears the models.
    SetHeaders();

    m_selectedPane.setLayout(&m_selectedLayout);
    m_selectedLayout.setContentsMargins(0, 0, 0, 0);
    m_selectedLayout.setSpacing(4);
    m_selectedLayout.addWidget(&m_selectedLabel);
    m_selectedLayout.addWidget(&m_selectedView);
    m_selectedLayout.addWidget(&m_removeButton);

    m_parameterBox.setLayout(&m_parameterLayout);
    const std::pair<QLabel*, QLineEdit*> parameters[] = {{&m_rateLabel, &m_rateEdit},
                                                         {&m_nameLabel, &m_nameEdit},
                                                         {&m_widthLabel, &m_widthEdit},
                                                         {&m_heightLabel, &m_heightEdit}};
    for (int i = 0; i < 4; ++i) {
        // Two label and edit pairs per grid row. i / 2 picks the row and (i % 2) * 2 the column,
        // so rate sits at (0,0)-(0,1), name at (0,2)-(0,3), width at (1,0)-(1,1) and height at
        // (1,2)-(1,3).
        m_parameterLayout.addWidget(parameters[i].first, i / 2, (i % 2) * 2);
        m_parameterLayout.addWidget(parameters[i].second, i / 2, (i % 2) * 2 + 1);
        parameters[i].first->setBuddy(parameters[i].second);
    }
    m_availablePane.setLayout(&m_availableLayout);
    m_availableLayout.setContentsMargins(0, 0, 0, 0);
    m_availableLayout.setSpacing(0);
    m_availableLayout.addWidget(&m_availableLabel);
    m_availableLayout.addWidget(&m_availableView);
    m_availableLayout.addWidget(&m_parameterBox);
    m_availableLayout.addWidget(&m_addButton);

    m_splitter.addWidget(&m_selectedPane);
    m_splitter.addWidget(&m_availablePane);
    m_splitter.setContentsMargins(0, 0, 0, 0);
    // Sets every text, including the header labels and the default name in the name edit.
    Retranslate();
    setMinimumSize(200, 250);
    // Connected last, once every widget the slots touch exists.
    connectSignals();
}

VideoDockWidget::~VideoDockWidget() = default;

void VideoDockWidget::connectSignals() {
    connect(&m_visVideoBox, &QCheckBox::clicked, this, &VideoDockWidget::visualizeVideo);
    connect(&m_logVideoBox, &QCheckBox::clicked, this, &VideoDockWidget::logVideo);
    connect(&m_hdfVideoBox, &QCheckBox::clicked, this, &VideoDockWidget::addVideoFile);
    connect(&m_dpVideoBox, &QCheckBox::clicked, this, &VideoDockWidget::addVideoDP);
    connect(&m_addButton, &QPushButton::released, this, &VideoDockWidget::addCamera);
    connect(&m_removeButton, &QPushButton::released, this, &VideoDockWidget::removeCamera);
    // editingFinished fires on Enter or on focus loss, so both edits are normalised before the
    // user moves on.
    connect(&m_rateEdit, &QLineEdit::editingFinished, this, &VideoDockWidget::checkRate);
    connect(&m_nameEdit, &QLineEdit::editingFinished, this, &VideoDockWidget::checkName);
    connect(&m_updateButton, &QPushButton::released, this, &VideoDockWidget::update);
    connect(&m_optrisButton, &QPushButton::released, this, &VideoDockWidget::addOptris);
    connect(&m_availableView, &QTableView::customContextMenuRequested, this,
            &VideoDockWidget::displayContextMenuAvailable);
    connect(&m_selectedView, &QTableView::customContextMenuRequested, this,
            &VideoDockWidget::displayContextMenuSelected);
}

void VideoDockWidget::SetHeaders() {
    // clear() also drops the header items and leaves zero columns. SetHeaderLabels restores six
    // selected and three available columns before the widths are applied.
    m_selectedModel.clear();
    m_availableModel.clear();
    SetHeaderLabels();
    m_selectedView.setModel(&m_selectedModel);
    ApplyViewSettings(m_selectedView, kSelectedWidths, 5);
    m_availableView.setModel(&m_availableModel);
    ApplyViewSettings(m_availableView, kAvailableWidths, 3);
}

void VideoDockWidget::SetHeaderLabels() {
    m_selectedModel.setHorizontalHeaderLabels(
        {tr("Hdf-Name"), tr("Rate"), tr("Type"), tr("Name"), QString(), tr("Format")});
    m_availableModel.setHorizontalHeaderLabels({tr("Type"), tr("Name"), QString()});
}

// Switches set from the program never call back: only clicked() is connected.
void VideoDockWidget::SetVisVideo(bool on) {
    m_visVideoBox.setChecked(on);
}

void VideoDockWidget::SetLogVideo(bool on) {
    m_logVideoBox.setChecked(on);
}

void VideoDockWidget::SetHdfVideo(bool on) {
    m_hdfVideoBox.setChecked(on);
}

void VideoDockWidget::SetDPVideo(bool on) {
    m_dpVideoBox.setChecked(on);
}

// Forwards a user click to the main window; without one, nothing happens.
void VideoDockWidget::visualizeVideo(bool on) {
    if (m_gui != nullptr) {
        m_gui->SetVisVideo(on);
    }
}

void VideoDockWidget::logVideo(bool on) {
    if (m_gui != nullptr) {
        m_gui->SetLogVideo(on);
    }
}

void VideoDockWidget::addVideoFile(bool on) {
    if (m_gui != nullptr) {
        m_gui->SetHdfVideo(on);
    }
}

void VideoDockWidget::addVideoDP(bool on) {
    if (m_gui != nullptr) {
        m_gui->SetDPVideo(on);
    }
}

void VideoDockWidget::AddAvailableCamera(
    const std::shared_ptr<KorvantePublic::CameraHandler>& camera) {
    // A null handler adds no row.
    if (!camera) {
        return;
    }
    std::string name, type, description;
    camera->GetInfo(name, type, description);
    // The type is centred in column 0, which also carries the check box and the id cast to 32
    // bits.
    m_availableModel.appendRow({FirstItem(type, static_cast<uint32_t>(camera->GetId()), true),
                                CameraItem(name), CameraItem(description)});
    // Only the new row is fitted to its text.
    m_availableView.resizeRowToContents(m_availableModel.rowCount() - 1);
}

void VideoDockWidget::AddSelectedCamera(
    const std::shared_ptr<KorvantePublic::CameraHandler>& camera) {
    if (!camera) {
        return;
    }
    std::string name, type, description, streamName;
    // Start values, passed by reference to GetOpenInfo.
    int32_t rate = 0, width = 1920, height = 1080;
    camera->GetOpenInfo(name, type, description, streamName, rate, width, height);
    // Column 0 holds the dataset name and the id. The last column reads width x height; for
    // example, 1920 and 1080 give "1920x1080".
    m_selectedModel.appendRow({FirstItem(streamName, static_cast<uint32_t>(camera->GetId()), false),
                               CameraItem(std::to_string(rate), true), CameraItem(type, true),
                               CameraItem(name), CameraItem(description),
                               CameraItem(std::to_string(width) + "x" + std::to_string(height))});
    m_selectedView.resizeRowToContents(m_selectedModel.rowCount() - 1);
    // Re-checks the name edit against the new row. If the edit still proposes "Camera" and the new
    // row's dataset name is "Camera", the edit becomes "Camera0".
    checkName();
}

void VideoDockWidget::RemoveCameraRow(uint32_t id) {
    // The selected table is searched first; the available table is searched only when no selected
    // row had the id.
    if (!RemoveRowOf(m_selectedModel, id)) {
        RemoveRowOf(m_availableModel, id);
    }
}

void VideoDockWidget::ClearCameras() {
    // Removes rows only: the header labels and column counts stay.
    m_availableModel.removeRows(0, m_availableModel.rowCount());
    m_selectedModel.removeRows(0, m_selectedModel.rowCount());
}

void VideoDockWidget::checkRate() {
    // As the window's language writes numbers.
    int64_t rate = 0;
    // When ReadWhole refuses the text for the range 1 to INT_MAX, the edit is reset to 1.
    if (!WindowNumbers::ReadWhole(m_rateEdit.text(), 1, INT_MAX, rate)) {
        m_rateEdit.setText(QStringLiteral("1"));
    }
}

void VideoDockWidget::checkName() {
    QString name = m_nameEdit.text();
    // Only the ASCII space is removed; other whitespace stays.
    name.remove(QChar(' '));
    // At most one strip happens: "ChnTime_ms" loses its prefix and stays "Time_ms", because the
    // suffix branch is skipped. 3 and 7 are the lengths of the prefix and the suffix.
    if (name.startsWith(QLatin1String(kChannelPrefix))) {
        name.remove(0, 3);
    } else if (name.endsWith(QLatin1String(kTimeSuffix))) {
        name.chop(7);
    }
    // A name that was only spaces, or only the prefix or suffix, falls back to the default.
    if (name.isEmpty()) {
        name = QString::fromLatin1(kDefaultName);
    }
    m_nameEdit.setText(MakeUniqueName(name));
}

// Each pass compares the candidate, case-sensitively, with column 0 of every selected row, and
// returns the first candidate no row uses.
QString VideoDockWidget::MakeUniqueName(const QString& proposal) const {
    QString name = proposal;
    for (;;) {
        bool used = false;
        for (int row = 0; row < m_selectedModel.rowCount() && !used; ++row) {
            used = m_selectedModel.item(row, 0)->text() == name;
        }
        if (!used) {
            return name;
        }
        // Counts trailing ASCII digits only; digits of other scripts count as text.
        int digitsAt = name.size();
        while (digitsAt > 0 && name[digitsAt - 1].isDigit() &&
               name[digitsAt - 1].unicode() < 0x80) {
            --digitsAt;
        }
        // With no trailing digits, or nothing but digits, a 0 is appended: "Camera" becomes
        // "Camera0" and "123" becomes "1230".
        if (digitsAt == 0 || digitsAt == name.size()) {
            name += '0';
            continue;
        }
        // Otherwise the number goes up by one: "Camera0" becomes "Camera1" and "Camera9" becomes
        // "Camera10". The sum is taken in 64 bits, so 2147483647 becomes 2147483648; digits too
        // long for an int are replaced by 101.
        bool fits = false;
        const int value = name.mid(digitsAt).toInt(&fits, 10);
        const QString next =
            fits ? QString::number(static_cast<qint64>(value) + 1) : QStringLiteral("101");
        name = name.left(digitsAt) + next;
    }
}

QString VideoDockWidget::RefusalOf(const QString& name, int width, int height) {
    // The name becomes an HDF5 dataset path and a line of the recording settings file.
    if (name.contains('/') || HasControlCharacter(name)) {
        return tr("The Hdf-Name may not contain \"/\" or control characters.");
    }
    // Both sides must lie from 1 to kMaxImageSide; a side read as 0 is refused here.
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide) {
        return tr("Width and Height must be whole numbers from 1 to %1.").arg(kMaxImageSide);
    }
    return QString();
}

void VideoDockWidget::addCamera() {
    // The edits are normalised first, so the name read below is already unique against the
    // selected table and the rate text has been reset when it failed its check.
    checkRate();
    checkName();
    // As the window's language writes numbers; a side that is no number is 0, which is refused.
    int64_t numbers[3] = {};
    const QLineEdit* const edits[3] = {&m_rateEdit, &m_widthEdit, &m_heightEdit};
    for (int i = 0; i < 3; ++i) {
        // The lower bound is 0 here, and any failed read also becomes 0, so RefusalOf rejects a
        // bad width or height.
        if (!WindowNumbers::ReadWhole(edits[i]->text(), 0, INT_MAX, numbers[i])) {
            numbers[i] = 0;
        }
    }
    const int rate = static_cast<int>(numbers[0]);
    const int width = static_cast<int>(numbers[1]);
    const int height = static_cast<int>(numbers[2]);
    const QString base = m_nameEdit.text();
    bool anyChecked = false;
    for (int row = 0; row < m_availableModel.rowCount() && !anyChecked; ++row) {
        anyChecked = IsChecked(m_availableModel, row);
    }
    // With nothing ticked or no main window, the method returns before any refusal is shown.
    if (!anyChecked || m_gui == nullptr) {
        return;
    }
    const QString refusal = RefusalOf(base, width, height);
    if (!refusal.isEmpty()) {
        m_refusal.ShowText(refusal);
        return;
    }
    QString name = base;
    int counter = 1;
    // The index stays put after a removal, because the next row moves up into it. Only accepted
    // cameras use up a name: with base "Camera" and three accepted, they get "Camera", "Camera1"
    // and "Camera2". A refused camera leaves its name for the next ticked one, and its own row
    // stays in the table, still ticked.
    for (int row = 0; row < m_availableModel.rowCount();) {
        if (!IsChecked(m_availableModel, row)) {
            ++row;
            continue;
        }
        if (m_gui->SelectCamera(IdOf(m_availableModel, row), rate, name.toUtf8().toStdString(),
                                width, height)) {
            m_availableModel.removeRow(row);
            name = base + QString::number(counter++);
        } else {
            ++row;
        }
    }
}

void VideoDockWidget::removeCamera() {
    if (m_gui == nullptr) {
        return;
    }
    // The same walk as in addCamera. DeselectCamera is asked only about ticked rows, and a row
    // goes only when it returns true; nothing is added back to the available table here.
    for (int row = 0; row < m_selectedModel.rowCount();) {
        if (IsChecked(m_selectedModel, row) && m_gui->DeselectCamera(IdOf(m_selectedModel, row))) {
            m_selectedModel.removeRow(row);
        } else {
            ++row;
        }
    }
}

void VideoDockWidget::update() {
    if (m_gui != nullptr) {
        m_gui->UpdateCameras();
    }
}

void VideoDockWidget::addOptris() {
    if (m_gui != nullptr) {
        OptrisAddDialog dialog(m_gui);
        dialog.exec();
    }
}

void VideoDockWidget::displayContextMenuAvailable(QPoint point) {
    ShowOptrisMenu(m_availableView, kAvailableNameColumn, kAvailableTypeColumn, false, point);
}

void VideoDockWidget::displayContextMenuSelected(QPoint point) {
    ShowOptrisMenu(m_selectedView, kSelectedNameColumn, kSelectedTypeColumn, true, point);
}

void VideoDockWidget::ShowOptrisMenu(QTableView& view, int nameColumn, int typeColumn,
                                     bool fromSelected, QPoint point) {
    // rowAt gives -1 outside any row, for example below the last one.
    const int row = view.rowAt(point.y());
    // SetHeaders gives both views a QStandardItemModel, which this cast relies on.
    auto* model = static_cast<QStandardItemModel*>(view.model());
    if (row < 0 || model->item(row, typeColumn)->text() != QLatin1String(kOptrisType)) {
        return;
    }
    // The values are read now: the tables may be rebuilt while the menu is open.
    const uint32_t id = IdOf(*model, row);
    const QString name = model->item(row, nameColumn)->text();
    QMenu menu(&view);
    QAction* change = menu.addAction(tr("Change Settings"));
    change->setShortcut(QKeySequence());
    QAction* remove = menu.addAction(tr("Remove"));
    remove->setShortcut(QKeySequence());
    // Blocks until the menu closes; a dismissed menu returns null, which matches neither action.
    QAction* chosen = menu.exec(view.viewport()->mapToGlobal(point));
    if (chosen == change) {
        ChangeOptrisSettings(name, id);
    } else if (chosen == remove) {
        RemoveOptris(name, id, fromSelected);
    }
}

void VideoDockWidget::ChangeOptrisSettings(const QString& name, uint32_t id) {
    if (m_gui == nullptr) {
        return;
    }
    // Start values, passed by reference to GetOptrisSettings and then handed to the dialog.
    float emissivity = 1.0f;
    float transmissivity = 1.0f;
    std::string palette;
    std::string scaling;
    bool raw = false;
    m_gui->GetOptrisSettings(id, emissivity, transmissivity, palette, scaling, raw);
    OptrisChangeDialog dialog(name.toUtf8().toStdString(), id, emissivity, transmissivity, palette,
                              scaling, raw, m_gui);
    dialog.exec();
}

void VideoDockWidget::RemoveOptris(const QString& name, uint32_t id, bool fromSelected) {
    QMessageBox question(QMessageBox::Question, tr("Confirm removal"),
                         tr("Do you really want to remove %1?").arg(name),
                         QMessageBox::Yes | QMessageBox::Cancel, this);
    // Plain text, since the name comes from hardware and must not be read as rich text.
    question.setTextFormat(Qt::PlainText);
    // On Cancel, or with no main window, nothing is removed.
    if (question.exec() != QMessageBox::Yes || m_gui == nullptr) {
        return;
    }
    // The tables may have been rebuilt while the question was open: the row is found anew.
    if (!RemoveRowOf(fromSelected ? m_selectedModel : m_availableModel, id)) {
        RemoveCameraRow(id);
    }
    // Called after the row handling, whether or not a row was found.
    m_gui->RemoveOptrisCam(id);
}

void VideoDockWidget::Retranslate() {
    setWindowTitle(tr("Camera Options"));
    m_visVideoLabel.setText(tr("Visualize Video"));
    m_logVideoLabel.setText(tr("Log Video"));
    m_hdfVideoLabel.setText(tr("Add Video to Hdf-File"));
    m_dpVideoLabel.setText(tr("Add Video to DataPort"));
    m_selectedLabel.setText(tr("Selected Cameras:"));
    m_removeButton.setText(tr("Remove selected camera"));
    m_availableLabel.setText(tr("Available Cameras:"));
    m_rateLabel.setText(tr("Rate:"));
    m_nameLabel.setText(tr("Hdf-Name:"));
    m_heightLabel.setText(tr("Height:"));
    m_widthLabel.setText(tr("Width:"));
    // A language change also resets the name edit to the default, dropping whatever the user
    // typed.
    m_nameEdit.setText(QString::fromLatin1(kDefaultName));
    m_addButton.setText(tr("Add selected camera"));
    m_updateButton.setText(tr("Update"));
    m_optrisButton.setText(tr("Add Optris camera"));
    // Relabels only; unlike SetHeaders, it keeps the rows.
    SetHeaderLabels();
}

void VideoDockWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    // The base handler runs for every change event, including a language change just handled.
    QDockWidget::changeEvent(event);
}
