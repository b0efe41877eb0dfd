/*
 * Converts a latitude and zoom level into metres per tile pixel, scaling the circumference or the
 * zoom-0 resolution by the latitude's cosine; fabs keeps the result positive where the cosine is
 * negative.
 */
#include "gui/visualization/MapScale.h"

#include <cmath>

namespace MapScale {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEquator = 40075016.686;         // metres, spread over 2^(zoom + 8) pixels
constexpr double kGoogleZoomZero = 156543.03392;  // metres per pixel at zoom 0 on the equator

bool Served(double latitude, double zoom) {
    return std::isfinite(latitude) && std::isfinite(zoom) && zoom >= kMinZoom && zoom <= kMaxZoom;
}

}  // namespace

std::optional<double> OpenStreetMap(double latitude, double zoom) {
    if (!Served(latitude, zoom)) {
        return std::nullopt;
    }
    // The zoom is truncated, e.g. 2.7 gives 2^(2 + 8) = 1024 pixels around the equator.
    const double pixels = std::ldexp(1.0, static_cast<int>(std::trunc(zoom)) + 8);
    return std::fabs(std::cos(latitude * kPi / 180.0) * kEquator / pixels);
}

std::optional<double> GoogleMaps(double latitude, double zoom) {
    if (!Served(latitude, zoom)) {
        return std::nullopt;
    }
    // A fractional zoom counts here, e.g. zoom 2.5 divides by about 5.66.
    return std::fabs(std::cos(latitude * kPi / 180.0) * kGoogleZoomZero / std::pow(2.0, zoom));
}

}  // namespace MapScale
