// The filters of a classic clip or button as classic filter objects: a
// node's filter records copied out as new objects of the filter kinds
// (their class's prototype when content defines the class) and, the other
// way, the records of an array's filter objects copied onto the node. The
// core player's MovieClip and Button natives reach them through
// ClassicNodeFilterAnswers.
#include "api/classic/ClassicFilterNatives.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <cstdint>
#include <vector>

namespace classicfilters {

namespace {

// Longer arrays have their present elements walked instead of every index.
constexpr int32_t kWalkedLength = 1 << 16;

// The object kind of a record's filter type; 0 for a type classic content
// has no object for (shaders).
uint8_t kindOfFilterType(int32_t type)
{
    switch (type) {
    case SurfaceFilter::kDropShadow:
        return kDropShadowKind;
    case SurfaceFilter::kBlur:
        return kBlurKind;
    case SurfaceFilter::kGlow:
        return kGlowKind;
    case SurfaceFilter::kBevel:
        return kBevelKind;
    case SurfaceFilter::kGradientGlow:
        return kGradientGlowKind;
    case SurfaceFilter::kGradientBevel:
        return kGradientBevelKind;
    case SurfaceFilter::kConvolution:
        return kConvolutionKind;
    case SurfaceFilter::kColorMatrix:
        return kColorMatrixKind;
    case SurfaceFilter::kDisplacementMap:
        return kDisplacementMapKind;
    default:
        return 0;
    }
}

// A new filter object owning a copy of the record, of its class when the
// class's path reaches a constructor with a prototype.
ScriptObject* newFilterObject(NativeCallInfo* call, const SurfaceFilter& record, uint8_t kind)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    ScriptObject* object = player->newScriptObject(0);
    if (!object)
        return nullptr;
    ScriptAtom constructor;
    ScriptAtom prototype;
    if (resolveClassPath(call, record.className(), &constructor) && constructor.isObject() && player->getMemberByCString(constructor.objectValue(), "prototype", &prototype) &&
        prototype.isObject())
        object->setProto(prototype, 0);
    object->setKind(kind);
    object->setNativeDataDestructor(deleteNativeObject);
    object->setNativeData(reinterpret_cast<uintptr_t>(record.clone()));
    return object;
}

void getNodeFilters(SObject* node, NativeCallInfo* call)
{
    call->result.setNewArray(call->player);
    ScriptObject* array = call->result.isObject() ? call->result.objectValue() : nullptr;
    const coreplayer::Surface* surface = node->ext().cachedSurface;
    if (!array || !surface || !surface->filters)
        return;
    for (const SurfaceFilter* record = surface->filters->first(); record; record = record->next) {
        const uint8_t kind = kindOfFilterType(record->filterType());
        if (kind == 0)
            continue;
        if (ScriptObject* object = newFilterObject(call, *record, kind))
            array->appendElement(ScriptAtom::object(object), 0);
    }
}

void setNodeFilters(SObject* node, NativeCallInfo* call)
{
    if (call->argc < 1 || !call->argv[0].isObject())
        return;
    ScriptObject* array = call->player->atomToObject(call->argv[0]);
    if (!array)
        return;
    SurfaceFilterList list;
    const int32_t length = array->getLength();
    // Every index up to the length is read, but a length far beyond what
    // an array holds (content may set any) walks only the elements
    // present: a length of 2^31 is not two billion reads.
    std::vector<int32_t> indices;
    if (length > kWalkedLength) {
        array->presentElements(0, int64_t{length} - 1, &indices);
    } else {
        for (int32_t k = 0; k < length; ++k)
            indices.push_back(k);
    }
    for (const int32_t k : indices) {
        ScriptAtom element;
        array->getElement(k, &element);
        ScriptObject* object = element.isObject() ? call->player->atomToObject(element) : nullptr;
        if (const SurfaceFilter* record = filterRecordOf(object))
            list.append(record->clone());
    }
    node->setFiltersProperty(true, &list);
}

const ClassicNodeFilterAnswers kNodeFilterAnswers{getNodeFilters, setNodeFilters};

}  // namespace

void installClassicNodeFilters()
{
    ClassicNodeFilterAnswers::installed() = &kNodeFilterAnswers;
}

}  // namespace classicfilters
