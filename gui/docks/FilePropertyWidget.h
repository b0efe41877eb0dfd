#pragma once
// The view of one property set (a recording's or a live buffer's): a few general values and four
// lists (datasets, camera streams, stored computed data, parameters). Its owner fills it once
// right after constructing it; the view copies what it shows and keeps no reference to the set.
// Rows whose text is rebuilt on a language change carry their kind and values in item roles.
// Names and texts from the source are shown as FileText makes them: each on its line and in its
// place among the view's own words. GUI thread only.
#include "public/VisualizationProperties.h"

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QEvent;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class FilePropertyWidget : public QWidget {
    Q_OBJECT
public:
    using Properties = std::map<std::string, ConfigData>;
    using Datasets = std::vector<VisualizationProperties::ChannelDataset>;
    using CameraStreams = std::vector<VisualizationProperties::CameraStream>;
    using Extensions = std::vector<VisualizationProperties::ComputedData>;

    // Item roles of a rebuilt row: its kind, then up to three values its text is made from.
    static constexpr int kKindRole = Qt::UserRole;
    static constexpr int kValueRole1 = Qt::UserRole + 1;
    static constexpr int kValueRole2 = Qt::UserRole + 2;
    static constexpr int kValueRole3 = Qt::UserRole + 3;
    // A count or Mult of all 32 bits set: none given.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // The title is a source text ("File-Info:"), shown translated.
    FilePropertyWidget(const std::string& name, const std::string& title, QWidget* parent);
    ~FilePropertyWidget() override;

    std::string GetName() const { return m_name; }

    // The general values of a readable source.
    void SetGeneral(const std::string& name, const std::string& path, const Properties& properties);
    // In place of every other fill: a recording that failed to open.
    void SetStatus(const std::string& name, const std::string& path, const Properties& properties);
    // Shows the channel datasets as one summary row and erases them from the list handed in.
    void SetDatasets(Datasets& datasets);
    void SetCameraStreams(const CameraStreams& streams, uint32_t mult);
    void SetExtensions(const Extensions& extensions);
    // Each value's text is made here and bounded: long texts are cut, arrays show their first
    // values and their count, and a 64-bit array also shows its values as doubles in a row
    // "<name> (as double)" below it. An attribute of no value this program reads (ConfigData
    // type 0) says so.
    void SetParameters(const Properties& parameters);
    // What the value of such an attribute shows.
    static QString NoValueText();

    // What the view shows, for its owners' tests.
    const QStandardItemModel& DatasetModel() const { return *m_datasetModel; }
    const QStandardItemModel& CameraModel() const { return *m_cameraModel; }
    const QStandardItemModel& ExtensionModel() const { return *m_extensionModel; }
    const QStandardItemModel& ParameterModel() const { return *m_parameterModel; }
    // Caption and value of a general row (0 name, 1 path, 2 version, 3 dimensions, 4 time,
    // 5 measurement start) and whether the row is shown.
    QString Caption(int row) const;
    QString Value(int row) const;
    bool RowShown(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum GeneralRow {
        kNameRow,
        kPathRow,
        kVersionRow,
        kDimensionRow,
        kTimeRow,
        kMeasStartRow,
        kRows
    };

    // An array's first values in a shown form, with its count when it holds more.
    static QString ArrayText(const ConfigData& value, int32_t shown);
    void ShowRow(int row, bool shown);
    void SetValue(int row, const QString& text);
    void SetNameAndPath(const std::string& name, const std::string& path);
    void RelabelDimensions();
    void Retranslate();
    // The text of a row that is made again on a language change (by its kind and values), null
    // for a row whose text stays.
    static QString RowText(const QStandardItem& row);
    // Makes the texts of the row and every row below it again.
    static void RetranslateRows(QStandardItem* row);
    // A list under its caption; a fitted list asks for the height its rows take.
    QTreeView* AddSection(QWidget* splitter, QLabel*& caption, QStandardItemModel* model,
                          bool fitted);

    std::string m_name;
    std::string m_titleSource;  // translated in this class's context
    bool m_relabelled = false;
    QLabel* m_title = nullptr;
    QLabel* m_captions[kRows] = {};
    QLabel* m_values[kRows] = {};  // null for the path row, which is a line edit
    QLineEdit* m_pathValue = nullptr;
    QLabel* m_datasetCaption = nullptr;
    QLabel* m_cameraCaption = nullptr;
    QLabel* m_extensionCaption = nullptr;
    QLabel* m_parameterCaption = nullptr;
    QStandardItemModel* m_datasetModel = nullptr;
    QStandardItemModel* m_cameraModel = nullptr;
    QStandardItemModel* m_extensionModel = nullptr;
    QStandardItemModel* m_parameterModel = nullptr;
    QTreeView* m_datasetTree = nullptr;
    QTreeView* m_cameraTree = nullptr;
    QTreeView* m_extensionTree = nullptr;
};
