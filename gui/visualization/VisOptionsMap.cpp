// The target options dialog's map section: the map image and its preview, the scale typed or
// computed from a web-map zoom level, and the radar's position and orientation from the edits
// and from the marker over the preview.
#include "gui/WindowNumbers.h"
#include "gui/visualization/MapScale.h"
#include "gui/visualization/VisOptionsDialog.h"

#include <QFileDialog>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A radar placed this close (preview pixels) to a side of the picture looks into the map.
constexpr int kNearSide = 50;

// Numbers typed into the map edits, as the window's language writes them.
std::optional<double> ReadNumber(const QLineEdit& edit) {
    double value = 0.0;
    if (!WindowNumbers::ReadFinite(edit.text(), value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string VisOptionsDialog::FormatNumber(double value) {
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.find(',');
        if (point == std::string::npos) {
            return text;
        }
        text[point] = '.';
    }
    while (text.size() > point + 2 && text.back() == '0') {
        text.pop_back();
    }
    return text;
}

void VisOptionsDialog::browseMap() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("Select map"), m_mapFolder,
                                     QString::fromLatin1("(*.png *.jpg *.jpeg *.gif *.bmp)"));
    if (chosen.isEmpty()) {
        return;
    }
    m_mapFolder = chosen.left(chosen.lastIndexOf('/') + 1);
    m_mapEdit.setText(chosen);
    LoadMap(chosen);
}

void VisOptionsDialog::pathEdited() {
    LoadMap(m_mapEdit.text());
}

void VisOptionsDialog::LoadMap(const QString& path) {
    m_map = QPixmap(path);
    const int before = m_preview.height();
    if (m_map->isNull()) {
        m_preview.setPixmap(QPixmap());
    } else {
        // The dialog grows for a picture at the preview's width only as far as its screen has
        // room below it; a picture that needs more is shown smaller, whole (a picture larger
        // than its preview would push the dialog's buttons off the screen).
        const int below = screen()->availableGeometry().bottom() - frameGeometry().bottom();
        const QSize room(m_preview.width(), before + std::max(0, below));
        QPixmap picture = m_map->scaledToWidth(m_preview.width(), Qt::FastTransformation);
        if (picture.height() > room.height()) {
            picture = m_map->scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        m_preview.setPixmap(picture);
    }
    resize(width(), height() + ShownSize().height() - before);
    UpdateMapLabel();
}

void VisOptionsDialog::resizeEvent(QResizeEvent* event) {
    BaseDialog::resizeEvent(event);
    if (!m_map) {
        return;
    }
    if (!m_map->isNull() && event->spontaneous()) {
        FitPreview();
    }
    UpdateMapLabel();
}

// The preview's own size changes also come from the layout (the first showing, the splitter):
// a picture left larger than the preview is fitted, so the whole map stays in view, and the
// marker always gets the geometry of the picture as it is shown.
bool VisOptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_preview && event->type() == QEvent::Resize && m_map) {
        const QSize shown = ShownSize();
        if (!m_map->isNull() &&
            (shown.width() > m_preview.width() || shown.height() > m_preview.height())) {
            FitPreview();
        }
        UpdateMapLabel();
    }
    return BaseDialog::eventFilter(watched, event);
}

