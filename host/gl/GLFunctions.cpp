/*
 * Forwards each GL call through a pointer fetched by load, with recording, fault injection and
 * driverless answers handled on the way. Plain functions are generated from one macro list; the
 * hand-written ones mostly record first, then apply a fault, then either make up an answer or ask
 * the driver. Two pieces of state link separate calls: an injected storage error waits in
 * m_pendingError for glGetError, and reading the extension string decides whether glShaderSource
 * rewrites framebuffer-fetch shaders. The pointers of a trace-only table stay null, so m_traceOnly
 * has to be tested before any of them is called.
 */
#include "host/gl/GLFunctions.h"

#include "host/gl/GLContext.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace host {

std::unique_ptr<GLFunctions> GLFunctions::load() {
    // The constructor is private, which make_unique could not reach.
    std::unique_ptr<GLFunctions> table(new GLFunctions);
    bool complete = true;
// decltype gives each pointer its exact signature from the list, so adding a plain function there
// also adds it to this check. One null pointer makes the whole table incomplete.
#define ZINTH_GL_LOAD_PLAIN(Name, Params, Args)                                                   \
    table->m_##Name = reinterpret_cast<decltype(table->m_##Name)>(GLContext::procAddress("gl" #Name)); \
    complete = complete && table->m_##Name != nullptr;
    ZINTH_GL_PLAIN_FUNCTIONS(ZINTH_GL_LOAD_PLAIN)
#undef ZINTH_GL_LOAD_PLAIN
#define ZINTH_GL_LOAD_HOOKED(Result, Name, Params) \
    table->m_##Name = reinterpret_cast<decltype(table->m_##Name)>(GLContext::procAddress("gl" #Name));
    ZINTH_GL_HOOKED_FUNCTIONS(ZINTH_GL_LOAD_HOOKED)
#undef ZINTH_GL_LOAD_HOOKED
    // The discard extension and its ES 3 successor are optional; everything
    // else is core ES 3 and must be there.
    const void* required[] = {
        reinterpret_cast<const void*>(table->m_CheckFramebufferStatus),
        reinterpret_cast<const void*>(table->m_CreateProgram),
        reinterpret_cast<const void*>(table->m_CreateShader),
        reinterpret_cast<const void*>(table->m_GenBuffers),
        reinterpret_cast<const void*>(table->m_GenFramebuffers),
        reinterpret_cast<const void*>(table->m_GenRenderbuffers),
        reinterpret_cast<const void*>(table->m_GenTextures),
        reinterpret_cast<const void*>(table->m_GetBooleanv),
        reinterpret_cast<const void*>(table->m_GetError),
        reinterpret_cast<const void*>(table->m_GetIntegerv),
        reinterpret_cast<const void*>(table->m_GetRenderbufferParameteriv),
        reinterpret_cast<const void*>(table->m_GetProgramiv),
        reinterpret_cast<const void*>(table->m_GetShaderiv),
        reinterpret_cast<const void*>(table->m_GetShaderInfoLog),
        reinterpret_cast<const void*>(table->m_GetProgramInfoLog),
        reinterpret_cast<const void*>(table->m_GetString),
        reinterpret_cast<const void*>(table->m_GetUniformLocation),
        reinterpret_cast<const void*>(table->m_RenderbufferStorage),
        reinterpret_cast<const void*>(table->m_RenderbufferStorageMultisample),
    };
    for (const void* entry : required) {
        complete = complete && entry != nullptr;
    }
    // Returning here destroys the partly filled table, so a caller never holds one that failed the
    // check.
    if (!complete) {
        return nullptr;
    }
    // The pointer alone proves little, since eglGetProcAddress may answer non-null for a function
    // the context does not support; the extension must be listed too. The lookup goes through
    // glGetString, so it needs the current context and also sets m_fetchTranslated.
    table->m_discardExtension =
        table->m_DiscardFramebufferEXT != nullptr && table->hasExtension("GL_EXT_discard_framebuffer");
    return table;
}

// Tracing is still off in the new table; calls are recorded only after setTracing(true).
std::unique_ptr<GLFunctions> GLFunctions::traceOnly() {
    std::unique_ptr<GLFunctions> table(new GLFunctions);
    table->m_traceOnly = true;
    return table;
}

