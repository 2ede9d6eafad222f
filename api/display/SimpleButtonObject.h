// The native side of SimpleButton: a button shown as one of four state
// objects (up, over, down, hit test). A button a timeline placed builds its
// states from the records of its button character when it is constructed; a
// button made by script gets them from its setters.
//
// The current state lives in the node's flag word (SObject::ButtonState: 1
// up, 2 over, 3 down, 4 the tracking state drawn with the over object). The
// display list switches it as the pointer moves and asks the button to show
// the matching object (showState); the two callbacks it uses to swap the
// state child trap their errors and report them as uncaught instead.
//
// One sound transform serves every button of the player (the core player
// keeps it); the accessors convert it to and from a SoundTransform.
#pragma once

#include "api/display/InteractiveObject.h"
#include "vm/gc/WriteBarrierRC.h"

class SObject;
struct SCharacter;

namespace tolvane {

class ArrayObject;
class SoundTransformObject;

class SimpleButtonObject final : public InteractiveObject {
public:
    // The node's states.
    enum State : int32_t { kUp = 1, kOver = 2, kDown = 3, kTracking = 4 };
    // The character a script-made button without a library symbol shows (an
    // empty button made on first use in the running movie).
    static constexpr uint16_t kPlaceholderButtonId = 0xFFF6;
    static constexpr int32_t kButtonCharacterType = 2;
    static constexpr int32_t kSoundTransformClassId = 95;

    SimpleButtonObject(VTable* vtable, ScriptObject* delegate);
    ~SimpleButtonObject() override;

    // ---- Natives
    bool get_trackAsMenu() { return getNodeTrackAsMenu(node()); }
    void set_trackAsMenu(bool value) { setClassicBoolean(kTrackAsMenu, value); }
    bool get_enabled() { return getNodeEnabled(node()); }
    void set_enabled(bool value) { setClassicBoolean(kEnabled, value); }
    bool get_useHandCursor() { return getClassicBoolean("useHandCursor", true); }
    // The player remembers no hand-cursor node: the cursor is read from the
    // node's value whenever the pointer moves.
    void set_useHandCursor(bool value) { setClassicBoolean(kUseHandCursor, value); }
    DisplayObject* get_upState() { return m_upState; }
    void set_upState(DisplayObject* value) { setUpState(value); }
    DisplayObject* get_overState() { return m_overState; }
    void set_overState(DisplayObject* value) { setOverState(value); }
    DisplayObject* get_downState() { return m_downState; }
    void set_downState(DisplayObject* value) { setDownState(value); }
    DisplayObject* get_hitTestState() { return m_hitTestState; }
    void set_hitTestState(DisplayObject* value) { m_hitTestState = value; }
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* sndTransform);
    void _updateButton() { updateButton(); }

    // ---- State operations
    // The object of one state from the objects its records give, in record
    // order: the one object itself, else a new Sprite holding them all (an
    // empty one for none).
    DisplayObject* makeStateObject(ArrayObject* objects);
    // Tab-enabled unless the node's script object holds a defined
    // "tabEnabled" that converts to false.
    bool getTabEnabled();
    void setUpState(DisplayObject* object);
    void setOverState(DisplayObject* object);
    void setDownState(DisplayObject* object);
    // Switches the node to the up state without forcing.
    void updateButton();
    // The display list's switch for a button of a script movie: the node's
    // children go, then the state's object is put in (a container's clips
    // replay from their first frame).
    void showState(int32_t state);
    ScriptObject* buttonHitTestObject() override { return m_hitTestState; }
    ScriptObject* buttonStateObjectAt(int32_t index) override;
    void showButtonStateObject(int32_t state) override { showState(state); }
    // The object a state shows (2 and 4 the over object; anything unknown
    // the up object).
    DisplayObject* stateObject(int32_t state) const;
    // The display-list callbacks: never raise (errors become uncaught-error
    // events of the button).
    void removeStateChild(int32_t index, bool dispatchEvents);
    void addStateChild(DisplayObject* child);

    // The state in the node's flag word (0 without a node).
    int32_t currentState() const;

private:
    // Shows the state again when the node is in it (forced).
    void reshowIfShowing(int32_t state);
    // The node of a button made by script.
    void ensureButtonNode();
    // The four state objects from the records of the node's character.
    void buildStates();

    Krgc::WriteBarrierRC<DisplayObject*> m_upState;
    Krgc::WriteBarrierRC<DisplayObject*> m_overState;
    Krgc::WriteBarrierRC<DisplayObject*> m_downState;
    Krgc::WriteBarrierRC<DisplayObject*> m_hitTestState;
};

class SimpleButtonClass final : public InteractiveObjectClassBase {
public:
    explicit SimpleButtonClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SimpleButtonObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
