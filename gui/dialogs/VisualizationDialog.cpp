/*
 * Builds the visualization options dialog: an auto-start check box, a separator, a level heading,
 * then one labelled check box per level, with Ok and Cancel below. SetLevels loads the current
 * flags into the boxes before the dialog is shown. Ok runs save, which hands the auto-start flag
 * and the four selectable level flags to the parent main window and closes; Cancel closes without
 * handing anything over.
 */
#include "gui/dialogs/VisualizationDialog.h"

#include "gui/Gui.h"

VisualizationDialog::VisualizationDialog(QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
      m_autoStartLabel(tr("Auto-Start?")),
      m_levelLabel(tr("Visualization-Level:")),
      // The level names stay as they are in every language.
      m_rawDataLabel(QStringLiteral("Raw Data")),
      m_rangeProfileLabel(QStringLiteral("Range Profile")),
      m_rangeDopplerLabel(QStringLiteral("Range Doppler")),
      m_detectionListLabel(QStringLiteral("Detection List")),
      m_targetTrackerLabel(QStringLiteral("Target Tracker")) {
    m_gridLayout.setContentsMargins(0, 0, 0, 0);
    m_grid.setLayout(&m_gridLayout);
    // Row 0 holds auto-start; the separator and the heading span all five columns at rows 1 and 2,
    // so the level rows start at row 3.
    AddRow(0, m_autoStartLabel, m_autoStartBox);
    m_line.setFrameShape(QFrame::HLine);
    m_line.setFrameShadow(QFrame::Sunken);
    m_gridLayout.addWidget(&m_line, 1, 0, 1, 5);
    m_gridLayout.addWidget(&m_levelLabel, 2, 0, 1, 5);
    AddRow(3, m_rawDataLabel, m_rawDataBox);
    AddRow(4, m_rangeProfileLabel, m_rangeProfileBox);
    AddRow(5, m_rangeDopplerLabel, m_rangeDopplerBox);
    AddRow(6, m_detectionListLabel, m_detectionListBox);
    AddRow(7, m_targetTrackerLabel, m_targetTrackerBox);
    // Raw data is always shown.
    m_rawDataBox.setChecked(true);
    // Disabled so the user cannot clear it; neither SetLevels nor save reads or writes this box.
    m_rawDataBox.setEnabled(false);
    m_layout.addWidget(&m_grid);
    m_layout.addWidget(&m_buttons);
    setWindowTitle(tr("Visualization Options"));
    setMaximumSize(800, 400);
    connectSignals();
}

// The label spans columns 0 to 3 and the narrow box sits right-aligned in column 4; the buddy lets
// the label's mnemonic give focus to the box.
void VisualizationDialog::AddRow(int row, QLabel& label, QCheckBox& box) {
    box.setMaximumWidth(20);
    label.setBuddy(&box);
    m_gridLayout.addWidget(&label, row, 0, 1, 4);
    m_gridLayout.addWidget(&box, row, 4, Qt::AlignRight);
}

void VisualizationDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &VisualizationDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &VisualizationDialog::close);
}

void VisualizationDialog::SetLevels(bool autoStart, bool rangeProfile, bool rangeDoppler,
                                    bool detectionList, bool targetTracker) {
    m_autoStartBox.setChecked(autoStart);
    m_rangeProfileBox.setChecked(rangeProfile);
    m_rangeDopplerBox.setChecked(rangeDoppler);
    m_detectionListBox.setChecked(detectionList);
    m_targetTrackerBox.setChecked(targetTracker);
}

void VisualizationDialog::save() {
    // Without a Gui parent the flags are dropped, yet the dialog still closes.
    if (auto* window = qobject_cast<Gui*>(parent())) {
        window->SetVisualizationLevels(m_autoStartBox.isChecked(), m_rangeProfileBox.isChecked(),
                                       m_rangeDopplerBox.isChecked(),
                                       m_detectionListBox.isChecked(),
                                       m_targetTrackerBox.isChecked());
    }
    close();
}
