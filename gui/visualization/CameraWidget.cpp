#include "gui/visualization/CameraWidget.h"

#include "gui/FileText.h"

#include <QResizeEvent>

CameraWidget::CameraWidget(const std::string& title, QWidget* parent)
    : QWidget(parent), m_layout(this) {
    m_layout.setSpacing(5);
    m_layout.setContentsMargins(0, 0, 0, 0);
    // A stream's name comes from the recording or the camera: shown as written, on its line.
    m_title.setTextFormat(Qt::PlainText);
    m_title.setText(FileText::Shown(title));
    m_titleFont = font();
    m_titleFont.setWeight(QFont::Bold);
    m_title.setFont(m_titleFont);
    m_title.setAlignment(Qt::AlignCenter);
    m_layout.addWidget(&m_title);
    m_image.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout.addWidget(&m_image);
    m_image.setAlignment(Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter);
    m_image.setMinimumSize(200, 200);
}

CameraWidget::~CameraWidget() {
    // The labels are members: take them out of the layout before it and they go.
    m_layout.removeWidget(&m_image);
    m_layout.removeWidget(&m_title);
}

void CameraWidget::SetImage(const QPixmap& image) {
    m_last = image;
    m_hasImage = true;
    ShowScaled();
}

void CameraWidget::resizeEvent(QResizeEvent* event) {
    if (m_hasImage) {
        ShowScaled();
    }
    QWidget::resizeEvent(event);
}

void CameraWidget::ShowScaled() {
    m_shown = m_last.scaled(m_image.width(), m_image.height(), Qt::KeepAspectRatio,
                            Qt::FastTransformation);
    m_image.setPixmap(m_shown);
}
