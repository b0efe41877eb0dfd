#pragma once
// The plot area of a window: a stack that holds the two plot pages in the same place, and the
// map-adjustment overlay lying exactly over them in the same grid cell (hidden until the window
// shows it). GUI thread only.
#include <QGridLayout>
#include <QStackedWidget>
#include <QWidget>

class TransformationWidget;

class PlotTransformWidget : public QWidget {
public:
    explicit PlotTransformWidget(QWidget* parent);
    ~PlotTransformWidget() override;

    QStackedWidget& Stack() { return *m_stack; }
    TransformationWidget& Overlay() { return *m_overlay; }
    // Makes the overlay visible above the pages, or hides it below them.
    void ShowOverlay();
    void HideOverlay();

private:
    QStackedWidget* m_stack;
    TransformationWidget* m_overlay;
    QGridLayout* m_layout;
};
