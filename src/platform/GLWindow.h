// The GL window system below the render device: GLX here, where the renderer was written
// for WGL. SDL makes the window and its context; this layer answers what SDL does not:
// the current context (render targets return to it), the swap interval, the window
// system's extensions and the largest multisample count of any frame-buffer
// configuration. It reaches GLX through the process's already loaded GL library, so it
// needs no link of its own; without a GL library or a current context every call fails
// cleanly. Main thread only.
#pragma once

namespace platform
{
struct GLContextHandle
{
    void* display = nullptr;
    unsigned long drawable = 0;
    void* context = nullptr;
};

// The context current on this thread; false when there is none.
bool GetCurrentGLContext(GLContextHandle* handle);
bool MakeGLContextCurrent(const GLContextHandle& handle);

// The window system's extensions of the current context, named as the renderer tests
// them: "WGL_ARB_extensions_string" always, "WGL_ARB_pixel_format" with GLX 1.3,
// "WGL_ARB_multisample" with GLX_ARB_multisample, "WGL_EXT_swap_control" with a swap
// control extension. P-buffer render-to-texture does not exist under GLX, so
// "WGL_ARB_pbuffer" and "WGL_ARB_render_texture" are never reported. Null without a
// current context. The text stays valid until the next call.
const char* GLWindowExtensionString();

// Sets the buffer swap interval of the current drawable; false when no swap control
// extension is present or it refuses the value.
bool SetSwapInterval(int interval);

// Keeps the GL vendor library and its DRI driver loaded until the process ends. Closing
// the display would unload them, and the driver leaves an allocation behind on unload
// that then belongs to no module; pinned, it stays attributable to the driver.
void KeepGLDriverLoaded();

// The game window as the X server knows it: SDL's drawing window (the client area)
// inside its managed top-level window, on the display SDL opened; SDL's lock functions
// guard that display. All zero: no window.
struct NativeWindow
{
    void* display = nullptr;
    unsigned long window = 0;
    unsigned long frame = 0;
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
};

// Maps the window (the window manager shows it normally) and flushes the request.
bool ShowNativeWindow(const NativeWindow& window);
// Puts the top-level window above its siblings.
bool RaiseNativeWindow(const NativeWindow& window);
// Gives the drawing window the keyboard focus; false while it is not viewable, where the
// X server would refuse with an error.
bool FocusNativeWindow(const NativeWindow& window);
// The drawing window's size in pixels.
bool GetNativeWindowSize(const NativeWindow& window, int* width, int* height);

// Whether another program holds the pointer grab of the window's display (only its
// display and lock functions are used; the window may not exist yet), asked again for up
// to `waitMs`. SDL's switch to full screen grabs the pointer and waits for that grab
// without end, so the render device asks first. False when it cannot be asked.
bool PointerHeldElsewhere(const NativeWindow& window, int waitMs);

// The largest GLX_SAMPLES of any frame-buffer configuration of the display; -1 when
// the configurations cannot be read.
int QueryMaxSamples();

// An off-screen p-buffer of 8-bit RGBA with the depth and stencil bits asked for, and a
// context on it that shares objects with the given (window's) context.
struct PbufferRequest
{
    int width = 0;
    int height = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool doubleBuffered = false;
};
enum PbufferResult
{
    PBUFFER_OK = 0,
    PBUFFER_NO_FORMAT,
    PBUFFER_SIZE_MISMATCH,
    PBUFFER_FAILED,
};
// On success out holds the p-buffer as its drawable and its own context; on failure out
// is empty and nothing is left behind.
PbufferResult CreateGLPbuffer(const GLContextHandle& share, const PbufferRequest& request,
                              GLContextHandle* out);
// Destroys the context and the p-buffer of a handle made above and empties it; the
// handle's context must not be current.
void DestroyGLPbuffer(GLContextHandle* handle);
void SwapGLBuffers(const GLContextHandle& handle);
} // namespace platform