size_t GLFunctions::countCalls(const char* name) const {
    size_t count = 0;
    for (const Call& call : m_trace) {
        count += std::strcmp(call.name, name) == 0 ? 1 : 0;
    }
    return count;
}

// To walk through all calls of a name, pass the previous result plus one as `from`; a start at or
// past the end answers -1.
ptrdiff_t GLFunctions::findCall(const char* name, size_t from) const {
    for (size_t i = from; i < m_trace.size(); ++i) {
        if (std::strcmp(m_trace[i].name, name) == 0) {
            return static_cast<ptrdiff_t>(i);
        }
    }
    return -1;
}

// Only the pointer is stored, so the name must outlive the trace; the callers here pass string
// literals.
void GLFunctions::begin(const char* name) {
    Call call{};
    call.name = name;
    m_trace.push_back(call);
}

// Adds to the most recent call, so begin must have run first: back() on an empty trace is
// undefined. Arguments past the tenth are dropped silently.
void GLFunctions::argument(double value) {
    Call& call = m_trace.back();
    if (call.argumentCount < static_cast<int32_t>(std::size(call.arguments))) {
        call.arguments[call.argumentCount++] = value;
    }
}

// The branch has to be chosen at compile time, because a pointer cannot be static_cast to double.
// A double holds integers exactly up to 2^53, so a larger pointer value may be rounded.
template <typename T>
void GLFunctions::addArgument(T value) {
    if constexpr (std::is_pointer_v<T>) {
        argument(static_cast<double>(reinterpret_cast<uintptr_t>(value)));
    } else {
        argument(static_cast<double>(value));
    }
}

// Args carries its own parentheses: for BindBuffer the two uses become arguments(target, buffer)
// and m_BindBuffer(target, buffer). Recording precedes forwarding, and pointer arguments are
// recorded as addresses, not as the data behind them.
#define ZINTH_GL_DEFINE_PLAIN(Name, Params, Args) \
    void GLFunctions::gl##Name Params {           \
        if (m_tracing) {                          \
            begin("gl" #Name);                    \
            arguments Args;                       \
        }                                         \
        if (!m_traceOnly) {                       \
            m_##Name Args;                        \
        }                                         \
    }
ZINTH_GL_PLAIN_FUNCTIONS(ZINTH_GL_DEFINE_PLAIN)
#undef ZINTH_GL_DEFINE_PLAIN

namespace {

// Fresh names for the Gen functions of a table without a driver.
template <typename Next>
void fillNames(GLsizei n, GLuint* names, Next next) {
    // All kinds of object draw on one counter that starts at 1: three textures from a new
    // trace-only table get 1, 2 and 3, and a program created next gets 4. Zero, GL's "no object",
    // is thus not handed out at the start.
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = next();
    }
}

}  // namespace

