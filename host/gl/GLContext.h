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

#include <memory>

namespace host {

class GLFunctions;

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

    struct Key {};
    GLContext(Key, int apiVersion, void* context);

private:
    int m_apiVersion;
    void* m_context;
    std::unique_ptr<GLFunctions> m_functions;
    bool m_functionsLoaded = false;
};

}  // namespace host
