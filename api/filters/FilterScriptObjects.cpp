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

namespace {

ScriptObject* shaderFilterObject(PlayerToplevel* toplevel, const ShaderFilter& from)
{
    auto* object = tolvane::newFilterObjectOf<tolvane::ShaderFilterObject>(toplevel, tolvane::kShaderFilterClassId);
    ::ShaderFilter* to = object->record();
    tolvane::copyFilterLinks(to, from);
    to->copyFrom(from);
    // The shader through its setter, with its checks. A record that was
    // never bound has no shader to give, and the object keeps none (the
    // setter would refuse null).
    if (from.shader)
        object->set_shader(static_cast<tolvane::ShaderObject*>(from.shader));
    return object;
}

template <class Object, class Record, class Copy>
ScriptObject* recordObject(PlayerToplevel* toplevel, int32_t classId, const Record& from, Copy copy)
{
    auto* object = tolvane::newFilterObjectOf<Object>(toplevel, classId);
    Record* to = object->record();
    tolvane::copyFilterLinks(to, from);
    copy(to, from);
    return object;
}

// The records' way back to script objects, one object class per filter type.
ScriptObject* filterScriptObject(const SurfaceFilter& record, PlayerToplevel* toplevel)
{
    using namespace tolvane;
    switch (record.filterType()) {
    case SurfaceFilter::kDropShadow:
        return shadowLikeObject<DropShadowFilterObject>(toplevel, kDropShadowFilterClassId,
                                                        static_cast<const ::DropShadowFilter&>(record));
    case SurfaceFilter::kGlow:
        return shadowLikeObject<GlowFilterObject>(toplevel, kGlowFilterClassId,
                                                  static_cast<const ::DropShadowFilter&>(record));
    case SurfaceFilter::kBevel:
        return shadowLikeObject<BevelFilterObject>(toplevel, kBevelFilterClassId,
                                                   static_cast<const ::DropShadowFilter&>(record));
    case SurfaceFilter::kGradientGlow:
    case SurfaceFilter::kGradientBevel: {
        const auto& from = static_cast<const ::GradientGlowAndBevelFilter&>(record);
        auto* object = newFilterObjectOf<GradientGlowAndBevelFilterObject>(
            toplevel, from.bevel ? kGradientBevelFilterClassId : kGradientGlowFilterClassId);
        ::GradientGlowAndBevelFilter* to = object->gradientRecord();
        copyFilterLinks(to, from);
        to->copyGradientSettings(from);
        return object;
    }
    case SurfaceFilter::kBlur:
        return recordObject<BlurFilterObject>(toplevel, kBlurFilterClassId,
                                              static_cast<const ::BlurFilter&>(record),
                                              [](::BlurFilter* to, const ::BlurFilter& from) {
                                                  to->blurX = from.blurX;
                                                  to->blurY = from.blurY;
                                                  to->quality = from.quality;
                                              });
    case SurfaceFilter::kColorMatrix:
        return recordObject<ColorMatrixFilterObject>(
            toplevel, kColorMatrixFilterClassId, static_cast<const ::ColorMatrixFilter&>(record),
            [](::ColorMatrixFilter* to, const ::ColorMatrixFilter& from) { to->copyMatrixSettings(from); });
    case SurfaceFilter::kConvolution:
        return recordObject<ConvolutionFilterObject>(
            toplevel, kConvolutionFilterClassId, static_cast<const ::ConvolutionFilter&>(record),
            [](::ConvolutionFilter* to, const ::ConvolutionFilter& from) { to->assign(from); });
    case SurfaceFilter::kDisplacementMap:
        return recordObject<DisplacementMapFilterObject>(
            toplevel, kDisplacementMapFilterClassId, static_cast<const ::DisplacementMapFilter&>(record),
            [](::DisplacementMapFilter* to, const ::DisplacementMapFilter& from) { to->assign(from); });
    case SurfaceFilter::kShader:
        return shaderFilterObject(toplevel, static_cast<const ::ShaderFilter&>(record));
    default:
        return nullptr;
    }
}

}  // namespace

void installFilterScriptObjectFactory()
{
    SurfaceFilter::setScriptObjectFactory(filterScriptObject);
}
