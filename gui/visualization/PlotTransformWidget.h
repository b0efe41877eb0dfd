#pragma once
// The plot area of a window: a stack that holds the two plot pages in the same place, in a grid
// layout where the map-adjustment overlay will lie exactly over them. GUI thread only.
#include <QGridLayout>
#include <QStackedWidget>
#include <QWidget>

class PlotTransformWidget : public QWidget {
public:
    explicit PlotTransformWidget(QWidget* parent);
    ~PlotTransformWidget() override;

    QStackedWidget& Stack() { return *m_stack; }

private:
    QGridLayout* m_layout;
    QStackedWidget* m_stack;
};