GLenum GLFunctions::glCheckFramebufferStatus(GLenum target) {
    if (m_tracing) {
        begin("glCheckFramebufferStatus");
        arguments(target);
    }
    // The fault wins over the driver, which is not asked, but the check is already in the trace.
    if (m_faults.incompleteFramebuffer) {
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    return m_traceOnly ? GL_FRAMEBUFFER_COMPLETE : m_CheckFramebufferStatus(target);
}

GLuint GLFunctions::glCreateProgram() {
    if (m_tracing) {
        begin("glCreateProgram");
    }
    return m_traceOnly ? freshName() : m_CreateProgram();
}

GLuint GLFunctions::glCreateShader(GLenum type) {
    if (m_tracing) {
        begin("glCreateShader");
        arguments(type);
    }
    return m_traceOnly ? freshName() : m_CreateShader(type);
}

// Unlike the other wrappers these record after the call, since the first generated name is one of
// the recorded arguments. With n of 0 the array is not read and 0 is recorded instead.
#define ZINTH_GL_DEFINE_GEN(Name)                                  \
    void GLFunctions::gl##Name(GLsizei n, GLuint* names) {         \
        if (m_traceOnly) {                                         \
            fillNames(n, names, [this] { return freshName(); });   \
        } else {                                                   \
            m_##Name(n, names);                                    \
        }                                                          \
        if (m_tracing) {                                           \
            begin("gl" #Name);                                     \
            arguments(n, n > 0 ? names[0] : 0u);                   \
        }                                                          \
    }
ZINTH_GL_DEFINE_GEN(GenBuffers)
ZINTH_GL_DEFINE_GEN(GenFramebuffers)
ZINTH_GL_DEFINE_GEN(GenRenderbuffers)
ZINTH_GL_DEFINE_GEN(GenTextures)
#undef ZINTH_GL_DEFINE_GEN

void GLFunctions::glGetBooleanv(GLenum pname, GLboolean* data) {
    if (m_tracing) {
        begin("glGetBooleanv");
        arguments(pname);
    }
    // Everything but the shader compiler query answers false, including GL_SCISSOR_TEST, so a
    // trace-only resolve issues no scissor switches.
    if (m_traceOnly) {
        *data = pname == GL_SHADER_COMPILER ? GL_TRUE : GL_FALSE;
        return;
    }
    m_GetBooleanv(pname, data);
}

GLenum GLFunctions::glGetError() {
    if (m_tracing) {
        begin("glGetError");
    }
    // An injected error is reported once, ahead of any error the driver holds; the driver's own
    // stays queued for the next call.
    if (m_pendingError != GL_NO_ERROR) {
        const GLenum error = m_pendingError;
        m_pendingError = GL_NO_ERROR;
        return error;
    }
    return m_traceOnly ? GL_NO_ERROR : m_GetError();
}

void GLFunctions::glGetIntegerv(GLenum pname, GLint* data) {
    if (m_tracing) {
        begin("glGetIntegerv");
        arguments(pname);
    }
    // Tested before the trace-only answer, so the limit applies with and without a driver.
    if (pname == GL_MAX_TEXTURE_SIZE && m_faults.maxTextureSize > 0) {
        *data = m_faults.maxTextureSize;
        return;
    }
    if (m_traceOnly) {
        *data = pname == GL_MAX_TEXTURE_SIZE ? 4096 : 0;
        return;
    }
    m_GetIntegerv(pname, data);
}

void GLFunctions::glGetRenderbufferParameteriv(GLenum target, GLenum pname, GLint* params) {
    if (m_tracing) {
        begin("glGetRenderbufferParameteriv");
        arguments(target, pname);
    }
    if (m_traceOnly) {
        *params = 0;
        return;
    }
    m_GetRenderbufferParameteriv(target, pname, params);
}

void GLFunctions::glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    if (m_tracing) {
        begin("glGetProgramiv");
        arguments(program, pname);
    }
    // Reports a successful link and 0 for other queries, so an info log length reads as 0.
    if (m_traceOnly) {
        *params = pname == GL_LINK_STATUS ? 1 : 0;
        return;
    }
    m_GetProgramiv(program, pname, params);
}

void GLFunctions::glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
    if (m_tracing) {
        begin("glGetShaderiv");
        arguments(shader, pname);
    }
    if (m_traceOnly) {
        *params = pname == GL_COMPILE_STATUS ? 1 : 0;
        return;
    }
    m_GetShaderiv(shader, pname, params);
}

void GLFunctions::glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    // Log reads are not traced. The empty log still gets its terminator when the buffer has room,
    // so the caller can treat it as a string.
    if (m_traceOnly) {
        if (length) {
            *length = 0;
        }
        if (bufSize > 0) {
            infoLog[0] = '\0';
        }
        return;
    }
    m_GetShaderInfoLog(shader, bufSize, length, infoLog);
}

void GLFunctions::glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    if (m_traceOnly) {
        if (length) {
            *length = 0;
        }
        if (bufSize > 0) {
            infoLog[0] = '\0';
        }
        return;
    }
    m_GetProgramInfoLog(program, bufSize, length, infoLog);
}

