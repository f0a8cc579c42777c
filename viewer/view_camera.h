// The viewer's camera: an orthographic view of the z = 0 plane that the user
// pans (right-button drag) and zooms (middle-button drag). It never rotates.
#pragma once

namespace varnol {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return *this * (1.0f / s); }
};

// The picture is 300 x 300 pixels; at the default zoom one world unit is one
// pixel and the world rectangle 0..300 x 0..300 is in view.
constexpr int kPictureSize = 300;
constexpr float kMinimumHalfExtent = 0.001f;

struct ViewCamera {
    Vec3 direction{0.0f, 0.0f, -1.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 target{150.0f, 150.0f, -75.0f};
    float halfExtent = 75.0f;  // the view is 4 x halfExtent world units wide
};

// Mouse drags over the picture. Start is relative to the picture's top-left
// corner; previous and current are screen positions.
struct DragState {
    bool zooming = false;
    bool panning = false;
    int startX = 0;
    int startY = 0;
    int previousX = 0;
    int previousY = 0;
    int currentX = 0;
    int currentY = 0;
};

void resetView(ViewCamera& camera);

// One mouse move of a zoom drag: moving up zooms out, down zooms in, by 0.5 %
// of the extent per pixel, keeping the drag's start point where it is.
void zoomView(ViewCamera& camera, const DragState& drag);

// One mouse move of a pan drag: the scene follows the mouse at any zoom.
void panView(ViewCamera& camera, const DragState& drag);

}  // namespace varnol
