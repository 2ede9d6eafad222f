/*
 * Collects GLSL text per stage, compiles and links it into a GL program, and sets that program's
 * uniforms. Each stage is either a whole translated program or declarations plus a main body, and
 * its state number says which: 0 empty, 1 translated, 2 pieced together. createShader() joins the
 * text into the new shader's sources, links with the attribute list, makes the program current and
 * assigns the sampler units. Uniform setters go through one location lookup, which caches by name
 * address, and write to whichever program is current, so use() has to come first.
 */
#include "render/gpu/shaders/ShaderGLSL.h"

#include "render/gpu/shaders/BytecodeTranslator.h"

#include "host/gl/GLFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace shaders {

TextBuffer::~TextBuffer() { std::free(data); }

// Grows as soon as the new length would reach the capacity, at least doubling so that repeated
// appends stay cheap. With capacity 16 and length 10, adding 6 bytes gives needed 16 and a new
// block of 32. `bytes` must not point into this buffer, because growth frees the old block before
// the copy.
void TextBuffer::append(const char* bytes, size_t count) {
    const size_t needed = length + count;
    if (needed >= capacity) {
        const size_t grown = std::max({size_t{16}, needed, 2 * capacity});
        char* larger = static_cast<char*>(std::malloc(grown));
        // Thrown before any member changes, so the buffer keeps its old text.
        if (!larger) {
            throw std::bad_alloc();
        }
        if (length) {
            std::memcpy(larger, data, length);
        }
        std::free(data);
        data = larger;
        capacity = grown;
    }
    if (count) {
        std::memcpy(data + length, bytes, count);
    }
    length = needed;
}

// The list stores pointers to separately allocated entries, each with its own copy of the name, so
// the caller's string may be temporary. Names too long for the entry are cut, and a null name is
// stored as empty text.
void appendBinding(BindingList& list, int32_t value, const char* name) {
    if (list.count == list.capacity) {
        const int32_t grown = std::max({16, list.count + 1, 2 * list.count});
        auto** larger = static_cast<BindingEntry**>(std::malloc(sizeof(BindingEntry*) * static_cast<size_t>(grown)));
        if (!larger) {
            throw std::bad_alloc();
        }
        if (list.count) {
            std::memcpy(larger, list.items, sizeof(BindingEntry*) * static_cast<size_t>(list.count));
        }
        std::free(list.items);
        list.items = larger;
        list.capacity = grown;
    }
    auto* entry = new BindingEntry{value, {}};
    if (name) {
        std::strncpy(entry->name, name, sizeof(entry->name) - 1);
    }
    entry->name[sizeof(entry->name) - 1] = '\0';
    list.items[list.count++] = entry;
}

void freeBindings(BindingList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        delete list.items[i];
    }
    std::free(list.items);
    // Clearing the pointer and both counts makes a second call harmless and leaves the list ready
    // for reuse.
    list = BindingList{};
}

// ShaderGLSLES2 ---------------------------------------------------------------

ShaderGLSLES2::~ShaderGLSLES2() {
    // A shader still attached to a program is only marked for deletion by GL, so each one is
    // detached first. The GL context must be current here.
    if (m_fragmentShader) {
        m_gl->glDetachShader(m_program, m_fragmentShader);
        m_gl->glDeleteShader(m_fragmentShader);
    }
    if (m_vertexShader) {
        m_gl->glDetachShader(m_program, m_vertexShader);
        m_gl->glDeleteShader(m_vertexShader);
    }
    if (m_program) {
        m_gl->glDeleteProgram(m_program);
    }
}

// The cache is an array sorted by name address, and the binary search yields both the hit and the
// place to insert a miss. While caching is off the count stays 0, so every call asks GL.
int32_t ShaderGLSLES2::location(const char* name) {
    const auto key = reinterpret_cast<uintptr_t>(name);
    CachedLocation* end = m_cache + m_cacheCount;
    CachedLocation* at =
        std::lower_bound(m_cache, end, key, [](const CachedLocation& entry, uintptr_t k) { return entry.name < k; });
    if (at != end && at->name == key) {
        return at->location;
    }
    if (!m_program) {
        // Nothing linked (a failed compile or link): no uniform exists.
        return -1;
    }
    const GLint found = m_gl->glGetUniformLocation(m_program, name);
    // Missing uniforms are not cached, and once the array is full further names are looked up in
    // GL each time.
    if (found >= 0 && !m_cacheDisabled && m_cacheCount < kLocationCacheSize) {
        // Shifts the tail up one slot to keep the order. With keys 10, 20, 40 and a new 30, `at`
        // points to 40, which moves to the fourth slot while 30 takes the third.
        std::move_backward(at, end, end + 1);
        *at = CachedLocation{key, found};
        ++m_cacheCount;
    }
    return found;
}

