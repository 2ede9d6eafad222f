#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/core/classic/ClassicNodeHelpers.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/ScriptThread.h"

namespace {

enum TransformMethod : uintptr_t {
    kTransformConstruct = 0,
    kGetMatrix = 101,
    kSetMatrix = 102,
    kGetConcatenatedMatrix = 103,
    kGetColorTransform = 105,
    kSetColorTransform = 106,
    kGetConcatenatedColorTransform = 107,
    kGetPixelBounds = 109,
};

void constructTransform(NativeCallInfo* call, ScriptObject* self)
{
    if (call->argc != 1 || call->argv[0].typeCode() != ScriptAtom::kTypeHandle || !call->isConstructor) {
        call->thisAtom.setUndefined();
        return;
    }
    ScriptThread* shown = call->argv[0].toDisplayObject();
    ScriptObject* target = shown ? call->player->timelineScriptObject(shown) : nullptr;
    if (!target) {
        self->setNativeData(0);
        return;
    }
    self->setKind(kClassicTransformKind);
    self->setNativeGCObject(target->getWeakHandle());
    self->setNativeDataDestructor(keepNativeData);
}

// The node of the display object a Transform was made for, while it lives.
SObject* transformTargetNode(ScriptObject* self)
{
    if (self->kind() != kClassicTransformKind || !self->info())
        return nullptr;
    auto* handle = reinterpret_cast<ScriptObjectStrongHandle*>(self->info()->nativeData);
    ScriptObject* target = handle ? handle->getObject(false) : nullptr;
    ScriptThread* timeline = target ? target->getTimeline() : nullptr;
    return timeline ? timeline->rootNode() : nullptr;
}

}  // namespace

void transformNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    ScriptObject* self = call->thisAtom.isObject() ? player->atomToObject(call->thisAtom) : nullptr;
    if (!self)
        return;
    const uintptr_t method = call->methodIndex;
    if (method == kTransformConstruct) {
        constructTransform(call, self);
        return;
    }
    SObject* node = transformTargetNode(self);
    if (!node)
        return;
    switch (method) {
    case kGetMatrix:
        newMatrixObject(call, node->matrix);
        break;
    case kSetMatrix: {
        MATRIX matrix = node->matrix;
        if (call->argc >= 1 && readMatrixArgument(player, call->argv[0], &matrix)) {
            node->setMatrix(matrix);
            noteScriptChange(node);
        }
        break;
    }
    case kGetConcatenatedMatrix: {
        MATRIX matrix;
        matrixSetIdentity(&matrix, player->matrixVersion());
        node->getConcatenatedMatrix(&matrix, false);
        newMatrixObject(call, matrix);
        break;
    }
    case kGetColorTransform:
        newColorTransformObject(call, node->ext().colorTransform);
        break;
    case kSetColorTransform: {
        ClassicColorTransform classic;
        classicColorTransformIdentity(&classic);
        if (call->argc >= 1 && readColorTransformObject(player, call->argv[0], &classic)) {
            ColorTransform transform;
            colorTransformFromClassic(&transform, classic);
            node->setColorTransform(transform);
            noteScriptChange(node);
        }
        break;
    }
    case kGetConcatenatedColorTransform: {
        ColorTransform transform = node->ext().colorTransform;
        node->getConcatenatedColorTransform(&transform);
        newColorTransformObject(call, transform);
        break;
    }
    case kGetPixelBounds: {
        SRECT bounds;
        rectSetEmpty(&bounds);
        // An empty node answers a zero rectangle at its origin.
        node->getPixelBounds(&bounds);
        newRectangleObject(call, bounds.xmin, bounds.ymin, bounds.xmax - bounds.xmin, bounds.ymax - bounds.ymin);
        break;
    }
    default:
        break;
    }
}
