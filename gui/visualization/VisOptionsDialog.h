#pragma once
// The modal dialog "Visualization Options": the option-set browser of "*.targetconf" files
// above, the tabs "Map Options", "Target Options" and "Tracker Options" below, one control per
// field of TargetOptions. Save checks every number, writes the option file into the folder
// shown and hands the value to the main window, which keeps it for plot windows opened later;
// a refused number or a failed write is said and the dialog stays open. Colour, fill and shape
// items carry their file names as item data, so a translation of their texts changes nothing
// that is saved. GUI thread only.
#include "gui/dialogs/BaseDialog.h"
#include "gui/dialogs/ErrorMessageBox.h"
#include "gui/visualization/MapLabel.h"
#include "gui/visualization/TargetOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

class Gui;
class QMenu;

class VisOptionsDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit VisOptionsDialog(Gui* window);
    ~VisOptionsDialog() override;

    void connectSignals() override;

    // Loads every control from the value; the browser opens the folder of its Path.
    void SetTargetOptions(const TargetOptions& options);

    // The C text of a number in the edits, which show it as the window's language writes it: "%f"
    // without the zeros after the first decimal.
    static std::string FormatNumber(double value);

    // Browser: shows the folder of a model index; opens a folder by its path (false, and the
    // folder shown kept, when it does not exist).
    void ShowFolder(const QModelIndex& index);
    bool OpenFolder(const QString& folder);

    // Map: loads and shows an image; hands the marker the geometry of the shown picture.
    void LoadMap(const QString& path);
    void UpdateMapLabel();

    // For tests and screenshots. Controls are also found by their object names.
    QFileSystemModel& Model() { return m_model; }
    QTreeView& Tree() { return m_tree; }
    const QString& Folder() const { return m_folder; }
    QErrorMessage& ErrorBox() { return m_errorBox; }
    MapLabel& Marker() { return m_mapLabel; }
    QLabel& Preview() { return m_preview; }
    QTabWidget& Tabs() { return m_tabs; }
    QDialogButtonBox& Buttons() { return m_buttons; }
    // The context menu of a tree entry (an invalid index: empty space).
    void FillMenu(QMenu& menu, const QModelIndex& entry);

public slots:
    void save();
    void browseMap();
    void posChanged(QPointF point);
    void orientChanged(float orientation);
    void posEdited();
    void orientEdited();
    void pathEdited();
    void useOSM(bool on);
    void useGoogle(bool on);
    void useScale(bool on);
    void updateScale();
    void cfgPathUp();
    void cfgPathChange();
    void doubleClick(QModelIndex index);
    void displayContextMenu(QPoint point);
    // The browser's actions take the path read when the menu opened.
    void renameFile(QString path);
    void useConfig(QString path);
    void duplicateConfig(QString path);
    void renameDir(QString path);
    void deleteFile(QString path);
    void createDirectory();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The value of the controls; empty (and the field named to the user) when one is refused.
    std::optional<TargetOptions> ReadControls();
    void Rename(const QString& path, bool file);
    void ShowError(const QString& text);
    void BuildBrowser();
    void BuildMapTab();
    void BuildTargetTab();
    void BuildTrackerTab();
    void FillChoices();
    // Shows the map scaled to fit the preview.
    void FitPreview();
    // The map preview's picture geometry.
    QSize ShownSize() const;
    float DisplayScale() const;
    QPoint PictureOffset() const;

    Gui* m_window;
    QSplitter m_splitter;
    QDialogButtonBox m_buttons;

    // Browser pane.
    QWidget m_browserPane;
    QVBoxLayout m_browserLayout;
    QWidget m_currentRow;
    QHBoxLayout m_currentLayout;
    QLabel m_currentLabel;
    QLineEdit m_currentEdit;
    QWidget m_pathRow;
    QHBoxLayout m_pathLayout;
    QLabel m_pathLabel;
    QLineEdit m_pathEdit;
    QPushButton m_upButton;
    QTreeView m_tree;
    QFileSystemModel m_model;
    QString m_folder;

    // Tab pane.
    QWidget m_tabPane;
    QGridLayout m_tabPaneLayout;
    QTabWidget m_tabs;

    // "Map Options".
    QWidget m_mapTab;
    QGridLayout m_mapLayout;
    QLabel m_mapLabelText;
    QWidget m_mapRow;
    QHBoxLayout m_mapRowLayout;
    QLineEdit m_mapEdit;
    QPushButton m_browseButton;
    QLabel m_scaleLabel;
    QLineEdit m_scaleEdit;
    QFrame m_line1;
    QLabel m_scaleSettingsLabel;
    QLabel m_osmLabel;
    QCheckBox m_osmBox;
    QLabel m_googleLabel;
    QCheckBox m_googleBox;
    QLabel m_coordinatesLabel;
    QLineEdit m_latEdit;
    QLineEdit m_lngEdit;
    QLabel m_zoomLabel;
    QLineEdit m_zoomEdit;
    QFrame m_line2;
    QLabel m_positionLabel;
    QLineEdit m_posXEdit;
    QLineEdit m_posYEdit;
    QLabel m_orientLabel;
    QLineEdit m_orientEdit;
    QLabel m_preview;
    MapLabel m_mapLabel;

    // "Target Options".
    QWidget m_targetTab;
    QGridLayout m_targetLayout;
    QLabel m_xRangeLabel;
    QLineEdit m_minXEdit;
    QLineEdit m_maxXEdit;
    QLabel m_yRangeLabel;
    QLineEdit m_minYEdit;
    QLineEdit m_maxYEdit;
    QLabel m_thresholdLabel;
    QLineEdit m_thresholdEdit;
    QLabel m_hideSlowLabel;
    QCheckBox m_hideSlowBox;
    QLabel m_sizeLabel;
    QLineEdit m_sizeEdit;
    QLabel m_colorsLabel;
    QLabel m_positiveLabel;
    QLabel m_posFastLabel;
    QComboBox m_posFastColor;
    QComboBox m_posFastFill;
    QLabel m_posSlowLabel;
    QComboBox m_posSlowColor;
    QComboBox m_posSlowFill;
    QLabel m_negativeLabel;
    QLabel m_negFastLabel;
    QComboBox m_negFastColor;
    QComboBox m_negFastFill;
    QLabel m_negSlowLabel;
    QComboBox m_negSlowColor;
    QComboBox m_negSlowFill;

    // "Tracker Options".
    QWidget m_trackerTab;
    QGridLayout m_trackerLayout;
    QLabel m_areasLabel;
    QCheckBox m_areasBox;
    QLabel m_objectLabel;
    QComboBox m_centerColor;
    QComboBox m_centerShape;
    QLabel m_trackLabel;
    QComboBox m_lineColor;
    QLineEdit m_lineWidthEdit;
    QLabel m_detectionsLabel;
    QComboBox m_detectionsColor;
    QComboBox m_detectionsFill;

    std::optional<QPixmap> m_map;  // the loaded map image, full size
    QString m_mapFolder;
    // The fitted map transform of the loaded value: no control shows it, Save passes it on.
    TargetOptions m_heldTransform;
    ErrorMessageBox m_errorBox;
};