bool ShaderGLSLES2::setFloatArray(const char* name, const float* values, int32_t count) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    m_gl->glUniform1fv(at, count, values);
    return true;
}

// `count` is in vectors, not floats: 3 reads 6 floats from `values`.
bool ShaderGLSLES2::setVec2Array(const char* name, const float* values, int32_t count) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    m_gl->glUniform2fv(at, count, values);
    return true;
}

bool ShaderGLSLES2::setVec4Array(const char* name, const float* values, int32_t count) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    m_gl->glUniform4fv(at, count, values);
    return true;
}

bool ShaderGLSLES2::hasUniform(const char* name) {
    // Bypasses the address cache, so the name may be a temporary string.
    return m_program != 0 && m_gl->glGetUniformLocation(m_program, name) >= 0;
}

bool ShaderGLSLES2::setMatrix4Array(const char* name, const float* values, int32_t count) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    // Sent as real matrices, 16 floats each in column order, rather than as vec4 rows. GLSL ES 2
    // accepts only GL_FALSE for the transpose flag.
    m_gl->glUniformMatrix4fv(at, count, GL_FALSE, values);
    return true;
}

bool ShaderGLSLES2::setFloat(const char* name, float value) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    // A float uniform needs the one-component call; GL rejects a vec4 upload to it.
    m_gl->glUniform1f(at, value);
    return true;
}

bool ShaderGLSLES2::setVec2(const char* name, float x, float y) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    m_gl->glUniform2f(at, x, y);
    return true;
}

bool ShaderGLSLES2::setInt(const char* name, int32_t value) {
    const int32_t at = location(name);
    if (at < 0) {
        return false;
    }
    // Sampler uniforms can only be set through the integer calls.
    m_gl->glUniform1i(at, value);
    return true;
}

bool ShaderGLSLES2::use() {
    m_gl->glUseProgram(m_program);
    return true;
}

void ShaderGLSLES2::setLocationCaching(bool on) {
    m_cacheDisabled = !on;
    if (!on) {
        m_cacheCount = 0;
    }
}

