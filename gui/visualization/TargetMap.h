#pragma once
// The ground plane the detection-list and tracker plots draw on: metres with the radar at (0, 0),
// x across, y away from the radar. With a map image from the target options, the image lies
// behind the targets (its pixel PosX, PosY at the radar, mPerPx metres a pixel, rows against y),
// the plot ranges turn with the radar's orientation, and targets reach map coordinates through a
// rotation by -Orient degrees and then, when fitted, the map transform.
//
// Threads: Load and Place on the GUI thread while the plot is set up; Map on the worker thread
// under the window's plot mutex; the map transform changes only under that mutex.
#include "gui/visualization/TargetOptions.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>

class QCustomPlot;

// A target point handed to the map adjustment: plot coordinates and its Qt::GlobalColor.
struct MapPoint {
    double x = 0.0;
    double y = 0.0;
    int32_t colour = 0;
};

class TargetMap {
public:
    // Loads the options' map (none when its path is empty or the image has no pixels), places it
    // and turns the ranges. Corners stay in double precision.
    void Load(const TargetOptions& options);
    // Puts the map image on a layer "map" under the page's "main" layer; nothing without a map.
    void Place(QCustomPlot& page) const;

    bool HasMap() const { return m_valid; }
    // Plot coordinates of the image's top-left and bottom-right corners.
    QPointF TopLeft() const { return m_topLeft; }
    QPointF BottomRight() const { return m_bottomRight; }
    // The plot ranges: the options' ranges, turned into map coordinates with a map.
    double MinX() const { return m_minX; }
    double MaxX() const { return m_maxX; }
    double MinY() const { return m_minY; }
    double MaxY() const { return m_maxY; }

    void SetMapTransform(const QTransform& transform) {
        m_transform = transform;
        m_transformValid = true;
    }
    const QTransform& MapTransform() const { return m_transform; }
    bool MapTransformValid() const { return m_transformValid; }

    // A target's position in plot coordinates; without a map it is used unchanged.
    QPointF Map(double x, double y) const;

private:
    QPixmap m_pixmap;
    bool m_valid = false;
    QTransform m_rotation;
    QTransform m_transform;
    bool m_transformValid = false;
    QPointF m_topLeft;
    QPointF m_bottomRight;
    double m_minX = 0.0;
    double m_maxX = 0.0;
    double m_minY = 0.0;
    double m_maxY = 0.0;
};
