#pragma once
// Map scales of web-map tiles: metres per image pixel at a latitude (degrees) and a zoom level,
// by the OpenStreetMap tile formula (whole zoom levels) and the Google Maps formula (fractional
// zoom levels count). Computed in floating point; zoom levels outside kMinZoom..kMaxZoom, and
// numbers that are not finite, are refused (no value).
#include <optional>

namespace MapScale {

constexpr double kMinZoom = 0.0;
constexpr double kMaxZoom = 30.0;

std::optional<double> OpenStreetMap(double latitude, double zoom);
std::optional<double> GoogleMaps(double latitude, double zoom);

}  // namespace MapScale
