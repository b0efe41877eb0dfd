#include "gui/docks/FilePropertyWidget.h"

#include "gui/AttributeText.h"
#include "gui/FileText.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Captions that stay untranslated.
const char* const kDimensionCaption = "N x NrChn x Mult:";
const char* const kShortDimensionCaption = "N x NrChn:";
const char* const kUidCaption = "UID";
const char* const kTransparent = "* { background-color: rgba(0, 0, 0, 0); }";
const char* const kHandleStyle = "QSplitter::handle { image: none; }";

// Kinds of the rows whose text is made again on a language change, from the values in their
// item roles (0: a row whose text stays).
enum RowKind : int {
    kNoChannels = 1,
    kNoCameras,
    kCameraStream,      // the name, the frames
    kCameraRateFrames,  // the rate in frames
    kCameraRate,        // the rate
    kCameraFormat,      // columns, rows, channels
    kCameraType,        // the type's name
    kNoExtensions,
    kExtensionEntries,  // the entries, the name
    kExtensionBytes,    // the bytes of an entry
    kExtensionPath,     // the path
    kExtensionSplit,    // whether it is split by channel
    kExtensionParameters,
    kParameterNoValue,  // the value column of an attribute of no value
};

// Arrays show their first values and their count.
constexpr uint32_t kShownValues = 8;
// The least height of a list, whatever it holds.
constexpr int kMinimumListHeight = 30;
const char* const kAsDouble = " (as double)";

// A number as it is stored, as the dialogs show it: the shortest text that reads back as its
// bits (six fixed decimals would show 2.56e-05 as 0.000026).
QString Number(double value) {
    return QString::fromStdString(AttributeText::ExactDouble(value));
}

bool Has(const FilePropertyWidget::Properties& properties, const char* name, int32_t type) {
    auto it = properties.find(name);
    return it != properties.end() && it->second.type == type;
}

QStandardItem* PlainRow(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QStandardItem* KindRow(const QString& text, int kind) {
    QStandardItem* item = PlainRow(text);
    item->setData(kind, FilePropertyWidget::kKindRole);
    return item;
}

int Count(uint32_t count) {
    return static_cast<int>(count);
}

// Rows of a tree whose only column fills the tree, as high as their wrapped text needs: the tree
// itself asks a row's height without a width, which leaves a wrapped text one line high.
class WrappedRows : public QStyledItemDelegate {
public:
    explicit WrappedRows(QTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wide = option;
        // The style wraps only within a valid rectangle; the height is what it finds.
        wide.rect = QRect(0, 0, m_tree->viewport()->width(), 1);
        return QStyledItemDelegate::sizeHint(wide, index);
    }

private:
    QTreeView* m_tree;
};

// A list as high as its rows, up to a few of them (it scrolls beyond: the parameters below keep
// their room). Its least height is the view's, not that of its scroll bars, which would make an
// empty list three lines high.
class FittedTree : public QTreeView {
public:
    using QTreeView::QTreeView;
    QSize sizeHint() const override {
        QSize hint = QTreeView::sizeHint();
        const int row = model() != nullptr && model()->rowCount() > 0 ? sizeHintForRow(0) : 0;
        if (row > 0) {
            hint.setHeight(std::min(hint.height(), kFittedRows * row + 2 * frameWidth()));
        }
        // Only the height follows the rows: a long row scrolls, and never widens the panel
        // (in a plot window, at the plot's cost).
        hint.setWidth(kPlainWidth);
        return hint;
    }
    QSize minimumSizeHint() const override {
        return QSize(QTreeView::minimumSizeHint().width(), kMinimumListHeight);
    }

private:
    static constexpr int kFittedRows = 5;
    static constexpr int kPlainWidth = 256;  // what a list that does not fit its rows asks for
};

}  // namespace

