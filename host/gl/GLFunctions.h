// The GL function table: the one road by which the GPU renderer calls
// OpenGL ES.
//
// Entry points are fetched once per context with eglGetProcAddress (Mesa
// answers core and extension functions alike), so nothing above links the
// GL library itself. Besides forwarding, the table can
//  - record a trace of the calls (name and numeric arguments) for tests and
//    for measuring what a frame issues,
//  - run without a driver (trace only): nothing reaches GL, creation calls
//    answer fresh names and success, queries answer zero,
//  - inject faults the renderer must survive: a renderbuffer format that
//    fails, GL_OUT_OF_MEMORY for a format, incomplete framebuffers and an
//    extension hidden from the extension string,
//  - stand in for the extensions the renderer was written against with the
//    ES 3 functions Mesa offers: multisampled renderbuffers and their
//    resolve through glRenderbufferStorageMultisample and
//    glBlitFramebuffer, framebuffer discard through
//    glDiscardFramebufferEXT (or glInvalidateFramebuffer).
#pragma once

#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Every forwarded entry point: return type, name without "gl", parameters,
// arguments. Functions with a fault hook or a trace-only answer are written
// out by hand below.
#define ZINTH_GL_PLAIN_FUNCTIONS(X)                                                                                   \
    X(ActiveTexture, (GLenum texture), (texture))                                                                   \
    X(AttachShader, (GLuint program, GLuint shader), (program, shader))                                             \
    X(BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name))               \
    X(BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                                 \
    X(BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                                  \
    X(BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                               \
    X(BindTexture, (GLenum target, GLuint texture), (target, texture))                                              \
    X(BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                              \
    X(BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))                              \
    X(BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),                          \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                                         \
    X(LineWidth, (GLfloat width), (width))                                                                          \
    X(BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage))    \
    X(Clear, (GLbitfield mask), (mask))                                                                             \
    X(ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                                       \
    X(ClearDepthf, (GLfloat d), (d))                                                                                \
    X(ClearStencil, (GLint s), (s))                                                                                 \
    X(ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                                \
    X(CompileShader, (GLuint shader), (shader))                                                                     \
    X(CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, \
                          GLsizei height),                                                                          \
      (target, level, xoffset, yoffset, x, y, width, height))                                                       \
    X(CullFace, (GLenum mode), (mode))                                                                              \
    X(DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                              \
    X(DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                               \
    X(DeleteProgram, (GLuint program), (program))                                                                   \
    X(DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                            \
    X(DeleteShader, (GLuint shader), (shader))                                                                      \
    X(DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                           \
    X(DepthFunc, (GLenum func), (func))                                                                             \
    X(DepthMask, (GLboolean flag), (flag))                                                                          \
    X(DetachShader, (GLuint program, GLuint shader), (program, shader))                                             \
    X(Disable, (GLenum cap), (cap))                                                                                 \
    X(DisableVertexAttribArray, (GLuint index), (index))                                                            \
    X(DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                                  \
    X(DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices))   \
    X(Enable, (GLenum cap), (cap))                                                                                  \
    X(EnableVertexAttribArray, (GLuint index), (index))                                                             \
    X(Finish, (), ())                                                                                               \
    X(Flush, (), ())                                                                                                \
    X(FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),            \
      (target, attachment, rbtarget, renderbuffer))                                                                 \
    X(FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),      \
      (target, attachment, textarget, texture, level))                                                              \
    X(LinkProgram, (GLuint program), (program))                                                                     \
    X(PixelStorei, (GLenum pname, GLint param), (pname, param))                                                     \
    X(ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),      \
      (x, y, width, height, format, type, pixels))                                                                  \
    X(Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                            \
    X(StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                                        \
    X(StencilMask, (GLuint mask), (mask))                                                                           \
    X(StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                                   \
    X(TexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,   \
                   GLenum format, GLenum type, const void* pixels),                                                 \
      (target, level, internalformat, width, height, border, format, type, pixels))                                 \
    X(TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))                            \
    X(TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,      \
                      GLenum format, GLenum type, const void* pixels),                                              \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                                       \
    X(Uniform1f, (GLint location, GLfloat v0), (location, v0))                                                      \
    X(Uniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))                  \
    X(Uniform1i, (GLint location, GLint v0), (location, v0))                                                        \
    X(Uniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                                      \
    X(Uniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))                  \
    X(Uniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))                  \
    X(UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                 \
      (location, count, transpose, value))                                                                          \
    X(UseProgram, (GLuint program), (program))                                                                      \
    X(VertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,            \
                            const void* pointer),                                                                   \
      (index, size, type, normalized, stride, pointer))                                                             \
    X(Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                           \
    X(BlitFramebuffer, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,  \
                        GLint dstY1, GLbitfield mask, GLenum filter),                                               \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))

// Entry points written out by hand (fault hooks, trace-only answers).
#define ZINTH_GL_HOOKED_FUNCTIONS(X)                                                                                \
    X(GLenum, CheckFramebufferStatus, (GLenum target))                                                              \
    X(GLuint, CreateProgram, ())                                                                                    \
    X(GLuint, CreateShader, (GLenum type))                                                                          \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                              \
    X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                                                    \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers))                                                  \
    X(void, GenTextures, (GLsizei n, GLuint * textures))                                                            \
    X(void, GetBooleanv, (GLenum pname, GLboolean * data))                                                          \
    X(GLenum, GetError, ())                                                                                         \
    X(void, GetIntegerv, (GLenum pname, GLint * data))                                                              \
    X(void, GetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint * params))                              \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                                           \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                                             \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                 \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))               \
    X(const GLubyte*, GetString, (GLenum name))                                                                     \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                                              \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))         \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height))             \
    X(void, RenderbufferStorageMultisample,                                                                         \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height))                       \
    X(void, DiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments))              \
    X(void, InvalidateFramebuffer, (GLenum target, GLsizei numAttachments, const GLenum* attachments))

