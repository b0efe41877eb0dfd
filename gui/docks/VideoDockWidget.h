#pragma once
// The "Camera Options" panel: the four camera switches, a table of the selected cameras (opened
// for recording, with dataset name, rate and format) and one of the available cameras, the
// buttons that move cameras between them, and the Optris camera menu (change settings, remove).
// Every action is a plain call of a main-window slot; the main window calls the update
// operations back. Camera names come from hardware and are shown as plain text. GUI thread only.
#include "gui/dialogs/ErrorMessageBox.h"
#include "gui/docks/BaseDockWidget.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class Gui;

namespace KorvantePublic {
class CameraHandler;
}

class VideoDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    // Column 0 of a row carries the camera's id (unsigned 32 bits).
    static constexpr int kIdRole = Qt::UserRole + 1;
    // The largest width and height a selection may ask for.
    static constexpr int kMaxImageSide = 65535;

    VideoDockWidget(const QString& title, QWidget* parent);
    ~VideoDockWidget() override;

    void connectSignals() override;

    void SetVisVideo(bool on);
    void SetLogVideo(bool on);
    void SetHdfVideo(bool on);
    void SetDPVideo(bool on);
    bool GetVisVideo() const { return m_visVideoBox.isChecked(); }
    bool GetLogVideo() const { return m_logVideoBox.isChecked(); }
    bool GetHdfVideo() const { return m_hdfVideoBox.isChecked(); }
    bool GetDPVideo() const { return m_dpVideoBox.isChecked(); }

    void AddAvailableCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera);
    void AddSelectedCamera(const std::shared_ptr<KorvantePublic::CameraHandler>& camera);
    void RemoveCameraRow(uint32_t id);
    void ClearCameras();

    // A dataset name not yet used in the selected table.
    QString MakeUniqueName(const QString& proposal) const;
    // Why a name or size cannot be recorded; empty when it can.
    static QString RefusalOf(const QString& name, int width, int height);

    void ChangeOptrisSettings(const QString& name, uint32_t id);
    void RemoveOptris(const QString& name, uint32_t id, bool fromSelected);

    // The titles and texts in the current language (the main window calls it on a change).
    void Retranslate();

    // For tests and screenshots.
    QStandardItemModel& SelectedModel() { return m_selectedModel; }
    QStandardItemModel& AvailableModel() { return m_availableModel; }
    QTableView& SelectedView() { return m_selectedView; }
    QTableView& AvailableView() { return m_availableView; }
    QLineEdit& RateEdit() { return m_rateEdit; }
    QLineEdit& NameEdit() { return m_nameEdit; }
    QLineEdit& WidthEdit() { return m_widthEdit; }
    QLineEdit& HeightEdit() { return m_heightEdit; }
    QCheckBox& VisVideoBox() { return m_visVideoBox; }
    QCheckBox& LogVideoBox() { return m_logVideoBox; }
    QCheckBox& HdfVideoBox() { return m_hdfVideoBox; }
    QCheckBox& DPVideoBox() { return m_dpVideoBox; }
    QPushButton& AddButton() { return m_addButton; }
    QPushButton& RemoveButton() { return m_removeButton; }
    QPushButton& UpdateButton() { return m_updateButton; }
    QPushButton& OptrisButton() { return m_optrisButton; }
    QErrorMessage& RefusalBox() { return m_refusal; }

public slots:
    void addVideoFile(bool on);
    void addVideoDP(bool on);
    void visualizeVideo(bool on);
    void logVideo(bool on);
    void addCamera();
    void removeCamera();
    void checkRate();
    void checkName();
    void update();
    void addOptris();
    void displayContextMenuAvailable(QPoint point);
    void displayContextMenuSelected(QPoint point);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetHeaders();
    void SetHeaderLabels();
    void ShowOptrisMenu(QTableView& view, int nameColumn, int typeColumn, bool fromSelected,
                        QPoint point);

    Gui* m_gui;  // the main window; may be null
    QWidget m_switchBox;
    QGridLayout m_switchLayout;
    QLabel m_visVideoLabel;
    QCheckBox m_visVideoBox;
    QLabel m_logVideoLabel;
    QCheckBox m_logVideoBox;
    QLabel m_hdfVideoLabel;
    QCheckBox m_hdfVideoBox;
    QLabel m_dpVideoLabel;
    QCheckBox m_dpVideoBox;
    QFrame m_separator;
    QSplitter m_splitter;
    QWidget m_selectedPane;
    QVBoxLayout m_selectedLayout;
    QWidget m_availablePane;
    QVBoxLayout m_availableLayout;
    QLabel m_selectedLabel;
    QTableView m_selectedView;
    QStandardItemModel m_selectedModel;
    QPushButton m_removeButton;
    QLabel m_availableLabel;
    QTableView m_availableView;
    QStandardItemModel m_availableModel;
    QWidget m_parameterBox;
    QGridLayout m_parameterLayout;
    QLabel m_rateLabel;
    QLineEdit m_rateEdit;
    QLabel m_nameLabel;
    QLineEdit m_nameEdit;
    QLabel m_widthLabel;
    QLineEdit m_widthEdit;
    QLabel m_heightLabel;
    QLineEdit m_heightEdit;
    QPushButton m_addButton;
    QPushButton m_updateButton;
    QPushButton m_optrisButton;
    ErrorMessageBox m_refusal;  // why a selection was refused
};