void VisOptionsDialog::FitPreview() {
    m_preview.setPixmap(
        m_map->scaled(m_preview.size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

QSize VisOptionsDialog::ShownSize() const {
    return m_preview.pixmap(Qt::ReturnByValue).size();
}

float VisOptionsDialog::DisplayScale() const {
    if (!m_map || m_map->width() == 0) {
        return 0.0f;
    }
    return static_cast<float>(ShownSize().width()) / static_cast<float>(m_map->width());
}

QPoint VisOptionsDialog::PictureOffset() const {
    const QSize shown = ShownSize();
    return {(m_preview.width() - shown.width()) / 2, (m_preview.height() - shown.height()) / 2};
}

void VisOptionsDialog::UpdateMapLabel() {
    if (!m_map) {
        return;
    }
    const QSize shown = ShownSize();
    const QPoint offset = PictureOffset();
    m_mapLabel.SetMapGeometry(offset.x(), offset.y(), DisplayScale(),
                              std::max(shown.width(), shown.height()));
}

void VisOptionsDialog::useOSM(bool on) {
    if (on) {
        m_googleBox.setChecked(false);
    }
    useScale(on);
}

void VisOptionsDialog::useGoogle(bool on) {
    if (on) {
        m_osmBox.setChecked(false);
    }
    useScale(on);
}

void VisOptionsDialog::useScale(bool on) {
    m_scaleEdit.setEnabled(!on);
    m_latEdit.setEnabled(on);
    m_lngEdit.setEnabled(on);
    m_zoomEdit.setEnabled(on);
    if (on) {
        updateScale();
    }
}

// A latitude or zoom level that is no number, or a zoom the formula cannot serve, leaves the
// scale as it is; Save names the field.
void VisOptionsDialog::updateScale() {
    const bool osm = m_osmBox.isChecked();
    if (!osm && !m_googleBox.isChecked()) {
        return;
    }
    const auto latitude = ReadNumber(m_latEdit);
    const auto zoom = ReadNumber(m_zoomEdit);
    if (!latitude || !zoom) {
        return;
    }
    const auto scale =
        osm ? MapScale::OpenStreetMap(*latitude, *zoom) : MapScale::GoogleMaps(*latitude, *zoom);
    if (scale) {
        m_scaleEdit.setText(WindowNumbers::Shown(FormatNumber(*scale)));
    }
}

void VisOptionsDialog::posEdited() {
    int64_t x = 0;
    int64_t y = 0;
    if (WindowNumbers::ReadWhole(m_posXEdit.text(), INT32_MIN, INT32_MAX, x) &&
        WindowNumbers::ReadWhole(m_posYEdit.text(), INT32_MIN, INT32_MAX, y)) {
        m_mapLabel.SetRadarPosition(static_cast<int>(x), static_cast<int>(y));
    }
}

void VisOptionsDialog::orientEdited() {
    if (const auto orientation = ReadNumber(m_orientEdit)) {
        m_mapLabel.SetRadarOrientation(static_cast<float>(*orientation));
    }
}

void VisOptionsDialog::orientChanged(float orientation) {
    m_orientEdit.setText(WindowNumbers::Shown(FormatNumber(orientation)));
}

void VisOptionsDialog::posChanged(QPointF point) {
    const float scale = DisplayScale();
    if (scale <= 0.0f) {
        return;  // no map shown: no map position to take
    }
    const QPoint offset = PictureOffset();
    const double dx = point.x() - offset.x();
    const double dy = point.y() - offset.y();
    const int x = static_cast<int>(dx / scale);
    const int y = static_cast<int>(dy / scale);
    m_mapLabel.SetRadarPosition(x, y);
    m_posXEdit.setText(WindowNumbers::Number(static_cast<int64_t>(x)));
    m_posYEdit.setText(WindowNumbers::Number(static_cast<int64_t>(y)));

    const QSize shown = ShownSize();
    const int xi = static_cast<int>(dx);
    const int yi = static_cast<int>(dy);
    const bool left = xi < kNearSide;
    const bool top = yi < kNearSide;
    const bool bottom = shown.height() - yi < kNearSide;
    const bool right = shown.width() - xi < kNearSide;
    std::optional<float> orientation;
    if (bottom && left) {
        orientation = 45.0f;
    } else if (left && top) {
        orientation = 135.0f;
    } else if (top && right) {
        orientation = 225.0f;
    } else if (bottom && right) {
        orientation = 315.0f;
    } else if (left) {
        orientation = 90.0f;
    } else if (top) {
        orientation = 180.0f;
    } else if (right) {
        orientation = 270.0f;
    } else if (bottom) {
        orientation = 0.0f;
    }
    if (orientation) {
        m_mapLabel.SetRadarOrientation(*orientation);
        orientChanged(*orientation);
    }
}