class GLFunctions {
public:
    // One recorded call: the GL name (a string constant) and its arguments
    // as numbers (enums, names, sizes, floats, pointer values); a discard
    // or invalidate lists its attachments after the count.
    struct Call {
        const char* name;
        int32_t argumentCount;
        double arguments[10];
    };

    // Faults the table injects on the way to the driver.
    struct Faults {
        // Renderbuffer storage of these internal formats fails with
        // GL_INVALID_ENUM, as on a driver without the format.
        std::vector<GLenum> failingRenderbufferFormats;
        // Renderbuffer storage of this internal format (0: none) fails
        // with GL_OUT_OF_MEMORY.
        GLenum outOfMemoryRenderbufferFormat = 0;
        // Framebuffer status checks answer incomplete.
        bool incompleteFramebuffer = false;
        // An extension taken out of the GL_EXTENSIONS string.
        std::string hiddenExtension;
        // GL_MAX_TEXTURE_SIZE answered instead of the driver's (0: the
        // driver's), as on a smaller device.
        GLint maxTextureSize = 0;
    };

    // The table of the context current on the calling thread; every entry
    // point must resolve or load answers null. A table made with
    // traceOnly needs no context and reaches no driver.
    static std::unique_ptr<GLFunctions> load();
    static std::unique_ptr<GLFunctions> traceOnly();

    GLFunctions(const GLFunctions&) = delete;
    GLFunctions& operator=(const GLFunctions&) = delete;

    bool isTraceOnly() const { return m_traceOnly; }

    // Trace of the calls made while tracing is on.
    void setTracing(bool on) { m_tracing = on; }
    bool isTracing() const { return m_tracing; }
    const std::vector<Call>& trace() const { return m_trace; }
    void clearTrace() { m_trace.clear(); }
    // Calls of one name in the trace, and the index of the first call of a
    // name at or after an index (-1 when none).
    size_t countCalls(const char* name) const;
    ptrdiff_t findCall(const char* name, size_t from = 0) const;

    Faults& faults() { return m_faults; }

    // The framebuffer-fetch extension the renderer is written against, and
    // the form Mesa offers; the table lists the first when the driver has
    // the second, and translates the shaders that use it.
    static constexpr const char* kFramebufferFetchNV = "GL_NV_shader_framebuffer_fetch";
    static constexpr const char* kFramebufferFetchEXT = "GL_EXT_shader_framebuffer_fetch";

    // Whether an extension is listed (after hiding); names match whole words.
    bool hasExtension(const char* name);

    // The multisample resolve: blits the read framebuffer's colour into the
    // draw framebuffer over width x height, whole: the scissor test is
    // switched off for the blit and back on after it when it was on.
    void glResolveMultisampleFramebuffer(GLint width, GLint height);

#define ZINTH_GL_DECLARE_PLAIN(Name, Params, Args) void gl##Name Params;
    ZINTH_GL_PLAIN_FUNCTIONS(ZINTH_GL_DECLARE_PLAIN)
#undef ZINTH_GL_DECLARE_PLAIN
#define ZINTH_GL_DECLARE_HOOKED(Result, Name, Params) Result gl##Name Params;
    ZINTH_GL_HOOKED_FUNCTIONS(ZINTH_GL_DECLARE_HOOKED)
#undef ZINTH_GL_DECLARE_HOOKED

private:
    GLFunctions() = default;

    void begin(const char* name);
    void argument(double value);
    template <typename T>
    void addArgument(T value);
    template <typename... T>
    void arguments(T... values) {
        (addArgument(values), ...);
    }
    GLenum injectedStorageError(GLenum internalformat) const;
    GLuint freshName() { return ++m_lastFakeName; }

#define ZINTH_GL_POINTER_PLAIN(Name, Params, Args) void(GL_APIENTRY* m_##Name) Params = nullptr;
    ZINTH_GL_PLAIN_FUNCTIONS(ZINTH_GL_POINTER_PLAIN)
#undef ZINTH_GL_POINTER_PLAIN
#define ZINTH_GL_POINTER_HOOKED(Result, Name, Params) Result(GL_APIENTRY* m_##Name) Params = nullptr;
    ZINTH_GL_HOOKED_FUNCTIONS(ZINTH_GL_POINTER_HOOKED)
#undef ZINTH_GL_POINTER_HOOKED

    bool m_traceOnly = false;
    bool m_tracing = false;
    std::vector<Call> m_trace;
    Faults m_faults;
    GLenum m_pendingError = GL_NO_ERROR;
    GLuint m_lastFakeName = 0;
    bool m_discardExtension = false;
    std::string m_extensions;
    bool m_fetchTranslated = false;
};

}  // namespace host
