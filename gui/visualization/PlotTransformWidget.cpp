#include "gui/visualization/PlotTransformWidget.h"

PlotTransformWidget::PlotTransformWidget(QWidget* parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_stack(new QStackedWidget()) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_stack, 0, 0);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack->setMinimumHeight(200);
}

PlotTransformWidget::~PlotTransformWidget() = default;
