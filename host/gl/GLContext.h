// An OpenGL ES context: what the player's GPU path draws in.
//
// Contexts come from Mesa's EGL on the surfaceless platform (no window
// system, no surface: the renderer draws into framebuffer objects), in the
// headless front end and in a window alike; the window front end shows what
// the renderer presents. `create` answers none when GL cannot be had (no
// EGL, no surfaceless platform, an API version other than 1, 2 or 3, or GL
// switched off for the process with setAvailable(false), as the front ends
// do for the CPU render mode), so that the caller falls back to its CPU
// path.
//
// A context is current on at most one thread at a time; makeCurrent(null)
// releases the calling thread's. A context that is destroyed while current
// on the calling thread is released first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace host {

class GLDrawable;
class GLFunctions;

// Whether a space-separated extension list (EGL's or GL's) holds the name as
// a whole word; false for a null list or an empty name.
bool extensionListHas(const char* list, const char* name);

class GLContext {
public:
    // API versions, as the platform numbers them.
    static constexpr int kApiOpenGLES1 = 1;
    static constexpr int kApiOpenGLES2 = 2;
    static constexpr int kApiOpenGLES3 = 3;

    static std::shared_ptr<GLContext> create(int apiVersion);
    // Makes the context current on the calling thread (null: none). False,
    // with nothing changed, when EGL refuses (the context is current on
    // another thread).
    static bool makeCurrent(GLContext* context);
    // The calling thread's current context, or null.
    static GLContext* current();

    // Whether create may make contexts (true unless switched off), and
    // whether the surfaceless platform answered when it was first asked.
    static void setAvailable(bool available);
    static bool isAvailable();
    static bool platformWorks();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;
    ~GLContext();

    int apiVersion() const { return m_apiVersion; }
    // The EGL display and context handles (EGLDisplay, EGLContext), for the
    // GL function table.
    void* eglDisplay() const;
    void* eglContext() const { return m_context; }
    // A GL or EGL entry point by name (eglGetProcAddress); null when unknown.
    static void* procAddress(const char* name);

    // The context's GL function table, loaded the first time it is asked
    // for (the context must then be current); null when GL lacks an entry
    // point the renderer needs.
    GLFunctions* functions();

    // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER) the storage
    // of the drawable: its pixel size in its colour format (RGBA8 or RGB565),
    // and remembers the drawable as where presents of that renderbuffer go.
    // A null drawable detaches the bound renderbuffer (its storage becomes
    // empty). False, with nothing changed, when the context is not current,
    // no renderbuffer is bound or the colour format is unknown. A GL error
    // of the storage itself is left for the caller's glGetError.
    bool storageFromDrawable(uint32_t target, const std::shared_ptr<GLDrawable>& drawable);
    // Presents the renderbuffer bound to `target`: its pixels are read back
    // into the frame image of the drawable it has storage from. Bindings are
    // left as they were. False when the renderbuffer has no drawable, its
    // drawable is gone, its storage is empty or cannot be read.
    bool presentRenderbuffer(uint32_t target);

    struct Key {};
    GLContext(Key, int apiVersion, void* context);

private:
    struct DrawableStorage {
        std::weak_ptr<GLDrawable> drawable;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // The renderbuffer bound to GL_RENDERBUFFER, 0 when none or when the
    // context is not current.
    uint32_t boundRenderbuffer(uint32_t target);

    int m_apiVersion;
    void* m_context;
    std::unique_ptr<GLFunctions> m_functions;
    bool m_functionsLoaded = false;
    // Renderbuffers with drawable storage, by name.
    std::map<uint32_t, DrawableStorage> m_drawableStorage;
};

}  // namespace host
