/*
 * Serves native window requests, GL context handling and p-buffers through Xlib and GLX functions
 * found at run time, so a missing function becomes a failed result rather than a link error. Two
 * tables, Entries and X, are filled on first use and shared by everything below. Window requests
 * mostly pass through WithWindow, which locks the display and turns X errors into false. Context
 * queries start from the display of the current context, while p-buffer calls take theirs from the
 * handle passed in.
 */
#include "platform/GLWindow.h"

#include <GL/glx.h>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <thread>

namespace platform
{
namespace
{
// GLX and Xlib entries, looked up in the process once; null when not loaded.
struct GLXEntries
{
    Display* (*getCurrentDisplay)() = nullptr;
    GLXDrawable (*getCurrentDrawable)() = nullptr;
    GLXContext (*getCurrentContext)() = nullptr;
    Bool (*makeCurrent)(Display*, GLXDrawable, GLXContext) = nullptr;
    const char* (*queryExtensionsString)(Display*, int) = nullptr;
    Bool (*queryVersion)(Display*, int*, int*) = nullptr;
    GLXFBConfig* (*getFBConfigs)(Display*, int, int*) = nullptr;
    int (*getFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
    void (*(*getProcAddress)(const GLubyte*))() = nullptr;
    int (*defaultScreen)(Display*) = nullptr;
    int (*xFree)(void*) = nullptr;
    GLXFBConfig* (*chooseFBConfig)(Display*, int, const int*, int*) = nullptr;
    GLXPbuffer (*createPbuffer)(Display*, GLXFBConfig, const int*) = nullptr;
    void (*destroyPbuffer)(Display*, GLXPbuffer) = nullptr;
    GLXContext (*createNewContext)(Display*, GLXFBConfig, int, GLXContext, Bool) = nullptr;
    void (*destroyContext)(Display*, GLXContext) = nullptr;
    void (*queryDrawable)(Display*, GLXDrawable, int, unsigned int*) = nullptr;
    void (*swapBuffers)(Display*, GLXDrawable) = nullptr;
    bool loaded = false;
};

// T is deduced from the table field, so the looked-up address takes that field's function type.
// Nothing checks the type against the library, so a field's signature must match the real
// function.
template <typename T> void Find(T& entry, const char* name)
{
    entry = reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

const GLXEntries& Entries()
{
    static GLXEntries e;
    // Runs a single time: a name not found then stays null for the life of the process. The
    // libraries must therefore be loaded before the first call that gets here.
    if (!e.loaded)
    {
        Find(e.getCurrentDisplay, "glXGetCurrentDisplay");
        Find(e.getCurrentDrawable, "glXGetCurrentDrawable");
        Find(e.getCurrentContext, "glXGetCurrentContext");
        Find(e.makeCurrent, "glXMakeCurrent");
        Find(e.queryExtensionsString, "glXQueryExtensionsString");
        Find(e.queryVersion, "glXQueryVersion");
        Find(e.getFBConfigs, "glXGetFBConfigs");
        Find(e.getFBConfigAttrib, "glXGetFBConfigAttrib");
        Find(e.getProcAddress, "glXGetProcAddressARB");
        Find(e.defaultScreen, "XDefaultScreen");
        Find(e.xFree, "XFree");
        Find(e.chooseFBConfig, "glXChooseFBConfig");
        Find(e.createPbuffer, "glXCreatePbuffer");
        Find(e.destroyPbuffer, "glXDestroyPbuffer");
        Find(e.createNewContext, "glXCreateNewContext");
        Find(e.destroyContext, "glXDestroyContext");
        Find(e.queryDrawable, "glXQueryDrawable");
        Find(e.swapBuffers, "glXSwapBuffers");
        e.loaded = true;
    }
    return e;
}

// Null unless a context is current on the calling thread, as GLX keeps the current context per
// thread. Callers use this as their test for a usable GL.
Display* CurrentDisplay()
{
    const GLXEntries& e = Entries();
    if (!e.getCurrentDisplay || !e.getCurrentContext || !e.getCurrentContext())
        return nullptr;
    return e.getCurrentDisplay();
}

int Screen(Display* display)
{
    const GLXEntries& e = Entries();
    return e.defaultScreen ? e.defaultScreen(display) : 0;
}

// Whole-word test, as the renderer does for its own strings.
bool HasWord(const char* text, const char* word)
{
    if (!text || !word || !*word)
        return false;
    size_t length = std::strlen(word);
    // A hit inside a longer name is passed over and the search goes on: "GLX_EXT_swap_control" is
    // not found in "GLX_EXT_swap_control_tear" because "_" follows it. Testing for the start of
    // the text first keeps at[-1] inside the string.
    for (const char* at = std::strstr(text, word); at; at = std::strstr(at + 1, word))
        if ((at == text || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    return false;
}

const char* GLXExtensions(Display* display)
{
    const GLXEntries& e = Entries();
    return e.queryExtensionsString ? e.queryExtensionsString(display, Screen(display)) : nullptr;
}
// Xlib's window calls, looked up like the GLX ones (SDL has loaded the library).
struct XEntries
{
    int (*mapRaised)(Display*, Window) = nullptr;
    int (*raiseWindow)(Display*, Window) = nullptr;
    int (*setInputFocus)(Display*, Window, int, Time) = nullptr;
    Status (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    int (*grabPointer)(Display*, Window, Bool, unsigned int, int, int, Window, Cursor,
                       Time) = nullptr;
    int (*ungrabPointer)(Display*, Time) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    bool loaded = false;
};

const XEntries& X()
{
    static XEntries e;
    if (!e.loaded)
    {
        Find(e.mapRaised, "XMapRaised");
        Find(e.raiseWindow, "XRaiseWindow");
        Find(e.setInputFocus, "XSetInputFocus");
        Find(e.getWindowAttributes, "XGetWindowAttributes");
        Find(e.flush, "XFlush");
        Find(e.sync, "XSync");
        Find(e.setErrorHandler, "XSetErrorHandler");
        Find(e.grabPointer, "XGrabPointer");
        Find(e.ungrabPointer, "XUngrabPointer");
        Find(e.defaultRootWindow, "XDefaultRootWindow");
        e.loaded = true;
    }
    return e;
}

// Shared by all WithWindow calls and reset by each, so one must not run inside another's requests:
// the inner call would wipe the outer count.
int s_xErrors = 0;

int CountXError(Display*, XErrorEvent*)
{
    ++s_xErrors;
    return 0;
}

// Runs the requests under SDL's display lock and an error handler of our own, so a
// window that went away between the lookup and the call costs a false, never the
// process (Xlib's default handler exits).
template <class Requests> bool WithWindow(const NativeWindow& w, Requests requests)
{
    const XEntries& e = X();
    Display* display = static_cast<Display*>(w.display);
    // Without sync or the handler call errors could not be caught, so nothing is sent at all.
    if (!display || !w.window || !e.sync || !e.setErrorHandler)
        return false;
    if (w.lock)
        w.lock();
    // Errors of requests sent earlier arrive now and go to the previous handler, so they are not
    // counted against this call. False keeps the queued events.
    e.sync(display, False);
    s_xErrors = 0;
    XErrorHandler previous = e.setErrorHandler(CountXError);
    bool ok = requests(e, display);
    // X reports errors late. Waiting for the server here brings those of our requests in while
    // CountXError is still installed; restoring the handler first would let them reach the old
    // one.
    e.sync(display, False);
    e.setErrorHandler(previous);
    if (w.unlock)
        w.unlock();
    return ok && s_xErrors == 0;
}

// The frame, when there is one, is what gets mapped and raised; focus and size use the inner
// window.
Window Frame(const NativeWindow& w)
{
    return w.frame ? Window(w.frame) : Window(w.window);
}
} // namespace

bool ShowNativeWindow(const NativeWindow& window)
{
    // The comma drops Xlib's own return value, so success means the function was found and no X
    // error came back.
    return WithWindow(window, [&](const XEntries& e, Display* d)
                      { return e.mapRaised && (e.mapRaised(d, Frame(window)), true); });
}

bool RaiseNativeWindow(const NativeWindow& window)
{
    return WithWindow(window, [&](const XEntries& e, Display* d)
                      { return e.raiseWindow && (e.raiseWindow(d, Frame(window)), true); });
}

bool FocusNativeWindow(const NativeWindow& window)
{
    return WithWindow(window,
                      [&](const XEntries& e, Display* d)
                      {
                          XWindowAttributes a;
                          // The X server answers a focus request for a window that is not viewable
                          // with an error, so the map state is tested first and an unmapped window
                          // gives false.
                          if (!e.getWindowAttributes || !e.setInputFocus ||
                              !e.getWindowAttributes(d, Window(window.window), &a) ||
                              a.map_state != IsViewable)
                              return false;
                          e.setInputFocus(d, Window(window.window), RevertToParent, CurrentTime);
                          return true;
                      });
}

// Tries every 50 ms until the pointer is free or the wait is used up. With waitMs 100 it tries at
// 0, 50 and 100 and then returns true; with 0 it tries once. False also covers a missing display
// or function.
bool PointerHeldElsewhere(const NativeWindow& window, int waitMs)
{
    const XEntries& e = X();
    Display* display = static_cast<Display*>(window.display);
    if (!display || !e.grabPointer || !e.ungrabPointer || !e.defaultRootWindow || !e.flush)
        return false;
    for (int waited = 0;; waited += 50)
    {
        if (window.lock)
            window.lock();
        // A grab of the root window of our own, given back at once, answers the question.
        const int result = e.grabPointer(display, e.defaultRootWindow(display), False, 0,
                                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess)
            e.ungrabPointer(display, CurrentTime);
        // Sends the release out before the sleep or return; left in Xlib's buffer, our own grab
        // would go on blocking other programs.
        e.flush(display);
        // Unlocked before sleeping, so other users of the display are not held up for the whole
        // wait.
        if (window.unlock)
            window.unlock();
        // Only these two results mean that someone else holds the pointer; any other, success
        // included, ends the wait.
        if (result != AlreadyGrabbed && result != GrabFrozen)
            return false;
        if (waited >= waitMs)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Width and height are left untouched when the attributes cannot be read.
bool GetNativeWindowSize(const NativeWindow& window, int* width, int* height)
{
    return WithWindow(window,
                      [&](const XEntries& e, Display* d)
                      {
                          XWindowAttributes a;
                          if (!e.getWindowAttributes ||
                              !e.getWindowAttributes(d, Window(window.window), &a))
                              return false;
                          *width = a.width;
                          *height = a.height;
                          return true;
                      });
}

bool GetCurrentGLContext(GLContextHandle* handle)
{
    const GLXEntries& e = Entries();
    Display* display = CurrentDisplay();
    if (!handle || !display || !e.getCurrentDrawable)
        return false;
    handle->display = display;
    handle->drawable = e.getCurrentDrawable();
    // Needs no null test: CurrentDisplay returns a display only after finding and calling this
    // function.
    handle->context = e.getCurrentContext();
    return true;
}

bool MakeGLContextCurrent(const GLContextHandle& handle)
{
    const GLXEntries& e = Entries();
    // A handle without a context is refused, so this call cannot be used to release the current
    // one.
    if (!e.makeCurrent || !handle.display || !handle.context)
        return false;
    return e.makeCurrent(static_cast<Display*>(handle.display), handle.drawable,
                         static_cast<GLXContext>(handle.context)) != False;
}

// Describes GLX abilities under WGL names. The text lives in a static string rebuilt on each call,
// so a returned pointer is good only until the next call.
const char* GLWindowExtensionString()
{
    static std::string text;
    Display* display = CurrentDisplay();
    if (!display)
        return nullptr;
    const GLXEntries& e = Entries();
    const char* glx = GLXExtensions(display);
    int major = 0, minor = 0;
    // Framebuffer configs are part of GLX from 1.3 on, and the pixel format name stands for them.
    // Versions 1.4 and 2.0 pass, 1.2 does not.
    bool glx13 = e.queryVersion && e.queryVersion(display, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 3));
    text = "WGL_ARB_extensions_string";
    if (glx13)
        text += " WGL_ARB_pixel_format";
    if (glx13 && HasWord(glx, "GLX_ARB_multisample"))
        text += " WGL_ARB_multisample";
    if (HasWord(glx, "GLX_EXT_swap_control") || HasWord(glx, "GLX_MESA_swap_control"))
        text += " WGL_EXT_swap_control";
    return text.c_str();
}

bool SetSwapInterval(int interval)
{
    const GLXEntries& e = Entries();
    Display* display = CurrentDisplay();
    if (!display || !e.getProcAddress || interval < 0)
        return false;
    // The extension string is asked before the function address because glXGetProcAddress may
    // return a non-null pointer for a function the driver does not support.
    const char* glx = GLXExtensions(display);
    if (HasWord(glx, "GLX_EXT_swap_control"))
    {
        auto set = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
            e.getProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        // The EXT function returns nothing, so true means the interval was requested. If it cannot
        // be used, control falls through to the MESA one, which reports success as 0.
        if (set && e.getCurrentDrawable)
        {
            set(display, e.getCurrentDrawable(), interval);
            return true;
        }
    }
    if (HasWord(glx, "GLX_MESA_swap_control"))
    {
        auto set = reinterpret_cast<int (*)(unsigned)>(
            e.getProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (set)
            return set(static_cast<unsigned>(interval)) == 0;
    }
    return false;
}

void KeepGLDriverLoaded()
{
    // Covers only drivers loaded by now, so it has to run after GL is up and before anything
    // unloads it.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            const char* name = info->dlpi_name;
            // RTLD_NOLOAD finds the library without loading it anew, and RTLD_NODELETE keeps it
            // mapped through later dlclose calls. The handle is dropped on purpose; returning 0
            // continues with the next library.
            if (name && (std::strstr(name, "libGLX_") || std::strstr(name, "/dri/")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Returns -1 when the configs cannot be asked and 0 when none has multisampling, so callers can
// tell the two apart. Configs with 0, 4 and 8 samples give 8.
int QueryMaxSamples()
{
    const GLXEntries& e = Entries();
    Display* display = CurrentDisplay();
    if (!display || !e.getFBConfigs || !e.getFBConfigAttrib)
        return -1;
    int count = 0;
    GLXFBConfig* configs = e.getFBConfigs(display, Screen(display), &count);
    if (!configs)
        return -1;
    int best = 0;
    for (int i = 0; i < count; ++i)
    {
        int samples = 0;
        if (e.getFBConfigAttrib(display, configs[i], GLX_SAMPLES, &samples) == Success &&
            samples > best)
            best = samples;
    }
    if (e.xFree)
        e.xFree(configs);
    return best;
}
// The out handle is cleared before share is read, so the two must not be the same object. On any
// failure out stays empty and nothing created here is left behind; on success the caller ends it
// with DestroyGLPbuffer.
PbufferResult CreateGLPbuffer(const GLContextHandle& share, const PbufferRequest& request,
                              GLContextHandle* out)
{
    const GLXEntries& e = Entries();
    *out = GLContextHandle();
    Display* display = static_cast<Display*>(share.display);
    // destroyPbuffer is demanded up front because the failure paths below need it to clean up.
    if (!display || !share.context || !e.chooseFBConfig || !e.createPbuffer ||
        !e.createNewContext || !e.destroyPbuffer || !e.queryDrawable)
        return PBUFFER_FAILED;
    // Name and value pairs ended by None. The color, depth and stencil sizes are minimums, so the
    // chosen config may have more bits than requested.
    const int attributes[] = {GLX_DRAWABLE_TYPE,
                              GLX_PBUFFER_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              request.depthBits,
                              GLX_STENCIL_SIZE,
                              request.stencilBits,
                              GLX_DOUBLEBUFFER,
                              request.doubleBuffered ? True : False,
                              None};
    int count = 0;
    GLXFBConfig* configs = e.chooseFBConfig(display, Screen(display), attributes, &count);
    if (!configs || count < 1)
    {
        if (configs && e.xFree)
            e.xFree(configs);
        return PBUFFER_NO_FORMAT;
    }
    // GLX sorts the matches with the best first. XFree releases only the array, so the copied
    // config handle remains usable.
    GLXFBConfig config = configs[0];
    if (e.xFree)
        e.xFree(configs);
    const int size[] = {GLX_PBUFFER_WIDTH,
                        request.width,
                        GLX_PBUFFER_HEIGHT,
                        request.height,
                        GLX_PRESERVED_CONTENTS,
                        True,
                        None};
    GLXPbuffer pbuffer = e.createPbuffer(display, config, size);
    if (!pbuffer)
        return PBUFFER_FAILED;
    // The size is read back because the drawable must match the request exactly; a different one
    // is reported on its own instead of as a general failure.
    unsigned int w = 0, h = 0;
    e.queryDrawable(display, pbuffer, GLX_WIDTH, &w);
    e.queryDrawable(display, pbuffer, GLX_HEIGHT, &h);
    if (int(w) != request.width || int(h) != request.height)
    {
        e.destroyPbuffer(display, pbuffer);
        return PBUFFER_SIZE_MISMATCH;
    }
    // Objects are shared with the window's context, so its textures are the p-buffer's.
    GLXContext context = e.createNewContext(display, config, GLX_RGBA_TYPE,
                                            static_cast<GLXContext>(share.context), True);
    if (!context)
    {
        e.destroyPbuffer(display, pbuffer);
        return PBUFFER_FAILED;
    }
    out->display = display;
    out->drawable = pbuffer;
    out->context = context;
    return PBUFFER_OK;
}

// The handle is cleared at the end, so a second call does nothing. If the context is still
// current, GLX puts off its destruction until it no longer is.
void DestroyGLPbuffer(GLContextHandle* handle)
{
    const GLXEntries& e = Entries();
    Display* display = static_cast<Display*>(handle->display);
    if (display && handle->context && e.destroyContext)
        e.destroyContext(display, static_cast<GLXContext>(handle->context));
    if (display && handle->drawable && e.destroyPbuffer)
        e.destroyPbuffer(display, handle->drawable);
    *handle = GLContextHandle();
}

// Works on the drawable alone, so the context in the handle is not consulted; an empty handle is
// ignored.
void SwapGLBuffers(const GLContextHandle& handle)
{
    const GLXEntries& e = Entries();
    if (handle.display && handle.drawable && e.swapBuffers)
        e.swapBuffers(static_cast<Display*>(handle.display), handle.drawable);
}
} // namespace platform
