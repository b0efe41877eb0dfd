#include "gui/dialogs/HdfCompParameterDialog.h"

#include "gui/AttributeText.h"
#include "gui/Gui.h"

#include <QLabel>

#include <limits>

HdfCompParameterDialog::HdfCompParameterDialog(const std::string& path,
                                               const ParameterMap& parameters, QWidget* parent)
    : BaseDialog(parent),
      m_path(path),
      m_parameters(parameters),
      m_buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel) {
    m_form.setLayout(&m_grid);
    m_grid.setContentsMargins(0, 0, 0, 0);
    int row = 0;
    for (const auto& [name, value] : m_parameters) {
        auto* label = new QLabel(&m_form);
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromStdString(name));
        auto* line = new QLineEdit(&m_form);
        // An array's text may run far past a line's default length, which would cut it.
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setText(ValueText(value));
        // Only the three kinds of computation parameters can be edited; others stay as stored.
        line->setReadOnly(value.type != ConfigData::kTypeInt &&
                          value.type != ConfigData::kTypeDouble &&
                          value.type != ConfigData::kTypeDoubleArray);
        m_grid.addWidget(label, row, 0);
        m_grid.addWidget(line, row, 1);
        ++row;
    }
    m_layout.addWidget(&m_form);
    m_layout.addWidget(&m_buttons);
    setWindowTitle(tr("Manage Computation Parameters"));
    setMaximumSize(800, 400);
    connectSignals();
}

HdfCompParameterDialog::~HdfCompParameterDialog() = default;

void HdfCompParameterDialog::connectSignals() {
    connect(&m_buttons, &QDialogButtonBox::accepted, this, &HdfCompParameterDialog::save);
    connect(&m_buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
}

QString HdfCompParameterDialog::ValueText(const ConfigData& value) {
    switch (value.type) {
        case ConfigData::kTypeInt:
            return QString::number(value.intValue);
        case ConfigData::kTypeDouble:
            return QString::fromStdString(AttributeText::ExactDouble(value.doubleValue));
        case ConfigData::kTypeDoubleArray:
            return QString::fromStdString(
                AttributeText::Format(value, AttributeText::kDoubleArray));
        case ConfigData::kTypeText:
            return QString::fromStdString(value.data);
        default:
            return {};
    }
}

QLineEdit* HdfCompParameterDialog::Line(const std::string& name) const {
    for (int i = 0; i + 1 < m_grid.count(); i += 2) {
        auto* label = qobject_cast<QLabel*>(m_grid.itemAt(i)->widget());
        if (label != nullptr && label->text().toStdString() == name) {
            return qobject_cast<QLineEdit*>(m_grid.itemAt(i + 1)->widget());
        }
    }
    return nullptr;
}

void HdfCompParameterDialog::save() {
    for (int i = 0; i + 1 < m_grid.count(); i += 2) {
        auto* label = qobject_cast<QLabel*>(m_grid.itemAt(i)->widget());
        auto* line = qobject_cast<QLineEdit*>(m_grid.itemAt(i + 1)->widget());
        if (label == nullptr || line == nullptr) {
            continue;
        }
        const auto found = m_parameters.find(label->text().toStdString());
        if (found == m_parameters.end()) {
            continue;
        }
        ConfigData& value = found->second;
        switch (value.type) {
            case ConfigData::kTypeInt:
                value.intValue = line->text().toInt();
                break;
            case ConfigData::kTypeDouble:
                value.doubleValue = line->text().toDouble();
                break;
            case ConfigData::kTypeDoubleArray:
                value.data.clear();
                value.count = AttributeText::ParseList(AttributeText::kDoubleArray,
                                                       line->text().toStdString(), value.data);
                break;
            default:
                break;
        }
    }
    if (auto* window = qobject_cast<Gui*>(parentWidget())) {
        window->SetFileParam(m_path, m_parameters);
    }
    close();
}
