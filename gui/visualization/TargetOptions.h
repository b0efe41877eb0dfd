#pragma once
// How targets, the map background and tracks are drawn: a plain value kept by the main window
// (under its options mutex) and copied into every plot window when it opens. Colours are
// Qt::GlobalColor values and symbols QCPScatterStyle shapes. No lock and no behaviour of its own.
#include <qcustomplot.h>

#include <QtGlobal>
#include <string>

struct TargetOptions {
    // The map scale at the default latitude (the equator) and web-map zoom level 18: the
    // earth's circumference over 2^(18 + 8) pixels.
    static constexpr double kDefaultZoom = 18.0;
    static constexpr float kDefaultLat = 0.0f;
    static constexpr float kDefaultLng = 0.0f;
    static constexpr float kDefaultMPerPx = static_cast<float>(40075016.686 / 67108864.0);

    double MinX = -20.0;
    double MaxX = 20.0;
    double MinY = 0.0;
    double MaxY = 20.0;
    double VelocityThres = 1.0;
    bool HideSlow = true;
    Qt::GlobalColor ColorPosSlow = Qt::darkBlue;
    Qt::GlobalColor ColorPosFast = Qt::blue;
    Qt::GlobalColor ColorNegSlow = Qt::darkRed;
    Qt::GlobalColor ColorNegFast = Qt::red;
    QCPScatterStyle::ScatterShape FillPosSlow = QCPScatterStyle::ssDisc;
    QCPScatterStyle::ScatterShape FillPosFast = QCPScatterStyle::ssDisc;
    QCPScatterStyle::ScatterShape FillNegSlow = QCPScatterStyle::ssDisc;
    QCPScatterStyle::ScatterShape FillNegFast = QCPScatterStyle::ssDisc;
    int32_t TargetSize = 5;
    std::string Map;
    double Zoom = kDefaultZoom;
    float mPerPx = kDefaultMPerPx;
    float Lat = kDefaultLat;
    float Lng = kDefaultLng;
    bool UseGoogle = false;
    bool UseOSM = false;
    int32_t PosX = 0;
    int32_t PosY = 0;
    float Orient = 0.0f;
    bool ValidTransform = false;
    float Transform11 = 1.0f;
    float Transform12 = 0.0f;
    float Transform13 = 0.0f;
    float Transform21 = 0.0f;
    float Transform22 = 1.0f;
    float Transform23 = 0.0f;
    float Transform31 = 0.0f;
    float Transform32 = 0.0f;
    float Transform33 = 1.0f;
    bool ShowAreas = false;
    Qt::GlobalColor LineColor = Qt::red;
    int32_t LineWidth = 3;
    Qt::GlobalColor CenterColor = Qt::red;
    QCPScatterStyle::ScatterShape CenterShape = QCPScatterStyle::ssPlus;
    Qt::GlobalColor DetectionsColor = Qt::blue;
    QCPScatterStyle::ScatterShape DetectionsFill = QCPScatterStyle::ssCircle;
    std::string Path = "TargetOptions.conf";
};
