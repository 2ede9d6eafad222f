// The compiled side of ElementFormat: the constructor assigns its
// description (a new default one when none is given; the setter locks it)
// and then its sixteen other arguments through their setters in parameter
// order, the first refused value ending the construction; clone builds a new,
// unlocked format from the values read back, with a copy of the description.
#include "library/api/events/EventPattern.h"

#include "api/text/engine/ElementFormatObject.h"

namespace tolvane::aot::api {

namespace {

// After fontDescription, in the constructor's order.
constexpr const char* kFormatProperties[] = {
    "fontSize",    "color",        "alpha",  "textRotation",     "dominantBaseline", "alignmentBaseline",
    "baselineShift", "kerning",    "trackingRight", "trackingLeft", "locale",        "breakOpportunity",
    "digitCase",   "digitWidth",   "ligatureLevel", "typographicCase"};

PlayerToplevel* playerToplevel(MethodEnv* env)
{
    return PlayerToplevel::of(env->toplevel());
}

}  // namespace

Atom ElementFormat::iinit(::tolvane::ElementFormatObject* self, ::tolvane::FontDescriptionObject* fontDescription,
                          double fontSize, uint32_t color, double alpha, ::tolvane::String* textRotation,
                          ::tolvane::String* dominantBaseline, ::tolvane::String* alignmentBaseline,
                          double baselineShift, ::tolvane::String* kerning, double trackingRight,
                          double trackingLeft, ::tolvane::String* locale, ::tolvane::String* breakOpportunity,
                          ::tolvane::String* digitCase, ::tolvane::String* digitWidth,
                          ::tolvane::String* ligatureLevel, ::tolvane::String* typographicCase, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    ScriptObject* description = fontDescription;
    if (!description) {
        PlayerToplevel* toplevel = playerToplevel(env);
        description = toplevel->constructWithSignature(
            toplevel->resolveClassById(::tolvane::FontDescriptionObject::kClassId), "");
    }
    initProperty(env, self, "fontDescription", referenceAtom(description));
    const Atom given[] = {atomOf(env, fontSize),      atomOfUint(env, color),       atomOf(env, alpha),
                          referenceAtom(textRotation), referenceAtom(dominantBaseline),
                          referenceAtom(alignmentBaseline), atomOf(env, baselineShift), referenceAtom(kerning),
                          atomOf(env, trackingRight), atomOf(env, trackingLeft), referenceAtom(locale),
                          referenceAtom(breakOpportunity), referenceAtom(digitCase), referenceAtom(digitWidth),
                          referenceAtom(ligatureLevel), referenceAtom(typographicCase)};
    static_assert(std::size(given) == std::size(kFormatProperties));
    for (size_t i = 0; i < std::size(given); ++i)
        initProperty(env, self, kFormatProperties[i], given[i]);
    return kUndefinedAtom;
}

::tolvane::ElementFormatObject* ElementFormat::clone(::tolvane::ElementFormatObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Atom description = kNullObjectAtom;
    if (booleanOf(env, propertyOf(env, self, "fontDescription"))) {
        const Atom current = propertyOf(env, self, "fontDescription");
        const Multiname cloneName(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, "clone"));
        description = callProperty(env, &cloneName, current);
    }
    Atom values[std::size(kFormatProperties)];
    for (size_t i = 0; i < std::size(values); ++i)
        values[i] = propertyOf(env, self, kFormatProperties[i]);
    PlayerToplevel* toplevel = playerToplevel(env);
    ScriptObject* copy = toplevel->constructWithSignature(
        toplevel->resolveClassById(::tolvane::ElementFormatObject::kClassId), "aaaaaaaaaaaaaaaaa", description,
        values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9],
        values[10], values[11], values[12], values[13], values[14], values[15]);
    return static_cast<::tolvane::ElementFormatObject*>(copy);
}

}  // namespace tolvane::aot::api
