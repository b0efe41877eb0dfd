/*
 * Builds the two Optris camera dialogs around one shared set of colouring rows, whose palette and
 * scaling boxes carry each core name as item data and show its translation as text. Each dialog's
 * Save reads the rows through OptrisColourRows::Read. A refused factor is shown in a message box
 * and the dialog stays open; otherwise the values go to the main window and the dialog closes. The
 * add dialog also takes a serial number and a calibration file, picked with a file browser that
 * remembers the folder of the last pick. The change dialog keeps the serial it was opened for and
 * only recolours that camera.
 */
#include "gui/dialogs/OptrisDialogs.h"

#include "gui/Gui.h"
#include "gui/WindowNumbers.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The core's palette names in box order, marked for translation but kept untranslated here, since
// the untranslated name is what the box hands on as item data.
const char* const kPalettes[] = {QT_TRANSLATE_NOOP("OptrisColourRows", "AlarmRed"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "AlarmBlue"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "AlarmBlueHi"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "AlarmGreen"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "GrayBW"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "GrayWB"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "Iron"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "IronHi"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "Medical"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "Rainbow"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "RainbowHi")};
// Scaling names, handled as the palettes are.
const char* const kScalings[] = {QT_TRANSLATE_NOOP("OptrisColourRows", "Manual"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "MinMax"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "Sigma1"),
                                 QT_TRANSLATE_NOOP("OptrisColourRows", "Sigma3")};
constexpr int kDefaultPalette = 6;  // "Iron"
constexpr int kDefaultScaling = 1;  // "MinMax"
// Where the add dialog's file browser first opens; after a pick it opens in the picked file's
// folder.
const char* const kCalibrationFolder = "/usr/share/libirimager/cali";
// Minimum width of the config field, in average character widths of its font.
constexpr int kPathCharacters = 56;

// The rows' texts, each marked where it is named so that lupdate sees it.
QString Translate(const char* text) {
    return QCoreApplication::translate("OptrisColourRows", text);
}

// Adds one item per name: the translated text to show, and the Latin-1 name as data, which
// Retranslate and SelectName look up later. The box is not editable, so only the listed names can
// be chosen.
void Fill(QComboBox& box, const char* const* names, size_t count) {
    box.setEditable(false);
    box.setInsertPolicy(QComboBox::InsertAtBottom);
    for (size_t i = 0; i < count; ++i) {
        box.addItem(Translate(names[i]), QString::fromLatin1(names[i]));
    }
}

void Retranslate(QComboBox& box) {
    // Each item's text is recomputed from its stored untranslated name, so the shown texts follow
    // a change of language while the data stays the core name.
    for (int i = 0; i < box.count(); ++i) {
        box.setItemText(i, Translate(box.itemData(i).toString().toLatin1().constData()));
    }
}

void SelectName(QComboBox& box, const std::string& name) {
    // Matches the untranslated name in the item data, so the match does not depend on the window's
    // language; an unknown name gives -1 and falls back to the first item.
    const int index = box.findData(QString::fromStdString(name));
    box.setCurrentIndex(index < 0 ? 0 : index);
}

QString FolderOf(const QString& path) {
    // Keeps the trailing slash: "/a/b/c.xml" gives "/a/b/"; a text without a slash, such as the
    // empty one, gives an empty folder.
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Shows the refusal modally in the dialog's own message box; the caller returns afterwards, so the
// dialog stays open for a correction.
void Refuse(QMessageBox& message, const QString& title, const QString& text) {
    message.setWindowTitle(title);
    message.setText(text);
    message.exec();
}

}  // namespace

OptrisColourRows::OptrisColourRows() {
    Fill(palette, kPalettes, std::size(kPalettes));
    Fill(scaling, kScalings, std::size(kScalings));
    // Fill already set the item texts; this also sets the labels, which start empty.
    Retranslate();
}

