// The compiled methods of ShaderFilter: the constructor assigns its shader
// only when given; the four extension properties work on the native extent
// rectangle (_extendBy): a getter reads one edge of it as an int (ECMAScript
// ToInt32), a setter moves one edge of a copy, keeping the opposite edge,
// and writes the copy back, so each extension changes on its own.
// ShaderFilter has no clone of its own: BitmapFilter's gives null.
#include "library/api/filters/FilterBodies.h"

#include "api/display/ShaderObject.h"
#include "api/geom/GeometryClasses.h"
#include "vm/core/AtomConversions.h"

namespace tolvane::aot::api {

namespace {

int32_t shaderExtensionEdge(::tolvane::ShaderFilterObject* self, const char* edge, MethodEnv* env)
{
    filters::requireFilter(self, env);
    ::tolvane::RectangleObject* extent = self->get__extendBy();
    return doubleToInt32(numberOf(env, getProperty(env, extent->toAtom(), nameOf(env, edge))));
}

void setShaderExtensionEdge(::tolvane::ShaderFilterObject* self, const char* edge, int32_t value, MethodEnv* env)
{
    filters::requireFilter(self, env);
    ::tolvane::RectangleObject* extent = self->get__extendBy();
    setProperty(env, extent->toAtom(), nameOf(env, edge), atomOf(env, static_cast<double>(value)));
    self->set__extendBy(extent);
}

}  // namespace

Atom ShaderFilter::iinit(::tolvane::ShaderFilterObject* self, ::tolvane::ShaderObject* shader, MethodEnv* env)
{
    CompiledFrame frame(env);
    filters::requireFilter(self, env);
    filters::runBitmapFilterConstructor(self);
    filters::assignPropertyIfNotNull(env, self, "shader", shader);
    return kUndefinedAtom;
}

int32_t ShaderFilter::get_leftExtension(::tolvane::ShaderFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return shaderExtensionEdge(self, "left", env);
}

void ShaderFilter::set_leftExtension(::tolvane::ShaderFilterObject* self, int32_t v, MethodEnv* env)
{
    CompiledFrame frame(env);
    setShaderExtensionEdge(self, "left", v, env);
}

int32_t ShaderFilter::get_topExtension(::tolvane::ShaderFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return shaderExtensionEdge(self, "top", env);
}

void ShaderFilter::set_topExtension(::tolvane::ShaderFilterObject* self, int32_t v, MethodEnv* env)
{
    CompiledFrame frame(env);
    setShaderExtensionEdge(self, "top", v, env);
}

int32_t ShaderFilter::get_rightExtension(::tolvane::ShaderFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return shaderExtensionEdge(self, "right", env);
}

void ShaderFilter::set_rightExtension(::tolvane::ShaderFilterObject* self, int32_t v, MethodEnv* env)
{
    CompiledFrame frame(env);
    setShaderExtensionEdge(self, "right", v, env);
}

int32_t ShaderFilter::get_bottomExtension(::tolvane::ShaderFilterObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return shaderExtensionEdge(self, "bottom", env);
}

void ShaderFilter::set_bottomExtension(::tolvane::ShaderFilterObject* self, int32_t v, MethodEnv* env)
{
    CompiledFrame frame(env);
    setShaderExtensionEdge(self, "bottom", v, env);
}

}  // namespace tolvane::aot::api
