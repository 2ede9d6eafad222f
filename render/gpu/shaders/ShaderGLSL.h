// GLSL programs: the two source texts (ShaderGLSL), the GL objects and the
// uniform-location cache over the GL function table (ShaderGLSLES2), and the
// builder that assembles both stages from text (ShaderBuilderGLSL).
#pragma once

#include "render/gpu/shaders/IShader.h"

#include <cstddef>
#include <cstdint>

class GpuPlayerServices;

namespace host {
class GLFunctions;
}

namespace shaders {

// A growable byte buffer: growing to the needed length takes the largest of
// 16, that length and twice the old capacity.
struct TextBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;

    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();
    void append(const char* bytes, size_t count);
    void clear() { length = 0; }
};

// A value and a name of at most 63 characters (longer names are cut).
struct BindingEntry {
    int32_t value;
    char name[64];
};

// Appends an entry; the list grows to the largest of 16, count + 1 and twice
// the count.
void appendBinding(BindingList& list, int32_t value, const char* name);
void freeBindings(BindingList& list);

class ShaderGLSL : public IShader {
public:
    static constexpr int32_t kFragmentStage = 0;
    static constexpr int32_t kVertexStage = 1;

    // A stage's source: null when absent.
    const char* source(int32_t stage) const { return m_sources[stage].data; }
    size_t sourceLength(int32_t stage) const { return m_sources[stage].length; }

protected:
    friend class ShaderBuilderGLSL;
    TextBuffer m_sources[2];
};

class ShaderGLSLES2 final : public ShaderGLSL {
public:
    static constexpr int32_t kLocationCacheSize = 64;

    explicit ShaderGLSLES2(host::GLFunctions* gl) : m_gl(gl) {}
    ~ShaderGLSLES2() override;

    bool setFloatArray(const char* name, const float* values, int32_t count) override;
    bool setVec2Array(const char* name, const float* values, int32_t count) override;
    bool setVec4Array(const char* name, const float* values, int32_t count) override;
    bool hasUniform(const char* name) override;
    bool setMatrix4Array(const char* name, const float* values, int32_t count) override;
    bool setFloat(const char* name, float value) override;
    bool setVec2(const char* name, float x, float y) override;
    bool use() override;
    void setLocationCaching(bool on) override;
    bool link(const BindingList& attributes) override;
    bool setInt(const char* name, int32_t value);

    uint32_t program() const { return m_program; }
    // Whether the last link succeeded (a failed compile or link still leaves
    // an object whose setters find nothing).
    bool linked() const { return m_linked; }
    uint32_t fragmentShader() const { return m_fragmentShader; }
    uint32_t vertexShader() const { return m_vertexShader; }
    int32_t cachedLocationCount() const { return m_cacheCount; }

private:
    struct CachedLocation {
        uintptr_t name;
        int32_t location;
    };

    int32_t location(const char* name);
    uint32_t compileStage(uint32_t type, int32_t stage);

    host::GLFunctions* m_gl;
    uint32_t m_fragmentShader = 0;
    uint32_t m_vertexShader = 0;
    uint32_t m_program = 0;
    CachedLocation m_cache[kLocationCacheSize] = {};
    int32_t m_cacheCount = 0;
    bool m_cacheDisabled = false;
    bool m_linked = false;
};

class ShaderBuilderGLSL final : public IShaderBuilder {
public:
    explicit ShaderBuilderGLSL(host::GLFunctions* gl) : m_gl(gl) {}
    ~ShaderBuilderGLSL() override;

    void reset() override;
    // Fills the stage with the GLSL ES translation of pixel-shader bytecode;
    // false, the stage staying empty, when the translation is empty.
    bool buildStageFromBytecode(int32_t stage, const ShaderBytecode& bytecode) override;
    bool addStageValue(int32_t stage, int32_t value, const char* name) override;
    bool addAttribute(int32_t location, const char* name) override;
    bool addSampler(int32_t unit, const char* name) override;
    bool appendDeclarations(int32_t stage, const char* text) override;
    bool appendBody(int32_t stage, const char* text) override;
    IShader* createShader() override;
    // The player whose number texts `def` constants use (none: "%.15g").
    void setPlayerServices(const GpuPlayerServices* services) { m_services = services; }

    // Stage states: 0 empty, 1 filled from bytecode, 2 filled from text.
    int32_t stageState(int32_t stage) const { return m_stages[stage].state; }
    const BindingList& attributes() const { return m_attributes; }
    const BindingList& samplers() const { return m_samplers; }
    const BindingList& stageValues(int32_t stage) const { return m_stageValues[stage]; }

private:
    struct Stage {
        TextBuffer declarations;
        TextBuffer body;
        int32_t state = 0;
    };

    bool appendText(int32_t stage, const char* text, bool declarations);

    host::GLFunctions* m_gl;
    const GpuPlayerServices* m_services = nullptr;
    Stage m_stages[2];
    BindingList m_stageValues[2];
    BindingList m_attributes;
    BindingList m_samplers;
};

}  // namespace shaders
