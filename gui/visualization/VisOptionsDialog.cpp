// The target options dialog: construction and layout, loading a value into the controls, and
// Save with its checks.
#include "gui/visualization/VisOptionsDialog.h"

#include "gui/Gui.h"
#include "gui/WindowNumbers.h"
#include "gui/visualization/MapScale.h"
#include "gui/visualization/TargetOptionsFile.h"

#include <QDir>
#include <QScreen>
#include <QTextDocument>
#include <cfloat>
#include <cmath>

namespace {

// Each English name is both the source text for tr (QT_TRANSLATE_NOOP only marks it for extraction
// in the "VisOptionsDialog" context) and the item data FillBox stores. Choose and Chosen compare
// against this data, so renaming an entry changes what is loaded and saved, not just what is
// shown.
const char* const kColorNames[] = {QT_TRANSLATE_NOOP("VisOptionsDialog", "Red"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkRed"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Green"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkGreen"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Blue"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkBlue"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Cyan"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkCyan"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Magenta"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkMagenta"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Yellow"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkYellow"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "LightGray"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Gray"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "DarkGray"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Black")};
// Fill names follow the same rule as the colour names; they fill the five fill boxes and are
// matched against nameFromFill and fillFromName.
const char* const kFillNames[] = {QT_TRANSLATE_NOOP("VisOptionsDialog", "Filled"),
                                  QT_TRANSLATE_NOOP("VisOptionsDialog", "Outline")};
// Only m_centerShape gets these; its data is matched against nameFromShape and shapeFromName.
const char* const kShapeNames[] = {QT_TRANSLATE_NOOP("VisOptionsDialog", "Cross"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Plus"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Square"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Diamond"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Star"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "Triangle"),
                                   QT_TRANSLATE_NOOP("VisOptionsDialog", "TriangleInverted")};

// These bound, in pixels, the first preview picture SetTargetOptions sets. Because KeepAspectRatio
// is used, a 1280×1280 map becomes 480×480: the smaller factor, 480/1280 = 0.375, applies to both
// sides.
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;
// ReadControls puts this MaxY in when both Y limits are negative. For example, MinY -10 and MaxY
// -5 become 0 and 20, not the empty range 0 to -5.
constexpr double kEmptyMaxY = 20.0;
// The starting size; the constructor shrinks it to fit the screen's available area.
constexpr int kInitialWidth = 700;
constexpr int kInitialHeight = 960;

// Items show the translated text and keep the file's name as their data.
template <size_t N>
void FillBox(QComboBox& box, const char* const (&names)[N]) {
    // Clearing first means a repeated fill replaces the items instead of appending a second copy
    // of the list.
    box.clear();
    for (const char* name : names) {
        // tr looks the text up at run time, so the shown text follows the language. The data stays
        // the Latin-1 English name in every language.
        box.addItem(VisOptionsDialog::tr(name), QString::fromLatin1(name));
    }
}

// If no item carries the name (findData gives -1), the box keeps its current item. That item is
// then what Chosen reads back on Save.
void Choose(QComboBox& box, const std::string& name) {
    const int index = box.findData(QString::fromStdString(name));
    if (index >= 0) {
        box.setCurrentIndex(index);
    }
}

// This reads the item data, not the shown text, so the result is independent of translation; a box
// with no items gives an empty string.
std::string Chosen(const QComboBox& box) {
    return box.currentData().toString().toStdString();
}

// A number as the window's language writes it.
void SetNumber(QLineEdit& edit, double value) {
    // A float field such as Lat or Orient resolves to this overload: float to double is a
    // promotion, which ranks above the conversion to int32_t.
    edit.setText(WindowNumbers::Shown(VisOptionsDialog::FormatNumber(value)));
}

// Whole fields (TargetSize, LineWidth, PosX, PosY) resolve here and are shown without decimals;
// the value is widened to int64_t for WindowNumbers::Number.
void SetNumber(QLineEdit& edit, int32_t value) {
    edit.setText(WindowNumbers::Number(static_cast<int64_t>(value)));
}

// A sunken horizontal rule; the map tab uses it between its groups of rows.
void Separator(QFrame& line) {
    line.setFrameShape(QFrame::HLine);
    line.setFrameShadow(QFrame::Sunken);
}

// The field's name as a refusal quotes it: its label without the colon, a unit such as "m/px"
// joined at its solidus, where a line may break otherwise.
QString FieldName(const QLabel& label) {
    // The label is read when the refusal is built, so the name quoted is the translated text the
    // user sees.
    QString text = label.text();
    if (text.endsWith(':')) {
        text.chop(1);
    }
    const QChar wordJoiner(0x2060);
    // Worked example: "Scale (m/px):" loses its colon and gets the joiner after the solidus. It
    // reads "Scale (m/px)" and stays on one line.
    text.replace(QLatin1Char('/'), QString(QLatin1Char('/')) + wordJoiner);
    return text;
}

}  // namespace

// The panes are built before they are placed in the splitter. FillChoices runs inside
// BuildTrackerTab, after the target tab's boxes are laid out. connectSignals comes last, so no
// text or check set while building reaches a slot.
VisOptionsDialog::VisOptionsDialog(Gui* window)
    : BaseDialog(window), m_window(window), m_model(this), m_errorBox(this) {
    setWindowTitle(tr("Visualization Options"));
    // Caps manual resizing of the dialog at 2500 px each way.
    setMaximumSize(2500, 2500);
    m_splitter.setOrientation(Qt::Vertical);
    BuildBrowser();
    m_tabPane.setLayout(&m_tabPaneLayout);
    m_tabPaneLayout.setContentsMargins(0, 0, 0, 0);
    // The tab widget fills row 0 across all three columns of the tab pane's grid.
    m_tabPaneLayout.addWidget(&m_tabs, 0, 0, 1, 3);
    BuildMapTab();
    BuildTargetTab();
    BuildTrackerTab();
    m_tabs.addTab(&m_mapTab, tr("Map Options"));
    m_tabs.addTab(&m_targetTab, tr("Target Options"));
    m_tabs.addTab(&m_trackerTab, tr("Tracker Options"));
    m_splitter.addWidget(&m_browserPane);
    m_splitter.addWidget(&m_tabPane);
    // When the dialog is resized, only the tab pane takes the extra room. The browser pane keeps
    // its size, and its tree is capped at 150 px.
    m_splitter.setStretchFactor(0, 0);
    m_splitter.setStretchFactor(1, 1);
    m_buttons.setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    m_layout.addWidget(&m_splitter);
    m_layout.addWidget(&m_buttons);
    // A refusal answers Save: it stands above the dialog until read.
    m_errorBox.setWindowModality(Qt::WindowModal);
    // Room for the map preview, within the screen.
    const QRect room = screen()->availableGeometry();
    // The height leaves 40 px of the available area free. On an area 1200 high the result is
    // min(960, 1160) = 960; on one 900 high it is 860.
    resize(std::min(kInitialWidth, room.width()), std::min(kInitialHeight, room.height() - 40));
    // Connecting last keeps the construction steps above from emitting into the slots.
    connectSignals();
}

VisOptionsDialog::~VisOptionsDialog() {
    // The members the filter reads go before the preview does.
    m_preview.removeEventFilter(this);
}

void VisOptionsDialog::BuildBrowser() {
    m_browserPane.setLayout(&m_browserLayout);
    m_browserLayout.setContentsMargins(0, 0, 0, 0);
    m_currentRow.setLayout(&m_currentLayout);
    m_currentRow.setMaximumHeight(50);
    m_currentLayout.setContentsMargins(0, 0, 0, 0);
    m_currentLabel.setText(tr("Current Config:"));
    // The user cannot type here. SetTargetOptions sets the name, and save joins it to m_folder to
    // form the file written.
    m_currentEdit.setEnabled(false);
    m_currentEdit.setObjectName("currentConfig");
    m_currentLayout.addWidget(&m_currentLabel);
    m_currentLayout.addWidget(&m_currentEdit);
    m_pathRow.setLayout(&m_pathLayout);
    m_pathRow.setMaximumHeight(50);
    m_pathLayout.setContentsMargins(0, 0, 0, 0);
    m_pathLabel.setText(tr("Path:"));
    m_pathEdit.setObjectName("path");
    // The ".." button is wired to cfgPathUp in connectSignals.
    m_upButton.setText(QString::fromLatin1(".."));
    m_upButton.setMaximumWidth(30);
    m_pathLayout.addWidget(&m_pathLabel);
    m_pathLayout.addWidget(&m_pathEdit);
    m_pathLayout.addWidget(&m_upButton);
    m_browserLayout.addWidget(&m_currentRow);
    m_browserLayout.addWidget(&m_pathRow);
    m_browserLayout.addWidget(&m_tree, 1);

    // AllDirs lists every folder whatever the name filters say. Files are listed only if they
    // match "*.targetconf", and "." and ".." are left out.
    m_model.setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model.setNameFilters({QString::fromLatin1("*.targetconf")});
    // With NameFilterDisables false, files that do not match are hidden rather than shown greyed
    // out.
    m_model.setNameFilterDisables(false);
    m_tree.setModel(&m_model);
    m_tree.setMaximumHeight(150);
    // With CustomContextMenu, a right click emits customContextMenuRequested, which connectSignals
    // routes to displayContextMenu.
    m_tree.setContextMenuPolicy(Qt::CustomContextMenu);
    // QFileSystemModel's columns are name, size, type and date modified. Size and type are hidden
    // below, leaving the name at 200 px and the date at 150 px.
    m_tree.setColumnWidth(0, 200);
    m_tree.setColumnWidth(1, 75);
    m_tree.setColumnWidth(3, 150);
    m_tree.hideColumn(1);
    m_tree.hideColumn(2);
}

void VisOptionsDialog::BuildMapTab() {
    m_mapTab.setLayout(&m_mapLayout);
    m_mapLayout.setContentsMargins(10, 10, 10, 10);
    m_mapLabelText.setText(tr("Map:"));
    m_mapRow.setLayout(&m_mapRowLayout);
    m_mapRowLayout.setContentsMargins(0, 0, 0, 0);
    m_mapRowLayout.addWidget(&m_mapEdit);
    m_mapRowLayout.addWidget(&m_browseButton);
    m_browseButton.setText(tr("Browse"));
    m_browseButton.setMaximumWidth(70);
    m_mapLayout.addWidget(&m_mapLabelText, 0, 0);
    m_mapLayout.addWidget(&m_mapRow, 0, 1, 1, 4);
    m_scaleLabel.setText(tr("Scale (m/px):"));
    m_mapLayout.addWidget(&m_scaleLabel, 1, 0);
    m_mapLayout.addWidget(&m_scaleEdit, 1, 1, 1, 4);
    Separator(m_line1);
    m_mapLayout.addWidget(&m_line1, 2, 0, 1, 5);
    m_scaleSettingsLabel.setText(tr("Scale Settings:"));
    m_osmLabel.setText(QString::fromLatin1("OpenStreetMap"));
    m_googleLabel.setText(QString::fromLatin1("Google Maps"));
    // The check boxes are kept 20 px wide, so their grid cells hold just the box and the labels
    // beside them take the room.
    m_osmBox.setMaximumWidth(20);
    m_googleBox.setMaximumWidth(20);
    m_mapLayout.addWidget(&m_scaleSettingsLabel, 3, 0);
    m_mapLayout.addWidget(&m_osmLabel, 3, 1);
    m_mapLayout.addWidget(&m_osmBox, 3, 2, Qt::AlignRight);
    m_mapLayout.addWidget(&m_googleLabel, 3, 3);
    m_mapLayout.addWidget(&m_googleBox, 3, 4, Qt::AlignRight);
    m_coordinatesLabel.setText(tr("Coordinates (Lat and Lng):"));
    m_mapLayout.addWidget(&m_coordinatesLabel, 4, 0);
    m_mapLayout.addWidget(&m_latEdit, 4, 1, 1, 2);
    m_mapLayout.addWidget(&m_lngEdit, 4, 3, 1, 2);
    m_zoomLabel.setText(tr("Zoom-Level:"));
    m_mapLayout.addWidget(&m_zoomLabel, 5, 0);
    m_mapLayout.addWidget(&m_zoomEdit, 5, 1, 1, 4);
    Separator(m_line2);
    m_mapLayout.addWidget(&m_line2, 6, 0, 1, 5);
    m_positionLabel.setText(tr("Radar-Position (x and y):"));
    m_mapLayout.addWidget(&m_positionLabel, 7, 0);
    m_mapLayout.addWidget(&m_posXEdit, 7, 1, 1, 2);
    m_mapLayout.addWidget(&m_posYEdit, 7, 3, 1, 2);
    m_orientLabel.setText(tr("Radar-Orientation (°):"));
    m_mapLayout.addWidget(&m_orientLabel, 8, 0);
    m_mapLayout.addWidget(&m_orientEdit, 8, 1, 1, 4);
    m_preview.setAlignment(Qt::AlignCenter);
    m_preview.setMinimumSize(100, 50);
    m_preview.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mapLabel.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The preview and the marker share the same cell. The marker is added second, so it is stacked
    // above the picture and receives the mouse.
    m_mapLayout.addWidget(&m_preview, 9, 0, 1, 5);
    m_mapLayout.addWidget(&m_mapLabel, 9, 0, 1, 5);
    // eventFilter now sees the preview's events; the destructor removes the filter again before
    // the members it reads go away.
    m_preview.installEventFilter(this);

    m_mapEdit.setObjectName("map");
    m_scaleEdit.setObjectName("scale");
    m_osmBox.setObjectName("openStreetMap");
    m_googleBox.setObjectName("googleMaps");
    m_latEdit.setObjectName("latitude");
    m_lngEdit.setObjectName("longitude");
    m_zoomEdit.setObjectName("zoom");
    m_posXEdit.setObjectName("radarX");
    m_posYEdit.setObjectName("radarY");
    m_orientEdit.setObjectName("orientation");
}

void VisOptionsDialog::BuildTargetTab() {
    m_targetTab.setLayout(&m_targetLayout);
    m_targetLayout.setContentsMargins(10, 10, 10, 10);
    m_xRangeLabel.setText(tr("X-Range (m):"));
    m_yRangeLabel.setText(tr("Y-Range (m):"));
    m_thresholdLabel.setText(tr("Velocity-Threshold (m/s):"));
    m_hideSlowLabel.setText(tr("Hide slow targets?"));
    m_sizeLabel.setText(tr("Target-Size:"));
    m_colorsLabel.setText(tr("Colors:"));
    m_positiveLabel.setText(tr("Positive Velocities"));
    m_negativeLabel.setText(tr("Negative Velocities"));
    for (QLabel* label : {&m_posFastLabel, &m_negFastLabel}) {
        label->setText(tr("|Vel| >= Threshold:"));
    }
    for (QLabel* label : {&m_posSlowLabel, &m_negSlowLabel}) {
        label->setText(tr("|Vel| < Threshold:"));
    }
    m_hideSlowBox.setMaximumWidth(20);
    // Minimum limits sit in column 1 and maximum limits in column 2. Single-value rows use only
    // column 2, so each edit lines up under a maximum.
    m_targetLayout.addWidget(&m_xRangeLabel, 0, 0);
    m_targetLayout.addWidget(&m_minXEdit, 0, 1, Qt::AlignRight);
    m_targetLayout.addWidget(&m_maxXEdit, 0, 2, Qt::AlignRight);
    m_targetLayout.addWidget(&m_yRangeLabel, 1, 0);
    m_targetLayout.addWidget(&m_minYEdit, 1, 1, Qt::AlignRight);
    m_targetLayout.addWidget(&m_maxYEdit, 1, 2, Qt::AlignRight);
    m_targetLayout.addWidget(&m_thresholdLabel, 2, 0);
    m_targetLayout.addWidget(&m_thresholdEdit, 2, 2, Qt::AlignRight);
    m_targetLayout.addWidget(&m_hideSlowLabel, 3, 0);
    m_targetLayout.addWidget(&m_hideSlowBox, 3, 2, Qt::AlignRight);
    m_targetLayout.addWidget(&m_sizeLabel, 4, 0);
    m_targetLayout.addWidget(&m_sizeEdit, 4, 2, Qt::AlignRight);
    m_targetLayout.addWidget(&m_colorsLabel, 5, 0, 1, 3);
    m_targetLayout.addWidget(&m_positiveLabel, 6, 0, 1, 3);
    m_targetLayout.addWidget(&m_posFastLabel, 7, 0);
    m_targetLayout.addWidget(&m_posFastColor, 7, 1);
    m_targetLayout.addWidget(&m_posFastFill, 7, 2);
    m_targetLayout.addWidget(&m_posSlowLabel, 8, 0);
    m_targetLayout.addWidget(&m_posSlowColor, 8, 1);
    m_targetLayout.addWidget(&m_posSlowFill, 8, 2);
    m_targetLayout.addWidget(&m_negativeLabel, 9, 0, 1, 3);
    m_targetLayout.addWidget(&m_negFastLabel, 10, 0);
    m_targetLayout.addWidget(&m_negFastColor, 10, 1);
    m_targetLayout.addWidget(&m_negFastFill, 10, 2);
    m_targetLayout.addWidget(&m_negSlowLabel, 11, 0);
    m_targetLayout.addWidget(&m_negSlowColor, 11, 1);
    m_targetLayout.addWidget(&m_negSlowFill, 11, 2);
    // The stretch on the empty row 12 keeps the rows above packed at the top when the tab is
    // taller than its contents.
    m_targetLayout.setRowStretch(12, 1);

    m_minXEdit.setObjectName("minX");
    m_maxXEdit.setObjectName("maxX");
    m_minYEdit.setObjectName("minY");
    m_maxYEdit.setObjectName("maxY");
    m_thresholdEdit.setObjectName("threshold");
    m_hideSlowBox.setObjectName("hideSlow");
    m_sizeEdit.setObjectName("targetSize");
    m_posFastColor.setObjectName("colorPosFast");
    m_posFastFill.setObjectName("fillPosFast");
    m_posSlowColor.setObjectName("colorPosSlow");
    m_posSlowFill.setObjectName("fillPosSlow");
    m_negFastColor.setObjectName("colorNegFast");
    m_negFastFill.setObjectName("fillNegFast");
    m_negSlowColor.setObjectName("colorNegSlow");
    m_negSlowFill.setObjectName("fillNegSlow");
}

void VisOptionsDialog::BuildTrackerTab() {
    m_trackerTab.setLayout(&m_trackerLayout);
    m_trackerLayout.setContentsMargins(10, 10, 10, 10);
    // Colour and the second control of each row share the extra width equally.
    m_trackerLayout.setColumnStretch(1, 1);
    m_trackerLayout.setColumnStretch(2, 1);
    m_areasLabel.setText(tr("Show Areas:"));
    m_objectLabel.setText(tr("Object-Symbol (Color, Shape):"));
    m_trackLabel.setText(tr("Track-Line (Color, Width):"));
    m_detectionsLabel.setText(tr("Detections (Color, Fill):"));
    m_areasBox.setMaximumWidth(20);
    m_trackerLayout.addWidget(&m_areasLabel, 0, 0, 1, 2);
    m_trackerLayout.addWidget(&m_areasBox, 0, 2, Qt::AlignRight);
    m_trackerLayout.addWidget(&m_objectLabel, 1, 0);
    m_trackerLayout.addWidget(&m_centerColor, 1, 1);
    m_trackerLayout.addWidget(&m_centerShape, 1, 2);
    m_trackerLayout.addWidget(&m_trackLabel, 2, 0);
    m_trackerLayout.addWidget(&m_lineColor, 2, 1);
    m_trackerLayout.addWidget(&m_lineWidthEdit, 2, 2, Qt::AlignRight);
    m_trackerLayout.addWidget(&m_detectionsLabel, 3, 0);
    m_trackerLayout.addWidget(&m_detectionsColor, 3, 1);
    m_trackerLayout.addWidget(&m_detectionsFill, 3, 2);
    m_trackerLayout.setRowStretch(4, 1);
    // All combo boxes of both tabs get their items here. SetTargetOptions' Choose calls find
    // nothing until this has run, because findData searches only existing items.
    FillChoices();

    m_areasBox.setObjectName("showAreas");
    m_centerColor.setObjectName("centerColor");
    m_centerShape.setObjectName("centerShape");
    m_lineColor.setObjectName("lineColor");
    m_lineWidthEdit.setObjectName("lineWidth");
    m_detectionsColor.setObjectName("detectionsColor");
    m_detectionsFill.setObjectName("detectionsFill");
}

void VisOptionsDialog::FillChoices() {
    // Seven colour boxes, five fill boxes and one shape box. A box added to a tab must also be
    // listed here, or it stays empty.
    for (QComboBox* box : {&m_posFastColor, &m_posSlowColor, &m_negFastColor, &m_negSlowColor,
                           &m_centerColor, &m_lineColor, &m_detectionsColor}) {
        FillBox(*box, kColorNames);
    }
    for (QComboBox* box :
         {&m_posFastFill, &m_posSlowFill, &m_negFastFill, &m_negSlowFill, &m_detectionsFill}) {
        FillBox(*box, kFillNames);
    }
    FillBox(m_centerShape, kShapeNames);
}

void VisOptionsDialog::connectSignals() {
    // The tree and button slots drive the browser. The accepted button leads to save, which closes
    // only after a successful write, so a refusal leaves the dialog open.
    connect(&m_upButton, &QPushButton::released, this, &VisOptionsDialog::cfgPathUp);
    connect(&m_pathEdit, &QLineEdit::returnPressed, this, &VisOptionsDialog::cfgPathChange);
    connect(&m_tree, &QTreeView::doubleClicked, this, &VisOptionsDialog::doubleClick);
    connect(&m_tree, &QTreeView::customContextMenuRequested, this,
            &VisOptionsDialog::displayContextMenu);
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &VisOptionsDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &VisOptionsDialog::close);
    connect(&m_browseButton, &QPushButton::released, this, &VisOptionsDialog::browseMap);
    // Dragging on the marker reports through posChanged and orientChanged. Edits to the number
    // fields go the other way, through posEdited and orientEdited.
    connect(&m_mapLabel, &MapLabel::posChanged, this, &VisOptionsDialog::posChanged);
    connect(&m_mapLabel, &MapLabel::orientChanged, this, &VisOptionsDialog::orientChanged);
    connect(&m_mapEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::pathEdited);
    connect(&m_posXEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::posEdited);
    connect(&m_posYEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::posEdited);
    connect(&m_orientEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::orientEdited);
    connect(&m_osmBox, &QCheckBox::toggled, this, &VisOptionsDialog::useOSM);
    connect(&m_googleBox, &QCheckBox::toggled, this, &VisOptionsDialog::useGoogle);
    // Only latitude and zoom feed the scale formulas ReadControls calls, so the longitude edit has
    // no such connection.
    connect(&m_latEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::updateScale);
    connect(&m_zoomEdit, &QLineEdit::editingFinished, this, &VisOptionsDialog::updateScale);
}

void VisOptionsDialog::SetTargetOptions(const TargetOptions& options) {
    const QString path = QString::fromStdString(options.Path);
    // For "/data/cfg/a.targetconf" the last slash is at index 9. The name shown is "a.targetconf"
    // and the folder is "/data/cfg/". A Path with no slash, including an empty one, keeps the
    // whole text as its name and opens the working folder.
    const int slash = path.lastIndexOf('/');
    m_currentEdit.setText(path.mid(slash + 1));
    const QString folder = slash < 0 ? QDir::currentPath() : path.left(slash + 1);
    // A folder that is gone: the working folder, so Save never writes to a folder not shown.
    if (!OpenFolder(folder)) {
        OpenFolder(QDir::currentPath());
    }

    SetNumber(m_minXEdit, options.MinX);
    SetNumber(m_maxXEdit, options.MaxX);
    SetNumber(m_minYEdit, options.MinY);
    SetNumber(m_maxYEdit, options.MaxY);
    SetNumber(m_thresholdEdit, options.VelocityThres);
    m_hideSlowBox.setChecked(options.HideSlow);
    // A colour or fill the name functions give that no item carries leaves that box on its
    // previous item (see Choose).
    Choose(m_posSlowColor, nameFromColor(options.ColorPosSlow));
    Choose(m_posFastColor, nameFromColor(options.ColorPosFast));
    Choose(m_negSlowColor, nameFromColor(options.ColorNegSlow));
    Choose(m_negFastColor, nameFromColor(options.ColorNegFast));
    Choose(m_posSlowFill, nameFromFill(options.FillPosSlow));
    Choose(m_posFastFill, nameFromFill(options.FillPosFast));
    Choose(m_negSlowFill, nameFromFill(options.FillNegSlow));
    Choose(m_negFastFill, nameFromFill(options.FillNegFast));
    SetNumber(m_sizeEdit, options.TargetSize);
    m_areasBox.setChecked(options.ShowAreas);
    Choose(m_lineColor, nameFromColor(options.LineColor));
    SetNumber(m_lineWidthEdit, options.LineWidth);
    Choose(m_centerColor, nameFromColor(options.CenterColor));
    Choose(m_centerShape, nameFromShape(options.CenterShape));
    Choose(m_detectionsColor, nameFromColor(options.DetectionsColor));
    Choose(m_detectionsFill, nameFromFill(options.DetectionsFill));
    m_mapEdit.setText(QString::fromStdString(options.Map));
    SetNumber(m_scaleEdit, options.mPerPx);
    SetNumber(m_latEdit, options.Lat);
    SetNumber(m_lngEdit, options.Lng);
    SetNumber(m_zoomEdit, options.Zoom);

    // Toggling runs useOSM/useGoogle as a click does; useScale then settles the edits also
    // when no box changed.
    m_osmBox.setChecked(options.UseOSM);
    m_googleBox.setChecked(options.UseGoogle);
    useScale(m_osmBox.isChecked() || m_googleBox.isChecked());

    // The whole value is kept, but ReadControls takes back only ValidTransform and the nine
    // Transform fields from it.
    m_heldTransform = options;
    // A missing or unreadable file gives a null pixmap, and the preview is then cleared. After
    // this assignment m_map always holds a value, which the dereference below relies on.
    m_map = QPixmap(QString::fromStdString(options.Map));
    if (m_map->isNull()) {
        m_preview.setPixmap(QPixmap());
    } else {
        m_preview.setPixmap(m_map->scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio,
                                          Qt::FastTransformation));
    }
    m_preview.adjustSize();
    m_mapLabel.adjustSize();
    const QString map = QString::fromStdString(options.Map);
    // This keeps the map path's folder with its trailing slash: "maps/site.png" gives "maps/", and
    // a path without a slash gives an empty string.
    m_mapFolder = map.left(map.lastIndexOf('/') + 1);