FilePropertyWidget::FilePropertyWidget(const std::string& name, const std::string& title,
                                       QWidget* parent)
    : QWidget(parent), m_name(name), m_titleSource(title) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    m_title = new QLabel(tr(m_titleSource.c_str()), this);
    layout->addWidget(m_title);

    auto* general = new QWidget(this);
    auto* grid = new QGridLayout(general);
    grid->setSpacing(0);
    const QString captions[kRows] = {tr("Name:"),    tr("Path:"),
                                     tr("Version:"), QString::fromLatin1(kDimensionCaption),
                                     tr("Time:"),    tr("Meas-Start:")};
    for (int row = 0; row < kRows; ++row) {
        m_captions[row] = new QLabel(captions[row], general);
        grid->addWidget(m_captions[row], row, 0, Qt::AlignLeft);
        QWidget* value = nullptr;
        if (row == kPathRow) {
            m_pathValue = new QLineEdit(general);
            m_pathValue->setReadOnly(true);
            m_pathValue->setFrame(false);
            m_pathValue->setAlignment(Qt::AlignRight);
            m_pathValue->setMinimumWidth(120);
            m_pathValue->setStyleSheet(QString::fromLatin1(kTransparent));
            value = m_pathValue;
        } else {
            m_values[row] = new QLabel(general);
            m_values[row]->setTextFormat(Qt::PlainText);  // names come from clients and files
            value = m_values[row];
        }
        // The path fills its cell (its text stays right-aligned): a long path shows as much
        // as the panel's width allows.
        grid->addWidget(value, row, 1, row == kPathRow ? Qt::Alignment() : Qt::AlignRight);
    }
    grid->setColumnStretch(1, 1);
    m_captions[kMeasStartRow]->setMinimumWidth(60);
    for (int row : {kPathRow, kVersionRow, kTimeRow, kMeasStartRow}) {
        ShowRow(row, false);
    }
    layout->addWidget(general);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_datasetModel = new QStandardItemModel(0, 1, this);
    m_cameraModel = new QStandardItemModel(0, 1, this);
    m_extensionModel = new QStandardItemModel(0, 1, this);
    m_parameterModel = new QStandardItemModel(0, 2, this);
    // The first three lists ask for the height of their rows (an empty one for its one line);
    // the parameters take the rest.
    m_datasetTree = AddSection(splitter, m_datasetCaption, m_datasetModel, true);
    m_cameraTree = AddSection(splitter, m_cameraCaption, m_cameraModel, true);
    m_extensionTree = AddSection(splitter, m_extensionCaption, m_extensionModel, true);
    QTreeView* parameters = AddSection(splitter, m_parameterCaption, m_parameterModel, false);
    // Every row is in view: names and values are shown whole (each is bounded), the list
    // scrolls sideways where the panel is narrower.
    parameters->header()->setStretchLastSection(false);
    parameters->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int section = 0; section < 4; ++section) {
        splitter->setStretchFactor(section, section == 3 ? 1 : 0);
    }
    splitter->setStyleSheet(QString::fromLatin1(kHandleStyle));
    splitter->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    Retranslate();
}

FilePropertyWidget::~FilePropertyWidget() = default;

