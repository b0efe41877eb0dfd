#pragma once
// The newest image of one camera stream beside the radar plots, under a bold title, scaled to
// the space it has (aspect ratio kept). The window hands it each pending image from its refresh.
// GUI thread only.
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

class QResizeEvent;

class CameraWidget : public QWidget {
public:
    CameraWidget(const std::string& title, QWidget* parent);
    ~CameraWidget() override;

    void SetImage(const QPixmap& image);

    bool HasImage() const { return m_hasImage; }
    // The last image at full size.
    const QPixmap& Image() const { return m_last; }
    const QLabel& ImageLabel() const { return m_image; }
    const QLabel& TitleLabel() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowScaled();

    QVBoxLayout m_layout;
    QLabel m_title;
    QFont m_titleFont;
    QLabel m_image;
    bool m_hasImage = false;
    QPixmap m_last;
    QPixmap m_shown;
};
