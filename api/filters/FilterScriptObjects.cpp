// From a core record back to a script filter object: the object is
// constructed with no arguments (its compiled constructor assigns the
// defaults through the natives), then its record is overwritten with the
// source record's settings and has no GPU counterpart. The links a record
// copies are never followed in a script object's record.
#include "api/filters/FilterObjects.h"

#include "api/display/ShaderObject.h"

#include "api/toplevel/PlayerToplevel.h"

namespace tolvane {

namespace {

template <class Object>
Object* newFilterObjectOf(PlayerToplevel* toplevel, int32_t classId)
{
    ClassClosure* cls = toplevel->apiClass(classId);
    if (!cls)
        cls = toplevel->resolveClassById(classId);
    return static_cast<Object*>(toplevel->constructWithSignature(cls, ""));
}

void copyFilterLinks(SurfaceFilter* to, const SurfaceFilter& from)
{
    to->next = from.next;
    to->prev = from.prev;
    to->gpuFilter.reset();
}

template <class Object>
ScriptObject* shadowLikeObject(PlayerToplevel* toplevel, int32_t classId, const ::DropShadowFilter& from)
{
    Object* object = newFilterObjectOf<Object>(toplevel, classId);
    ::DropShadowFilter* to = object->shadowRecord();
    copyFilterLinks(to, from);
    to->copyShadowSettings(from);
    return object;
}

}  // namespace

}  // namespace tolvane

using tolvane::PlayerToplevel;
using tolvane::ScriptObject;

ScriptObject* DropShadowFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    return tolvane::shadowLikeObject<tolvane::DropShadowFilterObject>(toplevel, tolvane::kDropShadowFilterClassId,
                                                                       *this);
}

ScriptObject* GlowFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    return tolvane::shadowLikeObject<tolvane::GlowFilterObject>(toplevel, tolvane::kGlowFilterClassId, *this);
}

ScriptObject* BevelFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    return tolvane::shadowLikeObject<tolvane::BevelFilterObject>(toplevel, tolvane::kBevelFilterClassId, *this);
}

ScriptObject* GradientGlowAndBevelFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object = tolvane::newFilterObjectOf<tolvane::GradientGlowAndBevelFilterObject>(
        toplevel, isBevel ? tolvane::kGradientBevelFilterClassId : tolvane::kGradientGlowFilterClassId);
    ::GradientGlowAndBevelFilter* to = object->gradientRecord();
    tolvane::copyFilterLinks(to, *this);
    to->copyGradientSettings(*this);
    return object;
}

ScriptObject* BlurFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object = tolvane::newFilterObjectOf<tolvane::BlurFilterObject>(toplevel, tolvane::kBlurFilterClassId);
    ::BlurFilter* to = object->record();
    tolvane::copyFilterLinks(to, *this);
    to->blurX = blurX;
    to->blurY = blurY;
    to->quality = quality;
    return object;
}

ScriptObject* ColorMatrixFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object =
        tolvane::newFilterObjectOf<tolvane::ColorMatrixFilterObject>(toplevel, tolvane::kColorMatrixFilterClassId);
    ::ColorMatrixFilter* to = object->record();
    tolvane::copyFilterLinks(to, *this);
    to->copyMatrixSettings(*this);
    return object;
}

ScriptObject* ConvolutionFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object =
        tolvane::newFilterObjectOf<tolvane::ConvolutionFilterObject>(toplevel, tolvane::kConvolutionFilterClassId);
    ::ConvolutionFilter* to = object->record();
    tolvane::copyFilterLinks(to, *this);
    to->copyFrom(*this);
    return object;
}

ScriptObject* DisplacementMapFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object = tolvane::newFilterObjectOf<tolvane::DisplacementMapFilterObject>(
        toplevel, tolvane::kDisplacementMapFilterClassId);
    ::DisplacementMapFilter* to = object->record();
    tolvane::copyFilterLinks(to, *this);
    to->copyFrom(*this);
    return object;
}

ScriptObject* ShaderFilter::createScriptObject(PlayerToplevel* toplevel) const
{
    auto* object =
        tolvane::newFilterObjectOf<tolvane::ShaderFilterObject>(toplevel, tolvane::kShaderFilterClassId);
    ::ShaderFilter* to = object->record();
    tolvane::copyFilterLinks(to, *this);
    to->copyFrom(*this);
    // The shader through its setter, with its checks. A record that was
    // never bound has no shader to give, and the object keeps none (the
    // setter would refuse null).
    if (boundShader)
        object->set_shader(static_cast<tolvane::ShaderObject*>(boundShader));
    return object;
}