const GLubyte* GLFunctions::glGetString(GLenum name) {
    if (m_tracing) {
        begin("glGetString");
        arguments(name);
    }
    const char* text = m_traceOnly ? "" : reinterpret_cast<const char*>(m_GetString(name));
    // Only the extension list is edited; other strings, and a null answer from the driver, pass
    // through unchanged.
    if (name != GL_EXTENSIONS || !text) {
        return reinterpret_cast<const GLubyte*>(text);
    }
    // The list without the hidden word, with the NV framebuffer-fetch name
    // added when the driver offers the EXT form (glShaderSource translates).
    m_extensions.clear();
    // The fault is looked up at each read, so changing it takes effect the next time the extension
    // string is fetched.
    const std::string& hidden = m_faults.hiddenExtension;
    bool fetchEXT = false;
    bool fetchNV = false;
    const char* at = text;
    while (*at) {
        while (*at == ' ') {
            ++at;
        }
        const char* end = at;
        while (*end && *end != ' ') {
            ++end;
        }
        const std::string_view word(at, static_cast<size_t>(end - at));
        // The end > at test drops the empty word that trailing spaces leave. The flags below are
        // set only for words that survive hiding, so hiding the EXT name also keeps the NV name
        // from being added.
        if (end > at && word != hidden) {
            if (!m_extensions.empty()) {
                m_extensions += ' ';
            }
            m_extensions.append(at, end);
            fetchEXT |= word == kFramebufferFetchEXT;
            fetchNV |= word == kFramebufferFetchNV;
        }
        at = end;
    }
    // A driver listing only the EXT form gets the NV name appended, unless that name is the hidden
    // one. glShaderSource goes by the result of the latest read, so the extension string must be
    // read before such shaders are loaded.
    m_fetchTranslated = fetchEXT && !fetchNV && hidden != kFramebufferFetchNV;
    if (m_fetchTranslated) {
        if (!m_extensions.empty()) {
            m_extensions += ' ';
        }
        m_extensions += kFramebufferFetchNV;
    }
    // The pointer leads into m_extensions and is good only until the next extension read, which
    // hasExtension also performs.
    return reinterpret_cast<const GLubyte*>(m_extensions.c_str());
}

void GLFunctions::glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
    if (m_tracing) {
        begin("glShaderSource");
        arguments(shader, count, string, length);
    }
    if (m_traceOnly) {
        return;
    }
    // Sources written for the NV framebuffer fetch run on the EXT form: the
    // extension line and the last colour read change names.
    std::string joined;
    bool usesFetch = false;
    for (GLsizei i = 0; i < count; ++i) {
        if (!string[i]) {
            continue;
        }
        // As in GL, a null length array or a negative entry means the piece is null-terminated.
        const size_t n = length && length[i] >= 0 ? static_cast<size_t>(length[i]) : std::strlen(string[i]);
        joined.append(string[i], n);
    }
    // Searching the joined text also finds a name that is split across two pieces.
    usesFetch = joined.find(kFramebufferFetchNV) != std::string::npos;
    // Shaders that need no translation are passed on with the caller's own pieces and lengths, not
    // the joined copy.
    if (!usesFetch || !m_fetchTranslated) {
        m_ShaderSource(shader, count, string, length);
        return;
    }
    // The search resumes after the inserted text, so a replacement is never scanned again. The EXT
    // name is one character longer than the NV name, so the text grows as it goes.
    const auto replaceAll = [&joined](std::string_view from, std::string_view to) {
        for (size_t at = joined.find(from); at != std::string::npos; at = joined.find(from, at + to.size())) {
            joined.replace(at, from.size(), to);
        }
    };
    replaceAll(kFramebufferFetchNV, kFramebufferFetchEXT);
    replaceAll("gl_LastFragColor", "gl_LastFragData[0]");
    const GLchar* source = joined.c_str();
    // A null length is enough because c_str is terminated, and GL copies the source during the
    // call, so `joined` may go away afterwards.
    m_ShaderSource(shader, 1, &source, nullptr);
}

