// Small drawing surfaces for the sample character: a palette-indexed canvas
// (index 0 is transparent) with filled shapes and an outline pass, and an
// RGBA canvas for translucent effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnol::sample_art {

struct Point {
    float x;
    float y;
};

class IndexedCanvas {
public:
    IndexedCanvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t at(int x, int y) const;
    void set(int x, int y, uint8_t colour);
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // Pixels whose centre lies inside the shape.
    void fillEllipse(float cx, float cy, float rx, float ry, uint8_t colour);
    void fillRect(float left, float top, float right, float bottom, uint8_t colour);
    void fillPolygon(const std::vector<Point>& corners, uint8_t colour);
    // A stroke of the given width between two points, with round ends.
    void line(Point from, Point to, float width, uint8_t colour);
    // A five-pointed star.
    void star(float cx, float cy, float outer, float inner, uint8_t colour);
    // Paints every transparent pixel next to a drawn one.
    void outline(uint8_t colour);
    // Left-right mirror image.
    IndexedCanvas mirrored() const;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

struct Rgba {
    uint8_t red, green, blue, alpha;
};

class RgbaCanvas {
public:
    RgbaCanvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Draws a translucent band between two radii and two angles (degrees,
    // clockwise from straight up), fading from transparent at `from` to
    // `peakAlpha` at `to`.
    void arc(float cx, float cy, float innerRadius, float outerRadius, float from, float to, Rgba colour);

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

}  // namespace varnol::sample_art
