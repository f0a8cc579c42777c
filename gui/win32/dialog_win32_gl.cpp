// OpenGL picture controls with WGL. The drawing surface is a pop-up window
// owned by the dialog and kept exactly over the picture control's rectangle,
// not the control itself: some GL drivers (Wine's among them) leave a GL
// surface inside a dialog's child window black, while a top-level window
// always shows. To the dialog it is the picture: it paints on request and
// passes its mouse messages on in the dialog's coordinates. One device
// context and one rendering context live as long as the picture; the
// context is current only while the dialog draws.
#include "gui/win32/dialog_win32.h"

namespace varnol::dialog {

namespace {

constexpr wchar_t kPictureClass[] = L"VarnolGlPicture";

struct PictureOwner {
    Window* window;
    int id;
};

PictureOwner* ownerOf(HWND popup) { return reinterpret_cast<PictureOwner*>(GetWindowLongPtrW(popup, GWLP_USERDATA)); }

LRESULT CALLBACK pictureProcedure(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(popup, message, wParam, lParam);
    }
    PictureOwner* owner = ownerOf(popup);
    if (owner == nullptr) return DefWindowProcW(popup, message, wParam, lParam);
    Window& window = *owner->window;
    switch (message) {
    case WM_ERASEBKGND: return 1;  // GL covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(popup, &paint);
        EndPaint(popup, &paint);
        Event event;
        event.kind = EventKind::paint;
        event.control = owner->id;
        window.deliver(event);
        return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // the dialog stays the active window
    case WM_SETCURSOR:
        if (window.cursor != nullptr) {
            SetCursor(window.cursor);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        MapWindowPoints(popup, window.dialog, &point, 1);
        win32::deliverMouse(window, message, wParam, point);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(window.dialog, &point);
        win32::deliverMouse(window, message, wParam, point);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(popup, message, wParam, lParam);
}

bool registerPictureClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW pictureClass = {};
    pictureClass.cbSize = sizeof pictureClass;
    pictureClass.style = CS_OWNDC;  // the device context stays the picture's own
    pictureClass.lpfnWndProc = pictureProcedure;
    pictureClass.hInstance = GetModuleHandleW(nullptr);
    pictureClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    pictureClass.lpszClassName = kPictureClass;
    registered = RegisterClassExW(&pictureClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// RGBA, 24 colour bits, 8 depth bits, double buffered, drawing to a window
// with OpenGL, main plane; the closest format the system has.
bool setPixelFormat(HDC deviceContext) {
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 24;
    wanted.cDepthBits = 8;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(deviceContext, &wanted);
    return format != 0 && SetPixelFormat(deviceContext, format, &wanted) != FALSE;
}

GlPicture* pictureOf(Window& window, int id) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->gl.renderingContext == nullptr) return nullptr;
    return &control->gl;
}

// The picture control's rectangle on the screen.
RECT screenRect(const Win32Control& control) {
    RECT rect;
    GetWindowRect(control.handle, &rect);
    return rect;
}

}  // namespace

namespace win32 {

void placeGlPictures(Window& window) {
    if (window.dialog == nullptr) return;
    const bool shown = IsWindowVisible(window.dialog) != FALSE && IsIconic(window.dialog) == FALSE;
    for (auto& [id, control] : window.controls) {
        if (control.gl.popup == nullptr) continue;
        const RECT rect = screenRect(control);
        SetWindowPos(control.gl.popup, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
}

void destroyGlPictures(Window& window) {
    for (auto& [id, control] : window.controls) {
        if (control.gl.popup != nullptr) glDeleteContext(window, id);
    }
}

}  // namespace win32

bool glCreateContext(Window& window, int id) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr || control->source->kind != ControlKind::picture) {
        return false;
    }
    if (control->gl.popup != nullptr) glDeleteContext(window, id);
    if (!registerPictureClass()) return false;

    auto* owner = new PictureOwner{&window, id};
    const RECT rect = screenRect(*control);
    HWND popup = CreateWindowExW(WS_EX_NOACTIVATE, kPictureClass, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, window.dialog,
                                 nullptr, GetModuleHandleW(nullptr), owner);
    if (popup == nullptr) {
        delete owner;
        return false;
    }
    GlPicture& gl = control->gl;
    gl.popup = popup;
    gl.deviceContext = GetDC(popup);
    if (gl.deviceContext != nullptr && setPixelFormat(gl.deviceContext)) {
        gl.renderingContext = wglCreateContext(gl.deviceContext);
    }
    if (gl.renderingContext == nullptr) {
        glDeleteContext(window, id);
        return false;
    }
    win32::placeGlPictures(window);
    return true;
}

bool glMakeCurrent(Window& window, int id) {
    GlPicture* gl = pictureOf(window, id);
    return gl != nullptr && wglMakeCurrent(gl->deviceContext, gl->renderingContext) != FALSE;
}

void glSwapBuffers(Window& window, int id) {
    if (GlPicture* gl = pictureOf(window, id)) SwapBuffers(gl->deviceContext);
}

void glReleaseCurrent(Window& window, int id) {
    (void)window;
    (void)id;
    wglMakeCurrent(nullptr, nullptr);
}

void glDeleteContext(Window& window, int id) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->gl.popup == nullptr) return;
    GlPicture& gl = control->gl;
    if (gl.renderingContext != nullptr) {
        if (wglGetCurrentContext() == gl.renderingContext) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(gl.renderingContext);
    }
    if (gl.deviceContext != nullptr) ReleaseDC(gl.popup, gl.deviceContext);
    PictureOwner* owner = ownerOf(gl.popup);
    SetWindowLongPtrW(gl.popup, GWLP_USERDATA, 0);  // no more events from it
    DestroyWindow(gl.popup);
    delete owner;
    gl = GlPicture{};
}

}  // namespace varnol::dialog
