// The compiled side of FontDescription: the constructor assigns its six
// arguments through their setters in parameter order (the first refused
// value ends the construction), and clone builds a new, unlocked
// description from the six values read back.
#include "library/api/events/EventPattern.h"

#include "api/text/engine/FontDescriptionObject.h"

namespace tolvane::aot::api {

namespace {

constexpr const char* kDescriptionProperties[] = {"fontName",      "fontWeight", "fontPosture",
                                                  "fontLookup",    "renderingMode", "cffHinting"};

}  // namespace

Atom FontDescription::iinit(::tolvane::FontDescriptionObject* self, ::tolvane::String* fontName,
                            ::tolvane::String* fontWeight, ::tolvane::String* fontPosture,
                            ::tolvane::String* fontLookup, ::tolvane::String* renderingMode,
                            ::tolvane::String* cffHinting, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    ::tolvane::String* const given[] = {fontName, fontWeight, fontPosture, fontLookup, renderingMode, cffHinting};
    for (size_t i = 0; i < std::size(given); ++i)
        initProperty(env, self, kDescriptionProperties[i], referenceAtom(given[i]));
    return kUndefinedAtom;
}

::tolvane::FontDescriptionObject* FontDescription::clone(::tolvane::FontDescriptionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Atom values[std::size(kDescriptionProperties)];
    for (size_t i = 0; i < std::size(values); ++i)
        values[i] = propertyOf(env, self, kDescriptionProperties[i]);
    PlayerToplevel* toplevel = PlayerToplevel::of(env->toplevel());
    ScriptObject* copy = toplevel->constructWithSignature(
        toplevel->resolveClassById(::tolvane::FontDescriptionObject::kClassId), "aaaaaa", values[0], values[1],
        values[2], values[3], values[4], values[5]);
    return static_cast<::tolvane::FontDescriptionObject*>(copy);
}

}  // namespace tolvane::aot::api
