/*
 * Makes OpenGL ES contexts without a window through EGL and carries a renderbuffer's pixels to a
 * drawable. One EGL display, started on first need, serves the contexts, and each thread remembers
 * which context it made current. A caller creates a context, makes it current, binds a
 * renderbuffer, gives it storage from a drawable, draws and presents; presenting copies the pixels
 * back to memory. The renderbuffer calls fail unless the context is current on the calling thread.
 */
#include "host/gl/GLContext.h"

#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace host {

namespace {

// Filled once under the started flag by readyPlatform and then read without a lock. While works is
// false the display stays EGL_NO_DISPLAY.
struct EglPlatform {
    std::once_flag started;
    EGLDisplay display = EGL_NO_DISPLAY;
    bool works = false;
    bool configless = false;
};

EglPlatform& eglPlatform() {
    // Never torn down: contexts may live until the process ends.
    static EglPlatform* const platform = new EglPlatform;
    return *platform;
}

// A switch apart from whether EGL works: create refuses while it is false, and contexts already
// made are not touched.
std::atomic<bool> g_glAvailable{true};
// Per thread, as EGL's own current context is. The pointer does not own the context, so the
// destructor has to clear it.
thread_local GLContext* t_currentContext = nullptr;


// An early return leaves works false, and as this runs once, the process then goes without EGL
// contexts from here on.
void startPlatform(EglPlatform& platform) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensionListHas(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        return;
    }
    // An extension function has to be looked up at run time, as the EGL library need not export it
    // for linking.
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        return;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Surfaceless contexts are a must: makeCurrent binds with EGL_NO_SURFACE for both drawing and
    // reading.
    if (!extensionListHas(extensions, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        return;
    }
    platform.configless = extensionListHas(extensions, "EGL_KHR_no_config_context") ||
                          extensionListHas(extensions, "EGL_MESA_configless_context");
    platform.display = display;
    platform.works = true;
}

EglPlatform* readyPlatform() {
    EglPlatform& platform = eglPlatform();
    // Threads that arrive during the first start wait until it is done, so none sees a half-filled
    // platform.
    std::call_once(platform.started, [&] { startPlatform(platform); });
    return platform.works ? &platform : nullptr;
}

EGLConfig configFor(const EglPlatform& platform, int apiVersion) {
    if (platform.configless) {
        // Null is a valid answer here but a failure further down; create tells the two apart by
        // the configless flag.
        return static_cast<EGLConfig>(nullptr);  // EGL_NO_CONFIG_KHR
    }
    const EGLint renderable = apiVersion == GLContext::kApiOpenGLES1   ? EGL_OPENGL_ES_BIT
                              : apiVersion == GLContext::kApiOpenGLES2 ? EGL_OPENGL_ES2_BIT
                                                                       : EGL_OPENGL_ES3_BIT_KHR;
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no match, so the count is tested too.
    if (!eglChooseConfig(platform.display, attributes, &config, 1, &count) || count < 1) {
        return nullptr;
    }
    return config;
}

}  // namespace

GLContext::GLContext(Key, int apiVersion, void* context) : m_apiVersion(apiVersion), m_context(context) {}

GLContext::~GLContext() {
    EglPlatform* platform = readyPlatform();
    // Unbound first, because EGL puts off destroying a context that is still current.
    if (t_currentContext == this) {
        makeCurrent(nullptr);
    }
    if (platform && m_context) {
        eglDestroyContext(platform->display, static_cast<EGLContext>(m_context));
    }
}

std::shared_ptr<GLContext> GLContext::create(int apiVersion) {
    if (apiVersion < kApiOpenGLES1 || apiVersion > kApiOpenGLES3 || !isAvailable()) {
        return nullptr;
    }
    EglPlatform* platform = readyPlatform();
    if (!platform) {
        return nullptr;
    }
    const EGLConfig config = configFor(*platform, apiVersion);
    if (!config && !platform->configless) {
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, apiVersion, EGL_NONE};
    // Created with no share context, so its textures and buffers are its own.
    EGLContext context = eglCreateContext(platform->display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    return std::make_shared<GLContext>(Key{}, apiVersion, context);
}

bool GLContext::makeCurrent(GLContext* context) {
    if (!context) {
        // With nothing recorded for this thread, EGL is left alone, even if other code bound a
        // context directly.
        if (t_currentContext) {
            EglPlatform* platform = readyPlatform();
            if (platform) {
                eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            t_currentContext = nullptr;
        }
        return true;
    }
    // Already current on this thread (as EGL itself answers, so a context
    // made current behind the table's back is not mistaken): nothing to do.
    // The renderer asks before every target it binds, and a rebind goes
    // through the whole of EGL's and the driver's bookkeeping.
    if (t_currentContext == context && eglGetCurrentContext() == static_cast<EGLContext>(context->m_context)) {
        return true;
    }
    EglPlatform* platform = readyPlatform();
    if (!platform ||
        !eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context->m_context))) {
        // The record stays as it was, since a failed eglMakeCurrent leaves the earlier context
        // bound.
        return false;
    }
    t_currentContext = context;
    return true;
}