void OptrisColourRows::AddTo(QFormLayout& form) {
    // One row per label and field, in the order both dialogs show them.
    form.addRow(&paletteLabel, &palette);
    form.addRow(&scalingLabel, &scaling);
    form.addRow(&emissivityLabel, &emissivity);
    form.addRow(&transmissivityLabel, &transmissivity);
    form.addRow(&rawLabel, &raw);
}

void OptrisColourRows::Retranslate() {
    paletteLabel.setText(Translate(QT_TRANSLATE_NOOP("OptrisColourRows", "Coloring Palette:")));
    scalingLabel.setText(
        Translate(QT_TRANSLATE_NOOP("OptrisColourRows", "Palette Scaling Method:")));
    emissivityLabel.setText(Translate(QT_TRANSLATE_NOOP("OptrisColourRows", "Emissivity")));
    transmissivityLabel.setText(Translate(QT_TRANSLATE_NOOP("OptrisColourRows", "Transmissivity")));
    rawLabel.setText(Translate(QT_TRANSLATE_NOOP("OptrisColourRows", "Store Raw Data?")));
    ::Retranslate(palette);
    ::Retranslate(scaling);
}

void OptrisColourRows::Select(const std::string& paletteName, const std::string& scalingName) {
    SelectName(palette, paletteName);
    SelectName(scaling, scalingName);
}

bool OptrisColourRows::ReadFactor(const QString& text, float& value) {
    // A blank factor means 1.0, the same default Values holds.
    if (text.trimmed().isEmpty()) {
        value = 1.0f;
        return true;
    }
    double number = 0.0;
    // Refused: text that is no finite number in the window's format, and a magnitude above the
    // largest float, such as 4e38, which the cast below could not hold.
    if (!WindowNumbers::ReadFinite(text, number) ||
        std::fabs(number) > std::numeric_limits<float>::max()) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

bool OptrisColourRows::Read(Values& values, QString& refusal) const {
    values.palette = palette.currentData().toString().toStdString();
    values.scaling = scaling.currentData().toString().toStdString();
    values.raw = raw.isChecked();
    // A factor that is not finite would reach the camera's colouring and the settings file; one
    // typed in another form than the window's language writes numbers is none.
    const float most = std::numeric_limits<float>::max();
    const QString takes =
        WindowNumbers::Finite(WindowNumbers::Number(-most), WindowNumbers::Number(most));
    const QLineEdit* const fields[] = {&emissivity, &transmissivity};
    const QLabel* const labels[] = {&emissivityLabel, &transmissivityLabel};
    float* const read[] = {&values.emissivity, &values.transmissivity};
    // Emissivity is checked before transmissivity; the first refused field names the refusal and
    // stops the read, leaving the values read so far in place.
    for (size_t i = 0; i < 2; ++i) {
        if (!ReadFactor(fields[i]->text(), *read[i])) {
            // The refusal names the field by its label as shown and quotes the text as typed.
            refusal = WindowNumbers::Refusal(labels[i]->text(), takes, fields[i]->text());
            return false;
        }
    }
    return true;
}

// m_gui is null when the parent is not the main window; save then closes without handing anything
// on.
OptrisAddDialog::OptrisAddDialog(QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel),
      m_serialLabel(tr("Serialnumber: ")),
      m_configLabel(tr("Config-File: ")),
      m_browse(tr("Browse")),
      m_startFolder(QString::fromLatin1(kCalibrationFolder)),
      m_message(this),
      m_gui(qobject_cast<Gui*>(parent)) {
    m_form.setLayout(&m_formLayout);
    m_formLayout.addRow(&m_serialLabel, &m_serial);
    m_configRow.addWidget(&m_configFile);
    m_configRow.addWidget(&m_browse);
    m_formLayout.addRow(&m_configLabel, &m_configRow);
    // Room for a calibration file's whole path in the calibration folder.
    m_configFile.setMinimumWidth(m_configFile.fontMetrics().averageCharWidth() * kPathCharacters);
    m_colours.AddTo(m_formLayout);
    // Defaults for a new camera: the named palette and scaling, and both factors at 1.0.
    m_colours.palette.setCurrentIndex(kDefaultPalette);
    m_colours.scaling.setCurrentIndex(kDefaultScaling);
    m_colours.emissivity.setText(QStringLiteral("1.0"));
    m_colours.transmissivity.setText(QStringLiteral("1.0"));
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_buttons);
    // Refusals quote typed text, so it is shown as plain text and never as markup.
    m_message.setTextFormat(Qt::PlainText);
    setWindowTitle(tr("Add Optris Camera"));
    setMaximumSize(800, 400);
    connectSignals();
}

