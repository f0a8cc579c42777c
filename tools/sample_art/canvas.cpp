/*
 * Rasterises the shapes that the sample's sprites are drawn from, by plain scanning: a shape walks
 * the whole canvas, tests the centre of each pixel (x + 0.5, y + 0.5) and writes the hits. Later
 * shapes overwrite earlier ones, and drawing with colour 0 erases back to transparent. Both kinds
 * of canvas store their rows one after another, so pixel (x, y) sits at y * width + x. The outline
 * pass reads what is already drawn, so it has to follow the shapes it should surround.
 */
#include "tools/sample_art/canvas.h"

#include <algorithm>
#include <cmath>

namespace varnol::sample_art {

namespace {

constexpr float kPi = 3.14159265f;

// Even-odd rule: counts the edges that a ray running right from (x, y) crosses, and an odd count
// means inside. The comparison of the two y tests also drops horizontal edges, so b.y - a.y is
// never zero in the division.
bool insidePolygon(const std::vector<Point>& corners, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const Point& a = corners[i];
        const Point& b = corners[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// `length` is the squared length, which saves a root; t is how far along the segment the nearest
// point lies. Clamping t gives strokes their round ends: for (0,0)-(10,0) and the point (13,4), t
// = 1.3 becomes 1 and the distance is 5. A segment of no length counts as a point.
float distanceToSegment(Point p, Point a, Point b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = dx * dx + dy * dy;
    float t = length > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float x = a.x + t * dx - p.x;
    const float y = a.y + t * dy - p.y;
    return std::sqrt(x * x + y * y);
}

}  // namespace

IndexedCanvas::IndexedCanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

uint8_t IndexedCanvas::at(int x, int y) const {
    // Reading outside the canvas gives transparent, so outline() can look at all four neighbours
    // of a border pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void IndexedCanvas::set(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void IndexedCanvas::fillEllipse(float cx, float cy, float rx, float ry, uint8_t colour) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float dx = (x + 0.5f - cx) / rx;
            const float dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) set(x, y, colour);
        }
    }
}

void IndexedCanvas::fillRect(float left, float top, float right, float bottom, uint8_t colour) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (x + 0.5f >= left && x + 0.5f <= right && y + 0.5f >= top && y + 0.5f <= bottom) set(x, y, colour);
        }
    }
}

void IndexedCanvas::fillPolygon(const std::vector<Point>& corners, uint8_t colour) {
    if (corners.size() < 3) return;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (insidePolygon(corners, x + 0.5f, y + 0.5f)) set(x, y, colour);
        }
    }
}

void IndexedCanvas::line(Point from, Point to, float width, uint8_t colour) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (distanceToSegment({x + 0.5f, y + 0.5f}, from, to) <= width / 2.0f) set(x, y, colour);
        }
    }
}

void IndexedCanvas::star(float cx, float cy, float outer, float inner, uint8_t colour) {
    std::vector<Point> corners;
    // Ten corners 36 degrees apart, alternating between the outer and inner radius; corner 0
    // points straight up because y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const float radius = i % 2 == 0 ? outer : inner;
        const float angle = static_cast<float>(i) * kPi / 5.0f;
        corners.push_back({cx + radius * std::sin(angle), cy - radius * std::cos(angle)});
    }
    fillPolygon(corners, colour);
}

void IndexedCanvas::outline(uint8_t colour) {
    // Edges are collected before any is painted. Painted at once, a new outline pixel would count
    // as drawn and the colour would run on across the row.
    std::vector<uint8_t> edge(pixels_.size(), 0);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (at(x, y) != 0) continue;
            if (at(x - 1, y) != 0 || at(x + 1, y) != 0 || at(x, y - 1) != 0 || at(x, y + 1) != 0) {
                edge[static_cast<size_t>(y) * width_ + x] = 1;
            }
        }
    }
    for (size_t i = 0; i < edge.size(); ++i) {
        if (edge[i] != 0) pixels_[i] = colour;
    }
}

IndexedCanvas IndexedCanvas::mirrored() const {
    IndexedCanvas flipped(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) flipped.set(width_ - 1 - x, y, at(x, y));
    }
    return flipped;
}

RgbaCanvas::RgbaCanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, Rgba{0, 0, 0, 0}) {}

void RgbaCanvas::arc(float cx, float cy, float innerRadius, float outerRadius, float from, float to,
                     Rgba colour) {
    const float low = std::min(from, to);
    const float high = std::max(from, to);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            const float radius = std::sqrt(dx * dx + dy * dy);
            if (radius < innerRadius || radius > outerRadius) continue;
            float angle = std::atan2(dx, -dy) * 180.0f / kPi;  // clockwise from up
            // atan2 gives -180 to 180, so a band across straight down needs the wrap: from 150 to
            // 210, a pixel at -170 becomes 190 and is kept.
            if (angle < low - 180.0f) angle += 360.0f;
            if (angle < low || angle > high) continue;
            // Brightest at `to`, fading out towards `from` and at both rims.
            const float along = (angle - from) / (to - from);
            // 0 at both rims and 1 midway; the factor 1.5 below keeps the middle third of the band
            // at full strength.
            const float across = 1.0f - std::fabs((radius - innerRadius) / (outerRadius - innerRadius) * 2.0f - 1.0f);
            const float strength = std::clamp(along, 0.0f, 1.0f) * std::clamp(across * 1.5f, 0.0f, 1.0f);
            Rgba& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
            // The pixel is replaced, not blended, so a later arc wipes out an earlier one where
            // they overlap.
            pixel = {colour.red, colour.green, colour.blue, static_cast<uint8_t>(colour.alpha * strength)};
        }
    }
}

}  // namespace varnol::sample_art