    // The radar position and orientation go both into their edits and into the marker. Setting
    // them directly avoids any round trip through the marker's signals.
    SetNumber(m_posXEdit, options.PosX);
    SetNumber(m_posYEdit, options.PosY);
    SetNumber(m_orientEdit, options.Orient);
    m_mapLabel.SetRadarPosition(options.PosX, options.PosY);
    m_mapLabel.SetRadarOrientation(options.Orient);
    // Called after the new picture is set, so the marker gets the geometry of the map now shown.
    UpdateMapLabel();
}

std::optional<TargetOptions> VisOptionsDialog::ReadControls() {
    TargetOptions options;
    // Only the first refusal is kept. Each helper does nothing once this is set, so the message
    // names the first bad field in the order read below.
    QString refused;
    // Numbers as the window's language writes them (WindowNumbers); anything else that is no
    // finite number of the field's type is refused with the field's name and the form it takes.
    auto read = [&](const QLineEdit& edit, const QLabel& label, double most, double& out) {
        if (!refused.isEmpty()) {
            return;
        }
        double value = 0.0;
        // For float fields, "most" is FLT_MAX, so a text like 1e39 is refused here instead of
        // turning into infinity in the narrowing cast.
        if (!WindowNumbers::ReadFinite(edit.text(), value) || std::fabs(value) > most) {
            // Float fields state their range from -FLT_MAX to FLT_MAX; double fields are only said
            // to need a finite number.
            const QString takes = most < DBL_MAX
                                      ? WindowNumbers::Finite(WindowNumbers::Number(-FLT_MAX),
                                                              WindowNumbers::Number(FLT_MAX))
                                      : WindowNumbers::Finite();
            refused = WindowNumbers::Refusal(FieldName(label), takes, edit.text());
            return;
        }
        out = value;
    };
    auto number = [&](const QLineEdit& edit, const QLabel& label, double& out) {
        read(edit, label, DBL_MAX, out);
    };
    // A float field is parsed as a double and range-checked against FLT_MAX, then narrowed to
    // float.
    auto single = [&](const QLineEdit& edit, const QLabel& label, float& out) {
        double value = 0.0;
        read(edit, label, FLT_MAX, value);
        out = static_cast<float>(value);
    };
    auto whole = [&](const QLineEdit& edit, const QLabel& label, int32_t& out) {
        if (!refused.isEmpty()) {
            return;
        }
        int64_t value = 0;
        // The bounds make any text outside the int32_t range a refusal, so the cast below cannot
        // overflow.
        if (!WindowNumbers::ReadWhole(edit.text(), INT32_MIN, INT32_MAX, value)) {
            refused = WindowNumbers::Refusal(
                FieldName(label), WindowNumbers::Whole(INT32_MIN, INT32_MAX), edit.text());
            return;
        }
        out = static_cast<int32_t>(value);
    };
    // !(value > 0.0) refuses zero and negatives. For example, a line width of 0 gives "Track-Line
    // (Color, Width) must be greater than 0."
    auto positive = [&](double value, const QLabel& label) {
        if (refused.isEmpty() && !(value > 0.0)) {
            refused = tr("%1 must be greater than 0.").arg(FieldName(label));
        }
    };

    // Both limits of a range quote the same label, so the refusal names the row, not the column.
    number(m_minXEdit, m_xRangeLabel, options.MinX);
    number(m_maxXEdit, m_xRangeLabel, options.MaxX);
    number(m_minYEdit, m_yRangeLabel, options.MinY);
    number(m_maxYEdit, m_yRangeLabel, options.MaxY);
    number(m_thresholdEdit, m_thresholdLabel, options.VelocityThres);
    whole(m_sizeEdit, m_sizeLabel, options.TargetSize);
    positive(options.TargetSize, m_sizeLabel);
    whole(m_lineWidthEdit, m_trackLabel, options.LineWidth);
    positive(options.LineWidth, m_trackLabel);
    single(m_latEdit, m_coordinatesLabel, options.Lat);
    single(m_lngEdit, m_coordinatesLabel, options.Lng);
    number(m_zoomEdit, m_zoomLabel, options.Zoom);
    options.UseOSM = m_osmBox.isChecked();
    options.UseGoogle = m_googleBox.isChecked();
    // When either map service is checked and nothing has been refused, the scale comes from
    // latitude and zoom. If both boxes are checked, OpenStreetMap is used.
    if (refused.isEmpty() && (options.UseOSM || options.UseGoogle)) {
        // The scale follows the formula from the edits as they are now.
        const auto scale = options.UseOSM ? MapScale::OpenStreetMap(options.Lat, options.Zoom)
                                          : MapScale::GoogleMaps(options.Lat, options.Zoom);
        // An empty result is reported as a zoom outside kMinZoom to kMaxZoom.
        if (!scale) {
            refused = tr("%1 must lie between %2 and %3.")
                          .arg(FieldName(m_zoomLabel))
                          .arg(MapScale::kMinZoom)
                          .arg(MapScale::kMaxZoom);
        } else {
            // The computed scale is written into the edit before the remaining fields are read.
            // The edit shows it even if a later position field is then refused.
            SetNumber(m_scaleEdit, *scale);
            options.mPerPx = static_cast<float>(*scale);
        }
    } else {
        // This branch also runs when an earlier field was refused; single then returns at once
        // without reading the scale edit.
        single(m_scaleEdit, m_scaleLabel, options.mPerPx);
    }
    // This check covers both branches, so a computed scale that is not above zero is refused too.
    positive(options.mPerPx, m_scaleLabel);
    whole(m_posXEdit, m_positionLabel, options.PosX);
    whole(m_posYEdit, m_positionLabel, options.PosY);
    single(m_orientEdit, m_orientLabel, options.Orient);
    // Only number fields can be refused, so nothing below this point can fail.
    if (!refused.isEmpty()) {
        ShowError(refused);
        return std::nullopt;
    }

    // Reversed limits are swapped, not refused: MinX 50 and MaxX -50 are saved as -50 to 50.
    if (options.MinX > options.MaxX) {
        std::swap(options.MinX, options.MaxX);
    }
    if (options.MinY > options.MaxY) {
        std::swap(options.MinY, options.MaxY);
    }
    // After the swap, MinY ≤ MaxY, so MaxY can be negative only when MinY is. MinY -5 with MaxY 30
    // becomes 0 to 30; both negative gives 0 to kEmptyMaxY.
    if (options.MinY < 0.0) {
        options.MinY = 0.0;
        if (options.MaxY < 0.0) {
            options.MaxY = kEmptyMaxY;
        }
    }
    options.HideSlow = m_hideSlowBox.isChecked();
    options.ShowAreas = m_areasBox.isChecked();
    options.ColorPosSlow = colorFromName(Chosen(m_posSlowColor));
    options.ColorPosFast = colorFromName(Chosen(m_posFastColor));
    options.ColorNegSlow = colorFromName(Chosen(m_negSlowColor));
    options.ColorNegFast = colorFromName(Chosen(m_negFastColor));
    options.FillPosSlow = fillFromName(Chosen(m_posSlowFill));
    options.FillPosFast = fillFromName(Chosen(m_posFastFill));
    options.FillNegSlow = fillFromName(Chosen(m_negSlowFill));
    options.FillNegFast = fillFromName(Chosen(m_negFastFill));
    options.LineColor = colorFromName(Chosen(m_lineColor));
    options.CenterColor = colorFromName(Chosen(m_centerColor));
    options.CenterShape = shapeFromName(Chosen(m_centerShape));
    options.DetectionsColor = colorFromName(Chosen(m_detectionsColor));
    options.DetectionsFill = fillFromName(Chosen(m_detectionsFill));
    // The map path is saved exactly as the edit holds it, whether or not that file loaded as an
    // image.
    options.Map = m_mapEdit.text().toStdString();
    // No control edits the transform. It is copied unchanged from m_heldTransform, as
    // SetTargetOptions last stored it.
    options.ValidTransform = m_heldTransform.ValidTransform;
    options.Transform11 = m_heldTransform.Transform11;
    options.Transform12 = m_heldTransform.Transform12;
    options.Transform13 = m_heldTransform.Transform13;
    options.Transform21 = m_heldTransform.Transform21;
    options.Transform22 = m_heldTransform.Transform22;
    options.Transform23 = m_heldTransform.Transform23;
    options.Transform31 = m_heldTransform.Transform31;
    options.Transform32 = m_heldTransform.Transform32;
    options.Transform33 = m_heldTransform.Transform33;
    return options;
}

void VisOptionsDialog::save() {
    std::optional<TargetOptions> options = ReadControls();
    if (!options) {
        return;
    }
    // Into the folder shown, whatever the path edit holds unconfirmed.
    const QString path = QDir(m_folder).filePath(m_currentEdit.text());
    // QDir::filePath joins the folder and the name: "/data/cfg" with "a.targetconf" gives
    // "/data/cfg/a.targetconf". A name that is already absolute is returned unchanged.
    options->Path = path.toStdString();
    // After a failed write the main window is not updated and the dialog stays open with its
    // edits.
    if (!WriteTargetOptions(options->Path, *options)) {
        ShowError(tr("The options could not be saved to %1.").arg(path));
        return;
    }
    // Without a main window only the file is written; with one, the saved path and value are
    // handed on.
    if (m_window != nullptr) {
        m_window->SetTargetOptions(options->Path, *options);
    }
    close();
}

void VisOptionsDialog::ShowError(const QString& text) {
    // The box was made window-modal in the constructor, so it blocks the dialog until it is
    // dismissed.
    m_errorBox.ShowText(text);
}