// Returns 0 when the GL has no shader compiler or the text does not compile, and link() treats 0
// as a stage that is not there.
uint32_t ShaderGLSLES2::compileStage(uint32_t type, int32_t stage) {
    GLboolean compiler = GL_FALSE;
    m_gl->glGetBooleanv(GL_SHADER_COMPILER, &compiler);
    if (!compiler) {
        return 0;
    }
    const GLuint shader = m_gl->glCreateShader(type);
    const GLchar* text = m_sources[stage].data;
    // With an explicit length GL does not look for a terminator, which the pieced-together text
    // lacks.
    const auto length = static_cast<GLint>(m_sources[stage].length);
    m_gl->glShaderSource(shader, 1, &text, &length);
    m_gl->glCompileShader(shader);
    GLint status = 0;
    m_gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        m_gl->glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool ShaderGLSLES2::link(const BindingList& attributes) {
    if (m_sources[kFragmentStage].data) {
        m_fragmentShader = compileStage(GL_FRAGMENT_SHADER, kFragmentStage);
    }
    if (m_sources[kVertexStage].data) {
        m_vertexShader = compileStage(GL_VERTEX_SHADER, kVertexStage);
    }
    if (!m_fragmentShader && !m_vertexShader) {
        return true;
    }
    m_program = m_gl->glCreateProgram();
    if (!m_program) {
        return false;
    }
    if (m_vertexShader) {
        m_gl->glAttachShader(m_program, m_vertexShader);
    }
    if (m_fragmentShader) {
        m_gl->glAttachShader(m_program, m_fragmentShader);
    }
    // Attribute locations take effect only at the next link, so they must be bound before
    // glLinkProgram.
    for (int32_t i = 0; i < attributes.count; ++i) {
        m_gl->glBindAttribLocation(m_program, static_cast<GLuint>(attributes.items[i]->value),
                                   attributes.items[i]->name);
    }
    m_gl->glLinkProgram(m_program);
    GLint status = 0;
    m_gl->glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    m_linked = status != 0;
    return m_linked;
}

// ShaderBuilderGLSL -----------------------------------------------------------

ShaderBuilderGLSL::~ShaderBuilderGLSL() {
    freeBindings(m_stageValues[0]);
    freeBindings(m_stageValues[1]);
    freeBindings(m_attributes);
    freeBindings(m_samplers);
}

void ShaderBuilderGLSL::reset() {
    for (Stage& stage : m_stages) {
        stage.declarations.clear();
        stage.body.clear();
        stage.state = 0;
    }
}

// Only an empty stage is accepted. If translation fails the stage is left as it was, in state 0,
// and can still be filled with text.
bool ShaderBuilderGLSL::buildStageFromBytecode(int32_t stage, const ShaderBytecode& bytecode) {
    if (stage < 0 || stage > 1 || m_stages[stage].state != 0) {
        return false;
    }
    const std::string translation = translateBytecode(bytecode, m_services);
    if (translation.empty()) {
        return false;
    }
    Stage& target = m_stages[stage];
    target.declarations.clear();
    target.body.clear();
    // The translation is a complete program with its own main, so it goes into the body alone and
    // the declarations stay empty.
    target.body.append(translation.data(), translation.size());
    target.state = 1;
    return true;
}

bool ShaderBuilderGLSL::addStageValue(int32_t stage, int32_t value, const char* name) {
    if (stage == 0 || stage == 1) {
        appendBinding(m_stageValues[stage], value, name);
    }
    return true;
}

bool ShaderBuilderGLSL::addAttribute(int32_t location, const char* name) {
    appendBinding(m_attributes, location, name);
    return true;
}

bool ShaderBuilderGLSL::addSampler(int32_t unit, const char* name) {
    appendBinding(m_samplers, unit, name);
    return true;
}

// Refuses a translated stage, whose text is already complete. Even an empty string moves the stage
// to state 2, so createShader() then gives it a main with an empty body.
bool ShaderBuilderGLSL::appendText(int32_t stage, const char* text, bool declarations) {
    if (!text || stage < 0 || stage > 1) {
        return false;
    }
    Stage& target = m_stages[stage];
    if (target.state == 1) {
        return false;
    }
    target.state = 2;
    (declarations ? target.declarations : target.body).append(text, std::strlen(text));
    return true;
}

bool ShaderBuilderGLSL::appendDeclarations(int32_t stage, const char* text) { return appendText(stage, text, true); }

bool ShaderBuilderGLSL::appendBody(int32_t stage, const char* text) { return appendText(stage, text, false); }

// Uses up the sampler and attribute entries once there is source to link, but keeps the stage
// texts until reset(). With both stages empty it returns a shader without a program and leaves the
// lists alone.
IShader* ShaderBuilderGLSL::createShader() {
    auto* shader = new ShaderGLSLES2(m_gl);
    bool anySource = false;
    for (int32_t index = 0; index < 2; ++index) {
        const Stage& stage = m_stages[index];
        TextBuffer& source = shader->m_sources[index];
        if (stage.state == 1) {
            source.append(stage.body.data, stage.body.length);
            source.append("", 1);
        } else if (stage.state == 2) {
            // Declarations "uniform vec4 c;\n" and body "gl_FragColor = c;\n" become "uniform vec4
            // c;\nvoid main() {\ngl_FragColor = c;\n}". The sizeof - 1 leaves out the literal's
            // terminator.
            static const char kMainOpen[] = "void main() {\n";
            source.append(stage.declarations.data, stage.declarations.length);
            source.append(kMainOpen, sizeof(kMainOpen) - 1);
            source.append(stage.body.data, stage.body.length);
            source.append("}", 1);
        } else {
            continue;
        }
        anySource = true;
    }
    if (!anySource) {
        return shader;
    }
    shader->link(m_attributes);
    // The sampler units below are written to the current program, so this must precede the
    // setInt() calls.
    shader->use();
    // Sampler names live in entries freed right below: their addresses must
    // not stay in the location cache, where a later name at the same address
    // would find a stale location.
    shader->setLocationCaching(false);
    for (int32_t i = 0; i < m_samplers.count; ++i) {
        shader->setInt(m_samplers.items[i]->name, m_samplers.items[i]->value);
        delete m_samplers.items[i];
    }
    // The entries are gone but the pointer array is kept for later additions; a zero count stops
    // the destructor from deleting them twice.
    m_samplers.count = 0;
    shader->setLocationCaching(true);
    // Safe to free only after link(), which reads these names while binding locations.
    for (int32_t i = 0; i < m_attributes.count; ++i) {
        delete m_attributes.items[i];
    }
    m_attributes.count = 0;
    return shader;
}

}  // namespace shaders
