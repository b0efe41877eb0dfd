/*
 * Stacks the plot pages and the map-adjustment overlay in one grid cell, so that both fill the
 * same area. The overlay starts hidden, and ShowOverlay and HideOverlay also change its stacking
 * order.
 */
#include "gui/visualization/PlotTransformWidget.h"

#include "gui/visualization/TransformationWidget.h"

namespace {

// Pixels of a drag that make a shear of 1.
constexpr int kShearPixels = 100;

}  // namespace

PlotTransformWidget::PlotTransformWidget(QWidget* parent)
    : QWidget(parent),
      m_stack(new QStackedWidget()),
      m_overlay(new TransformationWidget(kShearPixels, kShearPixels, this)),
      m_layout(new QGridLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_stack, 0, 0);
    // Same cell as the stack, so the overlay lies exactly over the pages.
    m_layout->addWidget(m_overlay, 0, 0);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_overlay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack->setMinimumHeight(200);
    m_overlay->hide();
}

PlotTransformWidget::~PlotTransformWidget() = default;

void PlotTransformWidget::ShowOverlay() {
    m_overlay->show();
    // Raised as well, so it stays above the pages in the shared cell.
    m_overlay->raise();
}

void PlotTransformWidget::HideOverlay() {
    m_overlay->hide();
    // Lowered below the pages so it cannot cover them when it is shown again without a raise.
    m_overlay->lower();
}
