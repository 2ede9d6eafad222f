// Sprite: graphics, button mode, mouse and touch drag, drop target, hit
// area, hand cursor, the streaming-sound transform of the sprite's
// timeline, and the binding of named timeline children.
#include "api/display/SpriteObject.h"

#include "api/display/GraphicsObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

// Runs a sprite's operations on the display node behind it and on that node's timeline thread.
// Drags hand the thread to the player, and the sound transform is read from and written to the
// thread's stream state, so most calls quietly do nothing, or return null or a default object,
// when the node, thread or player is absent. ensureNode supplies a node where none exists, and
// get_graphics ties its drawing object to the node present at the first read. bindTimelineChildren
// walks the node's children, gives script objects to those without one and publishes the named
// ones as properties.
SpriteObject::SpriteObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate)
{
    m_graphics = nullptr;
}

SpriteObject::~SpriteObject()
{
    m_graphics = nullptr;
}

uint64_t SpriteObject::bytesUsed() const
{
    // The sum starts from DisplayObject's count directly, so a share counted by ContainerObject
    // would not be included.
    return DisplayObject::bytesUsed() + kExtraBytes;
}

// Does nothing once a node exists, so repeated calls keep the first one. The new node has no
// parent, and a failed symbol lookup passes a null symbol on to the player.
void SpriteObject::ensureNode()
{
    if (node())
        return;
    CorePlayer* player = corePlayer();
    PlayerToplevel* toplevel = playerToplevel();
    if (!player || !toplevel)
        return;
    SCharacter* symbol = toplevel->findLibrarySymbolForClass(traits(), kSpriteCharacterType);
    if (SObject* made = player->createDisplayNode(this, symbol, nullptr, toplevel)) {
        setNode(made);
        // The link back from node to object is what bindTimelineChildren tests: a parent sprite
        // skips a child node that already has its object.
        made->setScriptObject(this);
    }
}

GraphicsObject* SpriteObject::get_graphics()
{
    if (!m_graphics) {
        PlayerToplevel* toplevel = playerToplevel();
        ClassClosure* cls = toplevel->resolveClassById(kGraphicsClassId);
        auto* made = static_cast<GraphicsObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        made->setNode(node());
        m_graphics = made;
    }
    return m_graphics;
}

void SpriteObject::set_buttonMode(bool value)
{
    // An unchanged value returns here, which spares the hit cache a needless invalidation.
    if (value == get_buttonMode())
        return;
    setFlags(value ? flags() | kButtonMode : flags() & ~kButtonMode);
    if (DisplayList* list = getBroadcastPlayer())
        list->invalidateHitCache();
}

void SpriteObject::dragBoundsPixels(RectangleObject* bounds, int32_t out[4])
{
    if (!bounds) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const aot::api::RectangleObjectSlots& r = bounds->slots;
    // Sums in floating point, then truncated toward zero: a value beyond
    // 32 bits saturates instead of overflowing the conversion.
    out[0] = saturatingTruncateToInt32(r.x);
    out[1] = saturatingTruncateToInt32(r.y);
    out[2] = saturatingTruncateToInt32(r.x + r.width);
    out[3] = saturatingTruncateToInt32(r.y + r.height);
}

void SpriteObject::startDrag(bool lockCenter, RectangleObject* bounds)
{
    CorePlayer* player = corePlayer();
    SObject* node = this->node();
    if (!player || !node)
        return;
    int32_t pixels[4];
    dragBoundsPixels(bounds, pixels);
    // Whether bounds were given travels as its own argument, because a null rectangle and one of
    // all zeros both yield four zeros.
    player->startDrag(node->thread.value(), lockCenter, bounds != nullptr, pixels[0], pixels[1], pixels[2], pixels[3]);
}

void SpriteObject::stopDrag()
{
    if (CorePlayer* player = corePlayer())
        player->stopDrag();
}

void SpriteObject::startTouchDrag(int32_t touchPointID, bool lockCenter, RectangleObject* bounds)
{
    CorePlayer* player = corePlayer();
    SObject* node = this->node();
    if (!player || !node)
        return;
    int32_t pixels[4];
    dragBoundsPixels(bounds, pixels);
    player->startTouchDrag(touchPointID, node->thread.value(), lockCenter, bounds != nullptr, pixels[0], pixels[1],
                           pixels[2], pixels[3]);
}

void SpriteObject::stopTouchDrag(int32_t touchPointID)
{
    if (CorePlayer* player = corePlayer())
        player->stopTouchDrag(touchPointID);
}

DisplayObject* SpriteObject::get_dropTarget()
{
    SObject* node = this->node();
    if (!node)
        return nullptr;
    const uintptr_t target = node->ext().dropTarget;
    // The node keeps the target as an integer, with 0 for none. It is turned back into a
    // ScriptObject pointer first and only then cast down to DisplayObject.
    return target ? static_cast<DisplayObject*>(reinterpret_cast<ScriptObject*>(target)) : nullptr;
}

void SpriteObject::set_useHandCursor(bool value)
{
    setClassicBoolean(kUseHandCursor, value);
}

// Each read constructs a new object and fills it from the timeline's stream state; without a
// timeline the object is returned as constructed.
SoundTransformObject* SpriteObject::get_soundTransform()
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel->resolveClassById(kSoundTransformClassId);
    auto* made = static_cast<SoundTransformObject*>(toplevel->constructWithSignature(cls, ""));
    SObject* node = this->node();
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    if (timeline && made)
        SoundTransformObject::fromSoundXform(made, timeline->getSoundStreamState()->m_xform);
    return made;
}

void SpriteObject::set_soundTransform(SoundTransformObject* value)
{
    // The argument is checked before the timeline is looked up, so the check also applies to a
    // sprite without one, where the value is then dropped.
    playerToplevel()->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "soundTransform");
    SObject* node = this->node();
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    if (timeline)
        SoundTransformObject::toSoundXform(value, &timeline->getSoundStreamState()->m_xform);
}

void SpriteObject::bindTimelineChildren()
{
    SObject* container = node();
    CorePlayer* player = corePlayer();
    PlayerAvmCore* core = playerCore();
    if (container && player && core) {
        for (SObject* child = container->firstChild; child; child = child->nextSibling) {
            // Children that already have an object are passed over, so a repeated call handles
            // only new ones and does not set existing properties again.
            if (child->getScriptObject())
                continue;
            ScriptObject* made = player->createScriptObjectForNode(child, false);
            // This test follows the creation, so a child with a generated name still gets its
            // script object and only misses the property.
            if (!made || (child->flags & SObject::GeneratedName))
                continue;
            const ScriptAtom name = child->name.atom().effective();
            if (!name.isStringType() || !name.stringValue())
                continue;
            String* text = core->internString(core->newStringFromStringRep16(name.stringValue()));
            StringBuffer utf8(core);
            utf8.writeString(text);
            playerToplevel()->setPublicProperty(this, utf8.c_str(), made->toAtom());
        }
    }
    // The flag is set even when the node, player or core was absent and no child was visited.
    setFlags(flags() | kChildrenConstructed);
}

ScriptObject* SpriteClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<SpriteObject>(ivtable, prototype);
}

}  // namespace tolvane