OptrisAddDialog::~OptrisAddDialog() = default;

void OptrisAddDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &OptrisAddDialog::save);
    // Cancel closes without handing anything to the main window.
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &OptrisAddDialog::close);
    connect(&m_browse, &QPushButton::released, this, &OptrisAddDialog::browse);
}

void OptrisAddDialog::browse() {
    // The filter takes only .xml files. The returned path becomes both the field's text and,
    // through FolderOf, the folder the next browse opens in.
    const QString path = QFileDialog::getOpenFileName(this, tr("Find config-file"), m_startFolder,
                                                      QStringLiteral("(*.xml)"));
    m_startFolder = FolderOf(path);
    m_configFile.setText(path);
}

void OptrisAddDialog::save() {
    const std::string configFile = m_configFile.text().toUtf8().toStdString();
    // With no config file, Save closes as Cancel does: no camera is added and the other fields are
    // not checked.
    if (configFile.empty()) {
        close();
        return;
    }
    // Serial numbers are unsigned 32-bit numbers, as the window's language writes numbers;
    // anything else gives 0.
    int64_t serial = 0;
    if (!WindowNumbers::ReadWhole(m_serial.text(), 0, UINT32_MAX, serial)) {
        serial = 0;
    }
    OptrisColourRows::Values values;
    QString refusal;
    // A refused factor keeps the dialog open with its fields as typed.
    if (!m_colours.Read(values, refusal)) {
        Refuse(m_message, windowTitle(), refusal);
        return;
    }
    if (m_gui != nullptr) {
        // The serial passed the 0 to UINT32_MAX check above or was set to 0, so the cast to
        // uint32_t keeps its value.
        m_gui->AddOptrisCam(static_cast<uint32_t>(serial), configFile, values.emissivity,
                            values.transmissivity, values.palette, values.scaling, values.raw);
    }
    close();
}

OptrisChangeDialog::OptrisChangeDialog(const std::string& name, uint32_t serial, float emissivity,
                                       float transmissivity, const std::string& palette,
                                       const std::string& scaling, bool raw, QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel),
      m_serial(serial),
      m_message(this),
      m_gui(qobject_cast<Gui*>(parent)) {
    // An unknown palette or scaling name shows the first item of its box.
    m_colours.Select(palette, scaling);
    // Factors are written in the window's number format, the one Read expects back.
    m_colours.emissivity.setText(WindowNumbers::Number(emissivity));
    m_colours.transmissivity.setText(WindowNumbers::Number(transmissivity));
    m_colours.raw.setChecked(raw);
    m_form.setLayout(&m_formLayout);
    m_colours.AddTo(m_formLayout);
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_buttons);
    m_message.setTextFormat(Qt::PlainText);
    // The camera's name comes from the camera: it fills the title as plain text.
    setWindowTitle(tr("Change Settings of %1").arg(QString::fromUtf8(name.c_str())));
    setMaximumSize(800, 400);
    connectSignals();
}

OptrisChangeDialog::~OptrisChangeDialog() = default;

void OptrisChangeDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &OptrisChangeDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &OptrisChangeDialog::close);
}

void OptrisChangeDialog::save() {
    OptrisColourRows::Values values;
    QString refusal;
    if (!m_colours.Read(values, refusal)) {
        Refuse(m_message, windowTitle(), refusal);
        return;
    }
    if (m_gui != nullptr) {
        // The camera is named by the serial the dialog was opened with; only colouring values are
        // handed on.
        m_gui->ReColorOptrisCam(m_serial, values.emissivity, values.transmissivity, values.palette,
                                values.scaling, values.raw);
    }
    close();
}
