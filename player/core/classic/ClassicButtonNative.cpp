// The classic Button natives (class 105): the tab index, depth, scale-nine
// grid, filters, bitmap caching and blend mode of a button's display node.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipAttach.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/core/classic/ClassicNodeHelpers.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptThread.h"

namespace {

enum ButtonMethod : uintptr_t {
    kButtonConstruct = 0,
    kGetButtonTabIndex = 1,
    kSetButtonTabIndex = 2,
    kGetButtonDepth = 3,
    kGetScale9Grid = 4,
    kSetScale9Grid = 5,
    kGetButtonFilters = 6,
    kSetButtonFilters = 7,
    kGetButtonCacheAsBitmap = 8,
    kSetButtonCacheAsBitmap = 9,
    kGetButtonBlendMode = 10,
    kSetButtonBlendMode = 11,
};

// The scale-nine grid is a property of SWF 8 and later nodes.
constexpr int kFirstScale9Version = 8;
constexpr int32_t kButtonTwipsPerPixel = 20;

// Leaves the call's result untouched when the node has no grid, which an empty xmin marks.
// Otherwise the grid is answered in whole pixels, with the division cutting toward zero: an edge
// at 50 twips gives 2, one at -30 gives -1.
void getScale9Grid(SObject* node, NativeCallInfo* call)
{
    const SRECT& grid = node->ext().scale9Grid;
    if (grid.xmin == kRectEmptyCoordinate)
        return;
    // Subtracted in 64 bits, because edges near opposite ends of the 32-bit range would overflow
    // an int32_t.
    const int64_t width = int64_t{grid.xmax} - grid.xmin;
    const int64_t height = int64_t{grid.ymax} - grid.ymin;
    newRectangleObject(call, grid.xmin / kButtonTwipsPerPixel, grid.ymin / kButtonTwipsPerPixel,
                       static_cast<int32_t>(width / kButtonTwipsPerPixel),
                       static_cast<int32_t>(height / kButtonTwipsPerPixel));
}

}  // namespace

// Runs the constructor first, as it needs no display node, then finds the receiver's node once for
// all other methods. A receiver that is no object, has another kind or has no node on display gets
// no answer: the result stays as the caller set it.
void buttonNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    ScriptObject* self = call->thisAtom.isObject() ? player->atomToObject(call->thisAtom) : nullptr;
    if (!self)
        return;
    if (call->methodIndex == kButtonConstruct) {
        // Called as a plain function, the constructor leaves its receiver unchanged.
        if (!call->isConstructor)
            return;
        self->setKind(kClassicButtonKind);
        self->addPrototypePropertyByCString("tabIndex\0", buttonNative, kGetButtonTabIndex);
        return;
    }
    // The kind is tested before the timeline is asked for, so an object of another kind that has a
    // timeline is not taken for a button.
    ScriptThread* shown = self->kind() == kClassicButtonKind ? self->getTimeline() : nullptr;
    SObject* node = shown ? shown->rootNode() : nullptr;
    if (!node)
        return;
    switch (call->methodIndex) {
    case kGetButtonTabIndex:
        // A node without a tab index leaves the result unset instead of showing the marker value
        // to script.
        if (node->ext().tabIndex != SObjectExtension::kNoTabIndex)
            player->storeNumberAtom(&call->result, node->ext().tabIndex);
        break;
    case kSetButtonTabIndex: {
        if (call->argc < 1)
            break;
        const ScriptAtom value = call->argv[0];
        // Null and undefined clear the index by storing the marker; other values go through the
        // integer conversion.
        node->setTabIndex(value.isNull() || value.isUndefined() ? SObjectExtension::kNoTabIndex
                                                                : classicIntegerArgument(player, value));
        break;
    }
    case kGetButtonDepth:
        // Reverses storedDepthOf: a stored depth of 16389 reads as 5, and a timeline child at
        // stored depth 1 reads as -16383. The 64-bit difference cannot wrap.
        player->storeNumberAtom(&call->result, static_cast<double>(int64_t{node->depth} - kScriptDepthOffset));
        break;
    case kGetScale9Grid:
        // On nodes below version 8 the getter leaves the result unset, and the setter below
        // ignores its argument.
        if (node->getVersion() >= kFirstScale9Version)
            getScale9Grid(node, call);
        break;
    case kSetScale9Grid:
        if (node->getVersion() >= kFirstScale9Version)
            setScale9GridFromCall(node, call);
        break;
    case kGetButtonFilters:
        getFilters(node, call);
        break;
    case kSetButtonFilters:
        setFilters(node, call);
        break;
    case kGetButtonCacheAsBitmap:
        getCacheAsBitmap(node, call);
        break;
    case kSetButtonCacheAsBitmap:
        setCacheAsBitmap(node, call);
        break;
    case kGetButtonBlendMode:
        getBlendModeName(node, call);
        break;
    case kSetButtonBlendMode:
        setBlendModeFromAtom(node, call);
        break;
    default:
        break;
    }
}
