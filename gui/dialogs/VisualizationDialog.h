#pragma once
// "Visualization Options": whether plot windows open by themselves for new data sources and
// down to which computation level. The check boxes are the state; Ok hands the five flags to
// the main window, which keeps and stores them. GUI thread only.
#include "gui/dialogs/BaseDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

class VisualizationDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit VisualizationDialog(QWidget* parent);

    void connectSignals() override;
    void SetLevels(bool autoStart, bool rangeProfile, bool rangeDoppler, bool detectionList,
                   bool targetTracker);

    // For tests.
    QCheckBox& AutoStartBox() { return m_autoStartBox; }
    QCheckBox& RawDataBox() { return m_rawDataBox; }
    QCheckBox& RangeProfileBox() { return m_rangeProfileBox; }
    QCheckBox& RangeDopplerBox() { return m_rangeDopplerBox; }
    QCheckBox& DetectionListBox() { return m_detectionListBox; }
    QCheckBox& TargetTrackerBox() { return m_targetTrackerBox; }
    QDialogButtonBox& Buttons() { return m_buttons; }

public slots:
    void save();

private:
    void AddRow(int row, QLabel& label, QCheckBox& box);

    QDialogButtonBox m_buttons;
    QWidget m_grid;
    QGridLayout m_gridLayout;
    QLabel m_autoStartLabel;
    QCheckBox m_autoStartBox;
    QFrame m_line;
    QLabel m_levelLabel;
    QLabel m_rawDataLabel;
    QCheckBox m_rawDataBox;
    QLabel m_rangeProfileLabel;
    QCheckBox m_rangeProfileBox;
    QLabel m_rangeDopplerLabel;
    QCheckBox m_rangeDopplerBox;
    QLabel m_detectionListLabel;
    QCheckBox m_detectionListBox;
    QLabel m_targetTrackerLabel;
    QCheckBox m_targetTrackerBox;
};
