#include "host/gl/GLContext.h"

#include "host/gl/GLFunctions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace host {

namespace {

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

std::atomic<bool> g_glAvailable{true};
thread_local GLContext* t_currentContext = nullptr;

bool hasExtension(const char* list, const char* name) {
    if (!list) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

void startPlatform(EglPlatform& platform) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        return;
    }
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
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context") || !eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        return;
    }
    platform.configless = hasExtension(extensions, "EGL_KHR_no_config_context") ||
                          hasExtension(extensions, "EGL_MESA_configless_context");
    platform.display = display;
    platform.works = true;
}

EglPlatform* readyPlatform() {
    EglPlatform& platform = eglPlatform();
    std::call_once(platform.started, [&] { startPlatform(platform); });
    return platform.works ? &platform : nullptr;
}

EGLConfig configFor(const EglPlatform& platform, int apiVersion) {
    if (platform.configless) {
        return static_cast<EGLConfig>(nullptr);  // EGL_NO_CONFIG_KHR
    }
    const EGLint renderable = apiVersion == GLContext::kApiOpenGLES1   ? EGL_OPENGL_ES_BIT
                              : apiVersion == GLContext::kApiOpenGLES2 ? EGL_OPENGL_ES2_BIT
                                                                       : EGL_OPENGL_ES3_BIT_KHR;
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(platform.display, attributes, &config, 1, &count) || count < 1) {
        return nullptr;
    }
    return config;
}

}  // namespace

GLContext::GLContext(Key, int apiVersion, void* context) : m_apiVersion(apiVersion), m_context(context) {}

GLContext::~GLContext() {
    EglPlatform* platform = readyPlatform();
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
    EGLContext context = eglCreateContext(platform->display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    return std::make_shared<GLContext>(Key{}, apiVersion, context);
}

bool GLContext::makeCurrent(GLContext* context) {
    if (!context) {
        if (t_currentContext) {
            EglPlatform* platform = readyPlatform();
            if (platform) {
                eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            t_currentContext = nullptr;
        }
        return true;
    }
    EglPlatform* platform = readyPlatform();
    if (!platform ||
        !eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context->m_context))) {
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
    if (!m_functionsLoaded && t_currentContext == this) {
        m_functions = GLFunctions::load();
        m_functionsLoaded = true;
    }
    return m_functions.get();
}

void* GLContext::procAddress(const char* name) {
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

}  // namespace host
