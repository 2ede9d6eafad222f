// The native side of Sprite: the container that carries vector drawing
// (its Graphics over the sprite's own node), acts as a button, can be
// dragged, and binds its timeline's named children as properties.
#pragma once

#include "api/display/ContainerObject.h"

namespace tolvane {

class GraphicsObject;
class RectangleObject;
class SoundTransformObject;

class SpriteObject : public ContainerObject {
public:
    static constexpr int32_t kGraphicsClassId = 47;
    static constexpr int32_t kSoundTransformClassId = 95;
    // Character type of a sprite in the library-symbol lookup.
    static constexpr int32_t kSpriteCharacterType = 6;
    // Flag-word bits of a sprite.
    // The buttonMode bit is the one tabEnabled falls back on.
    static constexpr uint32_t kButtonMode = kSpriteTabEnabled;
    static constexpr uint32_t kChildrenConstructed = 0x200;
    // Added to the display object's count in bytesUsed.
    static constexpr uint64_t kExtraBytes = 156;

    SpriteObject(VTable* vtable, ScriptObject* delegate);
    ~SpriteObject() override;

    // ---- Natives
    GraphicsObject* get_graphics();
    bool get_buttonMode() { return (flags() & kButtonMode) != 0; }
    void set_buttonMode(bool value);
    void startDrag(bool lockCenter, RectangleObject* bounds);
    void stopDrag();
    void startTouchDrag(int32_t touchPointID, bool lockCenter, RectangleObject* bounds);
    void stopTouchDrag(int32_t touchPointID);
    DisplayObject* get_dropTarget();
    void constructChildren() { bindTimelineChildren(); }
    SpriteObject* get_hitArea() { return static_cast<SpriteObject*>(hitArea()); }
    void set_hitArea(SpriteObject* value) { setHitArea(value); }
    bool get_useHandCursor() { return getClassicBoolean("useHandCursor", true); }
    void set_useHandCursor(bool value);
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* value);

    // ---- Internal operations
    // Each child node without a script object gets one from the player;
    // the named ones become public properties of the sprite.
    virtual void bindTimelineChildren();
    // A node for a sprite made by script (none came from the player): of
    // the library symbol linked to its class, else the placeholder.
    void ensureNode();
    // The drag bounds in whole pixels, each truncated toward zero and
    // saturated: left, top, right (x + width), bottom (y + height); all 0
    // without bounds.
    static void dragBoundsPixels(RectangleObject* bounds, int32_t out[4]);

    uint64_t bytesUsed() const override;

private:
    Krgc::WriteBarrierRC<GraphicsObject*> m_graphics;
};

class SpriteClass : public InteractiveObjectClassBase {
public:
    explicit SpriteClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
