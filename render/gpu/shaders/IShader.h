// A linked GPU program with typed uniform setters, and the protocol that
// assembles one. Stage numbers: 0 fragment, 1 vertex.
//
// Uniform names are constant strings: implementations may cache locations by
// the address of the name, so a client passes the same string for a given
// uniform every time.
#pragma once

#include <cstdint>

namespace shaders {

struct BindingEntry;

// A growable list of binding entries (attribute locations, sampler units,
// stage values), owned by the builder that fills it.
struct BindingList {
    BindingEntry** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

class IShader {
public:
    virtual ~IShader() = default;

    // Every setter answers false, doing nothing, when the program has no
    // such uniform.
    virtual bool setFloatArray(const char* name, const float* values, int32_t count) = 0;
    virtual bool setVec2Array(const char* name, const float* values, int32_t count) = 0;
    virtual bool setVec4Array(const char* name, const float* values, int32_t count) = 0;
    // Whether the linked program has the uniform (asks GL every time).
    virtual bool hasUniform(const char* name) = 0;
    // A colour of four bytes as a vec4 of each byte / 255.
    virtual bool setColor(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const float k = 0.003921569f;
        const float vector[4] = {r * k, g * k, b * k, a * k};
        return setVec4Array(name, vector, 1);
    }
    virtual bool setMatrix4Array(const char* name, const float* values, int32_t count) {
        return setVec4Array(name, values, 4 * count);
    }
    virtual bool setFloat(const char* name, float value) {
        const float vector[4] = {value, 0, 0, 0};
        return setVec4Array(name, vector, 1);
    }
    virtual bool setVec2(const char* name, float x, float y) {
        const float vector[4] = {x, y, 0, 0};
        return setVec4Array(name, vector, 1);
    }
    // Makes the program current.
    virtual bool use() = 0;
    virtual bool reservedQuery() { return false; }
    // Turns the uniform-location cache on or off (off empties it).
    virtual void setLocationCaching(bool /*on*/) {}
    // Compiles and links the stages, binding the listed attribute locations.
    virtual bool link(const BindingList& attributes) = 0;

protected:
    uint32_t m_reservedWord = 0;
};

// A stage filled from shader bytecode: 32-bit tokens.
struct ShaderBytecode {
    const uint32_t* tokens = nullptr;
    int32_t tokenCount = 0;
};

class IShaderBuilder {
public:
    virtual ~IShaderBuilder() = default;

    // Empties both stages; the lists keep their entries.
    virtual void reset() = 0;
    // Fills an empty stage from shader bytecode.
    virtual bool buildStageFromBytecode(int32_t /*stage*/, const ShaderBytecode& /*bytecode*/) { return false; }
    virtual bool addStageValue(int32_t stage, int32_t value, const char* name) = 0;
    virtual bool addAttribute(int32_t location, const char* name) = 0;
    virtual bool addSampler(int32_t unit, const char* name) = 0;
    virtual bool appendDeclarations(int32_t /*stage*/, const char* /*text*/) { return false; }
    virtual bool appendBody(int32_t /*stage*/, const char* /*text*/) { return false; }
    virtual bool reservedBuild() { return false; }
    // The finished program, owned by the caller.
    virtual IShader* createShader() = 0;
};

}  // namespace shaders