GLContext* GLContext::current() { return t_currentContext; }

void GLContext::setAvailable(bool available) { g_glAvailable.store(available, std::memory_order_relaxed); }

bool GLContext::isAvailable() { return g_glAvailable.load(std::memory_order_relaxed); }

bool GLContext::platformWorks() { return readyPlatform() != nullptr; }

void* GLContext::eglDisplay() const {
    EglPlatform* platform = readyPlatform();
    return platform ? platform->display : nullptr;
}

GLFunctions* GLContext::functions() {
    // The first load waits until this context is current; before that the result is null. Once
    // loaded, the table is returned on later calls even when the context is not current.
    if (!m_functionsLoaded && t_currentContext == this) {
        m_functions = GLFunctions::load();
        m_functionsLoaded = true;
    }
    return m_functions.get();
}

uint32_t GLContext::boundRenderbuffer(uint32_t target) {
    // Zero stands for each failure: not current, another target or nothing bound. GL gives no
    // renderbuffer that name, so callers can test for it.
    GLFunctions* gl = t_currentContext == this ? functions() : nullptr;
    if (!gl || target != GL_RENDERBUFFER) {
        return 0;
    }
    GLint bound = 0;
    gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    return bound > 0 ? static_cast<uint32_t>(bound) : 0;
}

bool GLContext::storageFromDrawable(uint32_t target, const std::shared_ptr<GLDrawable>& drawable) {
    const uint32_t renderbuffer = boundRenderbuffer(target);
    if (renderbuffer == 0) {
        return false;
    }
    GLFunctions& gl = *functions();
    // A null drawable cuts the tie: the entry goes and the storage shrinks to 0 x 0.
    if (!drawable) {
        m_drawableStorage.erase(renderbuffer);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
        return true;
    }
    const GLDrawableProperties properties = drawable->drawableProperties();
    GLenum format = 0;
    if (properties.colorFormat == kGLColorFormatRGBA8) {
        format = GL_RGBA8;
    } else if (properties.colorFormat == kGLColorFormatRGB565) {
        format = GL_RGB565;
    } else {
        // Returns before GL is touched, so an unknown format leaves the old storage and its entry
        // in place.
        return false;
    }
    const uint32_t width = drawable->pixelWidth();
    const uint32_t height = drawable->pixelHeight();
    gl.glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The size is kept as allocated, so a later present reads what the storage holds even if the
    // drawable has changed size since.
    m_drawableStorage[renderbuffer] = DrawableStorage{drawable, width, height};
    return true;
}

bool GLContext::presentRenderbuffer(uint32_t target) {
    const uint32_t renderbuffer = boundRenderbuffer(target);
    const auto found = m_drawableStorage.find(renderbuffer);
    if (renderbuffer == 0 || found == m_drawableStorage.end()) {
        return false;
    }
    // The entry does not keep the drawable alive; once it is gone, the entry is dropped and
    // nothing is presented.
    const std::shared_ptr<GLDrawable> drawable = found->second.drawable.lock();
    const uint32_t width = found->second.width;
    const uint32_t height = found->second.height;
    if (!drawable) {
        m_drawableStorage.erase(found);
        return false;
    }
    if (width == 0 || height == 0) {
        return false;
    }
    // Read through a framebuffer of our own, so that whatever the caller
    // has bound stays bound.
    GLFunctions& gl = *functions();
    GLint drawBinding = 0, readBinding = 0, packAlignment = 4;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    gl.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    GLuint reader = 0;
    gl.glGenFramebuffers(1, &reader);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, reader);
    gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool readable = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> rgba;
    if (readable) {
        // Starting from size_t keeps the product out of 32 bits: 1024 x 768 needs 3145728 bytes.
        rgba.resize(size_t{width} * height * 4);
        // Makes the rows tight, as the buffer size assumes. With a caller's alignment of 8, a row
        // 3 pixels wide would take 16 bytes instead of 12.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba.data());
        gl.glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    }
    // Restored on the unreadable path too, and before the delete, since deleting a bound
    // framebuffer would reset that binding to 0.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    gl.glDeleteFramebuffers(1, &reader);
    if (!readable) {
        return false;
    }
    drawable->takePresentedFrame(width, height, rgba);
    return true;
}

void* GLContext::procAddress(const char* name) {
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

// Matches whole words in a space-separated list. Looking for "EGL_KHR_image" in
// "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by '_' and refused; the search
// moves on 13 characters and accepts the second, which ends the list. A null list or an empty name
// gives false.
bool extensionListHas(const char* list, const char* name) {
    if (!list || !name || !*name) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        // The test for the list's start comes first, so at[-1] is not read before the string.
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

}  // namespace host