QTreeView* FilePropertyWidget::AddSection(QWidget* splitter, QLabel*& caption,
                                          QStandardItemModel* model, bool fitted) {
    auto* section = new QWidget(splitter);
    auto* layout = new QVBoxLayout(section);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    caption = new QLabel(section);
    layout->addWidget(caption);
    QTreeView* tree = fitted ? new FittedTree(section) : new QTreeView(section);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setContextMenuPolicy(Qt::NoContextMenu);
    tree->setExpandsOnDoubleClick(false);
    tree->setMinimumHeight(kMinimumListHeight);
    if (fitted) {
        // The splitter gives such a section no more than its rows need.
        tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    layout->addWidget(tree);
    static_cast<QSplitter*>(splitter)->addWidget(section);
    return tree;
}

QString FilePropertyWidget::Caption(int row) const {
    return row >= 0 && row < kRows ? m_captions[row]->text() : QString();
}

QString FilePropertyWidget::Value(int row) const {
    if (row == kPathRow) {
        return m_pathValue->text();
    }
    return row >= 0 && row < kRows ? m_values[row]->text() : QString();
}

bool FilePropertyWidget::RowShown(int row) const {
    return row >= 0 && row < kRows && !m_captions[row]->isHidden();
}

void FilePropertyWidget::ShowRow(int row, bool shown) {
    m_captions[row]->setVisible(shown);
    if (row == kPathRow) {
        m_pathValue->setVisible(shown);
    } else {
        m_values[row]->setVisible(shown);
    }
}

void FilePropertyWidget::SetValue(int row, const QString& text) {
    if (row == kPathRow) {
        m_pathValue->setText(text);
    } else {
        m_values[row]->setText(text);
    }
}

void FilePropertyWidget::SetNameAndPath(const std::string& name, const std::string& path) {
    SetValue(kNameRow, FileText::Shown(name));
    if (!path.empty()) {
        SetValue(kPathRow, FileText::Shown(path));
        ShowRow(kPathRow, true);
    }
}

void FilePropertyWidget::SetGeneral(const std::string& name, const std::string& path,
                                    const Properties& properties) {
    SetNameAndPath(name, path);
    QString dimensions;
    if (Has(properties, "N", ConfigData::kTypeInt)) {
        dimensions = QString::number(properties.at("N").intValue) + " x ";
    }
    if (Has(properties, "NrChn", ConfigData::kTypeInt)) {
        dimensions += QString::number(properties.at("NrChn").intValue) + " x ";
    }
    if (Has(properties, "Mult", ConfigData::kTypeInt)) {
        dimensions += QString::number(properties.at("Mult").intValue);
    }
    SetValue(kDimensionRow, dimensions);
    const std::pair<const char*, int> texts[] = {
        {"Version", kVersionRow}, {"Time", kTimeRow}, {"MeasStrt", kMeasStartRow}};
    for (const auto& [key, row] : texts) {
        if (Has(properties, key, ConfigData::kTypeText)) {
            SetValue(row, FileText::Shown(properties.at(key).data));
            ShowRow(row, true);
        }
    }
}

void FilePropertyWidget::SetStatus(const std::string& name, const std::string& path,
                                   const Properties& properties) {
    SetNameAndPath(name, path);
    for (int row : {kVersionRow, kDimensionRow, kTimeRow, kMeasStartRow}) {
        ShowRow(row, false);
    }
    auto status = properties.find("Status");
    if (status != properties.end()) {
        // A status (why a file is refused) names the file's path first and the reason last. The
        // sentence wraps, so that every word of the reason stays in view; only a path wider than
        // the panel is shortened, in its middle, on its own line. The tool tip holds it whole.
        QTreeView* tree = m_datasetTree;
        tree->setTextElideMode(Qt::ElideMiddle);
        tree->setWordWrap(true);
        tree->setItemDelegate(new WrappedRows(tree));
        // The row's height follows the width: a narrower panel wraps it over more lines, and
        // the list keeps room for all of them.
        connect(tree->header(), &QHeaderView::sectionResized, tree, [tree] {
            tree->doItemsLayout();
            tree->setMinimumHeight(
                std::max(kMinimumListHeight, tree->sizeHintForRow(0) + 2 * tree->frameWidth()));
        });
        QStandardItem* item = PlainRow(FileText::Shown(status->second.data));
        item->setToolTip(
            FileText::Tip(FileText::OneLine(QString::fromStdString(status->second.data))));
        m_datasetModel->appendRow(item);
    }
}

void FilePropertyWidget::SetDatasets(Datasets& datasets) {
    QStandardItem* summary = nullptr;
    auto first = datasets.begin();
    while (first != datasets.end() && first->name != "Chn1") {
        ++first;
    }
    if (first == datasets.end()) {
        summary = KindRow(tr("No channels found."), kNoChannels);
    } else {
        const uint32_t frames = first->entryCount;
        auto end = first + 1;
        while (end != datasets.end() && end->name.size() > 3 &&
               end->name.compare(0, 3, "Chn") == 0 && end->name != "ChnTime") {
            ++end;
        }
        const int run = static_cast<int>(end - first);
        datasets.erase(first, end);
        QString text;
        if (run == 1) {
            text = frames != kNone ? tr("Chn1 (%n Frames)", nullptr, Count(frames)) : tr("Chn1");
        } else {
            text = frames != kNone ? tr("Chn1 - Chn%1 (%n Frames)", nullptr, Count(frames)).arg(run)
                                   : tr("Chn1 - Chn%1").arg(run);
        }
        summary = PlainRow(text);
    }
    m_datasetModel->appendRow(summary);
    for (const auto& dataset : datasets) {
        const std::string& name = dataset.name;
        const bool timeTable =
            (name.size() >= 4 && name.compare(name.size() - 4, 4, "Time") == 0) ||
            (name.size() >= 7 && name.compare(name.size() - 7, 7, "Time_ms") == 0);
        if (timeTable) {
            continue;
        }
        // A dataset whose entry count is not known shows its name alone.
        const QString text = dataset.entryCount != kNone
                                 ? tr("%1 (%n Entries)", nullptr, Count(dataset.entryCount))
                                       .arg(FileText::Shown(name))
                                 : FileText::Shown(name);
        m_datasetModel->appendRow(PlainRow(text));
    }
}

void FilePropertyWidget::RelabelDimensions() {
    if (m_relabelled) {
        return;
    }
    m_captions[kDimensionRow]->setText(QString::fromLatin1(kShortDimensionCaption));
    QString value = m_values[kDimensionRow]->text();
    if (value.size() >= 5) {
        value.chop(5);
    }
    m_values[kDimensionRow]->setText(value);
    m_relabelled = true;
}

void FilePropertyWidget::SetCameraStreams(const CameraStreams& streams, uint32_t mult) {
    for (const auto& stream : streams) {
        QStandardItem* top = nullptr;
        const QString name = FileText::Shown(stream.name);
        if (stream.frameCount != kNone) {
            top = KindRow(name, kCameraStream);
            top->setData(name, kValueRole1);
            top->setData(stream.frameCount, kValueRole2);
        } else {
            top = PlainRow(name);
        }
        QStandardItem* rate = nullptr;
        if (mult != kNone) {
            rate = KindRow(QString(), kCameraRateFrames);
            rate->setData(static_cast<uint32_t>(mult * stream.rate), kValueRole1);
        } else {
            RelabelDimensions();
            rate = KindRow(QString(), kCameraRate);
            rate->setData(stream.rate, kValueRole1);
        }
        QStandardItem* format = KindRow(QString(), kCameraFormat);
        format->setData(stream.cols, kValueRole1);
        format->setData(stream.rows, kValueRole2);
        format->setData(stream.channels, kValueRole3);
        QStandardItem* type = KindRow(QString(), kCameraType);
        type->setData(FileText::Shown(stream.typeName), kValueRole1);
        top->appendRow(rate);
        top->appendRow(format);
        top->appendRow(type);
        RetranslateRows(top);
        m_cameraModel->appendRow(top);
    }
    m_cameraTree->expandAll();
    if (m_cameraModel->rowCount() == 0) {
        m_cameraModel->appendRow(KindRow(tr("No camera streams found."), kNoCameras));
    }
}

void FilePropertyWidget::SetExtensions(const Extensions& extensions) {
    if (extensions.empty()) {
        m_extensionModel->appendRow(KindRow(tr("No extensions found."), kNoExtensions));
        return;
    }
    for (const auto& extension : extensions) {
        const QString name = FileText::Shown(extension.name);
        QStandardItem* top = nullptr;
        if (extension.frameCount != kNone && Count(extension.frameCount) >= 1) {
            top = KindRow(QString(), kExtensionEntries);
            top->setData(extension.frameCount, kValueRole1);
            top->setData(name, kValueRole2);
        } else {
            top = PlainRow(name);
        }
        if (extension.size != kNone && Count(extension.size) >= 1) {
            QStandardItem* bytes = KindRow(QString(), kExtensionBytes);
            bytes->setData(static_cast<uint32_t>(extension.size * 2), kValueRole1);
            top->appendRow(bytes);
        }
        if (!extension.path.empty()) {
            QStandardItem* path = KindRow(QString(), kExtensionPath);
            path->setData(FileText::Shown(extension.path), kValueRole1);
            top->appendRow(path);
        }
        QStandardItem* split = KindRow(QString(), kExtensionSplit);
        split->setData(extension.split != kNone && extension.split >= 2, kValueRole1);
        top->appendRow(split);
        // Only the values the record holds are shown, whatever count it claims.
        const int stored =
            std::min<int>(extension.parameterCount, static_cast<int>(extension.parameters.size()));
        if (stored >= 1) {
            QStandardItem* parameters = KindRow(QString(), kExtensionParameters);
            for (int i = 0; i < stored; ++i) {
                parameters->appendRow(
                    PlainRow(QString::number(i) + ": " + Number(extension.parameters[i])));
            }
            top->appendRow(parameters);
        }
        RetranslateRows(top);
        m_extensionModel->appendRow(top);
    }
    m_extensionTree->expandAll();
}

void FilePropertyWidget::SetParameters(const Properties& parameters) {
    auto high = parameters.find("Uid_High");
    auto low = parameters.find("Uid_Low");
    QString uid;
    if (high != parameters.end() && low != parameters.end()) {
        char text[24];
        std::snprintf(text, sizeof(text), "%08X%08X", static_cast<uint32_t>(high->second.intValue),
                      static_cast<uint32_t>(low->second.intValue));
        uid = QString::fromLatin1(text);
    }
    m_parameterModel->appendRow({PlainRow(QString::fromLatin1(kUidCaption)), PlainRow(uid)});
    for (const auto& [name, value] : parameters) {
        if (name == "Uid_High" || name == "Uid_Low") {
            continue;
        }
        QString text;
        switch (value.type) {
            case ConfigData::kTypeInt:
                text = QString::number(value.intValue);
                break;
            case ConfigData::kTypeText:
                text = FileText::Shown(value.data);
                break;
            case ConfigData::kTypeDouble:
                text = Number(value.doubleValue);
                break;
            case ConfigData::kTypeIntArray:
                text = ArrayText(value, AttributeText::kIntArray);
                break;
            case ConfigData::kTypeDoubleArray:
                text = ArrayText(value, AttributeText::kInt64Array);
                break;
            case ConfigData::kTypeUInt64:
            case ConfigData::kTypeWhole:
                text = QString::fromStdString(AttributeText::Format(value, AttributeText::kWhole));
                break;
            case ConfigData::kTypeWholeArray:
                text = ArrayText(value, AttributeText::kWholeArray);
                break;
            case AttributeText::kNoValueType:
                m_parameterModel->appendRow(
                    {PlainRow(FileText::Shown(name)), KindRow(NoValueText(), kParameterNoValue)});
                continue;
            default:
                break;
        }
        m_parameterModel->appendRow({PlainRow(FileText::Shown(name)), PlainRow(text)});
        // A 64-bit array holds the bits of doubles: they are shown as doubles too.
        if (value.type == ConfigData::kTypeDoubleArray) {
            m_parameterModel->appendRow(
                {PlainRow(FileText::Shown(name) + QString::fromLatin1(kAsDouble)),
                 PlainRow(ArrayText(value, AttributeText::kDoubleArray))});
        }
    }
}

QString FilePropertyWidget::NoValueText() {
    return tr("(a value this program cannot show)");
}

QString FilePropertyWidget::ArrayText(const ConfigData& value, int32_t shown) {
    const QString values =
        QString::fromStdString(AttributeText::Preview(value, shown, kShownValues));
    const uint64_t count = AttributeText::HeldCount(value, shown);
    if (count <= kShownValues) {
        return values;
    }
    return tr("%1 (%n values)", nullptr, static_cast<int>(std::min<uint64_t>(count, INT32_MAX)))
        .arg(values);
}

void FilePropertyWidget::paintEvent(QPaintEvent* /*event*/) {
    // Lets style sheets paint the view's background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FilePropertyWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QWidget::changeEvent(event);
}

QString FilePropertyWidget::RowText(const QStandardItem& row) {
    const QVariant value = row.data(kValueRole1);
    switch (row.data(kKindRole).toInt()) {
        case kNoChannels:
            return tr("No channels found.");
        case kNoCameras:
            return tr("No camera streams found.");
        case kCameraStream:
            return tr("%1  (%n Frames)", nullptr, row.data(kValueRole2).toInt())
                .arg(value.toString());
        case kCameraRateFrames:
            return tr("Rate (in Frms): %1").arg(value.toUInt());
        case kCameraRate:
            return tr("Rate: %1").arg(value.toUInt());
        case kCameraFormat:
            return tr("Format: %1 x %2 (%n Channels)", nullptr, row.data(kValueRole3).toInt())
                .arg(value.toUInt())
                .arg(row.data(kValueRole2).toUInt());
        case kCameraType:
            return tr("Type: %1").arg(value.toString());
        case kNoExtensions:
            return tr("No extensions found.");
        case kExtensionEntries:
            return tr("%1 (%n Entries)", nullptr, value.toInt())
                .arg(row.data(kValueRole2).toString());
        case kExtensionBytes:
            return tr("Bytes/Entry: %1").arg(value.toUInt());
        case kExtensionPath:
            return tr("Path: %1").arg(value.toString());
        case kExtensionSplit:
            return tr("Split by Channel? %1").arg(value.toBool() ? tr("yes") : tr("no"));
        case kExtensionParameters:
            return tr("Parameters:");
        case kParameterNoValue:
            return NoValueText();
        default:
            return QString();
    }
}

void FilePropertyWidget::RetranslateRows(QStandardItem* row) {
    const QString text = RowText(*row);
    if (!text.isNull()) {
        row->setText(text);
    }
    for (int i = 0; i < row->rowCount(); ++i) {
        for (int column = 0; column < row->columnCount(); ++column) {
            if (QStandardItem* child = row->child(i, column)) {
                RetranslateRows(child);
            }
        }
    }
}

void FilePropertyWidget::Retranslate() {
    m_title->setText(tr(m_titleSource.c_str()));
    m_captions[kNameRow]->setText(tr("Name:"));
    m_captions[kPathRow]->setText(tr("Path:"));
    m_captions[kVersionRow]->setText(tr("Version:"));
    m_captions[kTimeRow]->setText(tr("Time:"));
    m_captions[kMeasStartRow]->setText(tr("Meas-Start:"));
    m_datasetCaption->setText(tr("Datasets:"));
    m_cameraCaption->setText(tr("Camera-Streams:"));
    m_extensionCaption->setText(tr("Extensions:"));
    m_parameterCaption->setText(tr("Parameters:"));
    for (QStandardItemModel* model :
         {m_datasetModel, m_cameraModel, m_extensionModel, m_parameterModel}) {
        RetranslateRows(model->invisibleRootItem());
    }
}
