/*
 * Builds the About window as a fixed column of widgets: icon, bold program name, version, a
 * stretch, the "Uses: " heading, the library labels and the Close button. The version and the
 * libraries arrive after construction, through SetVersion and SetLibraries. The constructor
 * records the layout slot just above the buttons, and each library label is inserted there in
 * turn, so the labels keep the order of the calls.
 */
#include "gui/dialogs/AboutDialog.h"

#include <QPalette>
#include <QPixmap>

namespace {

const char* const kProgramName = "Korvante";
const char* const kIconResource = ":/img/icon_talvo";
const char* const kPlotLibrary = "QCustomPlot";

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : BaseDialog(parent),
      m_buttons(QDialogButtonBox::Close),
      m_name(QString::fromLatin1(kProgramName)) {
    m_icon.setPixmap(QPixmap(QString::fromLatin1(kIconResource)));
    m_icon.setAlignment(Qt::AlignCenter);
    m_boldFont = font();
    m_boldFont.setWeight(QFont::Bold);
    m_name.setFont(m_boldFont);
    m_name.setAlignment(Qt::AlignCenter);
    m_version.setMargin(20);
    m_version.setAlignment(Qt::AlignCenter);
    m_version.setTextFormat(Qt::PlainText);

    m_layout.addWidget(&m_icon);
    m_layout.addWidget(&m_name);
    m_layout.addWidget(&m_version);
    m_layout.addStretch(5);
    auto* uses = new QLabel(tr("Uses: "));
    uses->setAlignment(Qt::AlignCenter);
    m_libraries.append(uses);
    m_layout.addWidget(uses);
    // This is the slot the buttons are about to take. AddLibrary inserts at it and moves it on by
    // one, so library labels always land between "Uses: " and the buttons.
    m_insertAt = m_layout.count();
    m_layout.addWidget(&m_buttons);

    QPalette white = palette();
    white.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    setPalette(white);
    setAutoFillBackground(true);

    setWindowTitle(tr("About") + QStringLiteral(" Korvante"));
    setMinimumSize(300, 300);
    connectSignals();
}

void AboutDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
}

void AboutDialog::SetVersion(const std::string& version) {
    m_version.setText(tr("Version: ") + QString::fromStdString(version));
}

void AboutDialog::AddLibrary(const QString& name) {
    auto* label = new QLabel(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    m_layout.insertWidget(m_insertAt++, label);
    m_libraries.append(label);
}

void AboutDialog::SetLibraries(const std::vector<std::string>& names) {
    // The plot library always leads the list. The stretch of 10 placed after the last label pushes
    // the buttons to the bottom.
    AddLibrary(QString::fromLatin1(kPlotLibrary));
    for (const std::string& name : names) {
        AddLibrary(QString::fromStdString(name));
    }
    m_layout.insertStretch(m_insertAt, 10);
}

QStringList AboutDialog::LibraryTexts() const {
    QStringList texts;
    for (const QLabel* label : m_libraries) {
        texts << label->text();
    }
    return texts;
}
