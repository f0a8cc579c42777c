/*
 * Each call turns one mouse step into a new target and half extent and keeps nothing itself; the
 * caller moves the previous position up to the current one between steps.
 */
#include "viewer/view_camera.h"

namespace varnol {

void resetView(ViewCamera& camera) { camera = ViewCamera{}; }

void zoomView(ViewCamera& camera, const DragState& drag) {
    const float moved = static_cast<float>(drag.previousY - drag.currentY);
    const float z = camera.halfExtent;
    float next = z + moved * z * 0.005f;
    if (next < kMinimumHalfExtent) next = kMinimumHalfExtent;
    const float size = static_cast<float>(kPictureSize);
    const float startX = static_cast<float>(drag.startX);
    const float startY = static_cast<float>(drag.startY);
    // With startX 300 and the extent going from 75 to 82.5, the target moves 15 left, so the right
    // edge stays at 300.
    camera.target = camera.target - camera.right * ((startX - 150.0f) / size * (next - z) * 4.0f);
    camera.target = camera.target + camera.up * ((startY - 150.0f) / size * (next - z) * 4.0f);
    camera.halfExtent = next;
}

void panView(ViewCamera& camera, const DragState& drag) {
    const float z = camera.halfExtent;
    // One pixel is 4 x z / 300 = z / 75 world units.
    camera.target =
        camera.target + camera.right * (static_cast<float>(drag.previousX - drag.currentX) * z / 75.0f);
    camera.target =
        camera.target - camera.up * (static_cast<float>(drag.previousY - drag.currentY) * z / 75.0f);
}

}  // namespace varnol