// Each check rebuilds the list and, while tracing is on, adds a glGetString call to the trace.
bool GLFunctions::hasExtension(const char* name) {
    return extensionListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

GLint GLFunctions::glGetUniformLocation(GLuint program, const GLchar* name) {
    if (m_tracing) {
        begin("glGetUniformLocation");
        arguments(program, name);
    }
    // The trace-only answer 0 is a valid location; -1 would mean the uniform was not found.
    return m_traceOnly ? 0 : m_GetUniformLocation(program, name);
}

GLenum GLFunctions::injectedStorageError(GLenum internalformat) const {
    // Format 0 leaves early because 0 in outOfMemoryRenderbufferFormat means no fault and would
    // otherwise match. A format named in both faults reports out of memory.
    if (internalformat == 0) {
        return GL_NO_ERROR;
    }
    if (internalformat == m_faults.outOfMemoryRenderbufferFormat) {
        return GL_OUT_OF_MEMORY;
    }
    const std::vector<GLenum>& failing = m_faults.failingRenderbufferFormats;
    if (std::find(failing.begin(), failing.end(), internalformat) != failing.end()) {
        return GL_INVALID_ENUM;
    }
    return GL_NO_ERROR;
}

void GLFunctions::glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    if (m_tracing) {
        begin("glRenderbufferStorage");
        arguments(target, internalformat, width, height);
    }
    // The fault is matched against the format the caller asked for, before the packed format is
    // swapped below. On a match the driver is not called, so the renderbuffer keeps its earlier
    // storage and the error waits for glGetError.
    const GLenum injected = injectedStorageError(internalformat);
    if (injected != GL_NO_ERROR) {
        m_pendingError = injected;
        return;
    }
    if (!m_traceOnly) {
        // The unsized packed format of ES 2's packed depth-stencil extension
        // is refused by an ES 3 context: store its sized equivalent.
        m_RenderbufferStorage(target, internalformat == GL_DEPTH_STENCIL_OES ? GL_DEPTH24_STENCIL8 : internalformat,
                              width, height);
    }
}

void GLFunctions::glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                                   GLsizei width, GLsizei height) {
    if (m_tracing) {
        begin("glRenderbufferStorageMultisample");
        arguments(target, samples, internalformat, width, height);
    }
    const GLenum injected = injectedStorageError(internalformat);
    if (injected != GL_NO_ERROR) {
        m_pendingError = injected;
        return;
    }
    // The format is forwarded as given here, without the substitution glRenderbufferStorage makes.
    if (!m_traceOnly) {
        m_RenderbufferStorageMultisample(target, samples, internalformat, width, height);
    }
}

void GLFunctions::glDiscardFramebufferEXT(GLenum target, GLsizei numAttachments, const GLenum* attachments) {
    if (m_tracing) {
        begin("glDiscardFramebufferEXT");
        arguments(target, numAttachments);
        // The attachments follow, as many as the record holds.
        for (GLsizei i = 0; attachments && i < numAttachments; ++i) {
            // Target and count take two of the ten argument slots, so at most eight attachments
            // are kept, while the recorded count stays the full number.
            argument(attachments[i]);
        }
    }
    if (m_traceOnly) {
        return;
    }
    // The extension's entry point when the driver has it, else its ES 3
    // successor (the attachment tokens of a bound framebuffer are the same),
    // else nothing: discarding is only a hint.
    if (m_discardExtension) {
        // The trace shows glDiscardFramebufferEXT whichever of the two entry points is called.
        m_DiscardFramebufferEXT(target, numAttachments, attachments);
    } else if (m_InvalidateFramebuffer) {
        m_InvalidateFramebuffer(target, numAttachments, attachments);
    }
}

void GLFunctions::glInvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum* attachments) {
    if (m_tracing) {
        begin("glInvalidateFramebuffer");
        arguments(target, numAttachments);
        // The attachments follow, as many as the record holds.
        for (GLsizei i = 0; attachments && i < numAttachments; ++i) {
            argument(attachments[i]);
        }
    }
    // load does not require this pointer, so it is tested before use.
    if (!m_traceOnly && m_InvalidateFramebuffer) {
        m_InvalidateFramebuffer(target, numAttachments, attachments);
    }
}

// Works through the table's own wrappers, so a traced resolve appears as glGetBooleanv and
// glBlitFramebuffer, with glDisable and glEnable around the blit if the scissor test was on. The
// caller binds the read and draw framebuffers beforehand.
void GLFunctions::glResolveMultisampleFramebuffer(GLint width, GLint height) {
    GLboolean scissored = GL_FALSE;
    glGetBooleanv(GL_SCISSOR_TEST, &scissored);
    if (scissored) {
        glDisable(GL_SCISSOR_TEST);
    }
    // Source and destination rectangles are identical, as GL requires when the source is
    // multisampled.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
    }
}

}  // namespace host
