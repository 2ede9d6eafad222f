// The input part of the core player: the pointer (mouse events, the over
// and press state, coordinate mapping, dragging), touches and their drags,
// gestures, the keyboard path and the edit commands of the classic text
// fields, the keyboard focus with its classic notifications and the tab
// order, and the text-input services the host view asks. Defined in input/.
#pragma once

#include "player/core/CoreHostPart.h"

// The heap references of the input and focus paths, held by the
// player's root.
struct CorePlayerState::InputState : public Krgc::GCFinalizedObject {
    ~InputState() override;
    std::vector<int32_t> touchIds;
    PointerArray touchStates;
    WriteBarrier<Krgc::GCWeakRef*> gestureTarget;
    WriteBarrier<SObject*> focusHidden;
    PointerArray focusRecords;
};

class CoreInputPart : public CoreHostPart {
public:
    using CoreHostPart::CoreHostPart;
    // The field editing and field hooks reach the field input state.
    friend class CoreFieldEditing;
    friend class CoreFieldHooks;

    // ---- The pointer and keyboard state the frame and the context menu read
    // The pointer re-test after the frames: processMouseEvent on the main
    // display list with no click count.
    virtual void processMouseEvent(int kind, int32_t x, int32_t y);
    // The interactive object whose context menu is being shown (read by the
    // context-menu code).
    tolvane::ScriptObject* contextMenuOwner() const { return m_contextMenuOwner; }
    void setContextMenuOwner(tolvane::ScriptObject* owner) { m_contextMenuOwner = owner; }
    // The display node that was under the pointer when the context menu
    // opened, held weakly (null: none recorded, or collected since).
    SObject* contextMenuNode() const;
    void setContextMenuNode(SObject* node);
    // The platform keyboard state: whether the key of the code is down (no
    // hardware keyboard here: none is).
    virtual bool isKeyDown(int32_t keyCode) { (void)keyCode; return false; }
    // Whether the key of the code is toggled (none is here).
    virtual bool isKeyToggled(int32_t keyCode) const { (void)keyCode; return false; }
    // What answers the two key-state queries: the player itself.
    CoreInputPart* keyStateProvider() { return this; }
    // The player's last key event (the Key object reads it).
    ZinthKey& currentKeyEvent();
    bool anyMouseButtonDown() const { return m_mouseButtonDown[0] || m_mouseButtonDown[1] || m_mouseButtonDown[2]; }

    // ---- Touch drags (CorePlayerDrag.cpp): a sprite follows one touch
    // point as a mouse drag follows the pointer; a mouse drag and several
    // touch drags run at the same time. Each touch point's state holds its
    // drag: the dragged node (the timeline's root node; null: none), the drag
    // flag, the anchor (the touch position at the last update) and the
    // constraint (twips in the parent's coordinates; xmin kUnconstrainedDrag:
    // none).
    struct TouchDrag {
        WriteBarrier<SObject*> node;
        uint8_t flag = 0;
        SPOINT last{0, 0};
        SRECT bounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    };
    // Starts the drag of the timeline's root node by the touch point of the
    // id; nothing when no touch of that id is down or the timeline has no
    // node. The bounds are pixels.
    void startTouchDrag(int32_t touchId, ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left,
                        int32_t top, int32_t right, int32_t bottom);
    // Moves the touch point's dragged node for the touch's new position
    // (device pixels); the point may be moved to where the constraint keeps
    // the node. Nothing without a drag of that id.
    void updateTouchDrag(int32_t touchId, SPOINT* point);
    // The final drop-target update of the touch point's drag, then its drag
    // ends.
    void stopTouchDrag(int32_t touchId);
    // The node the touch point drags (null: none).
    SObject* touchDragNode(int32_t touchId);

    // ---- Touch input (CorePlayerTouch.cpp)
    // One touch's state from its begin to its end: the node it is over and
    // the node where it began (weak), and its last record.
    struct TouchPointState : public Krgc::GCFinalizedObject {
        WriteBarrier<Krgc::GCWeakRef*> overTarget;
        WriteBarrier<Krgc::GCWeakRef*> beginTarget;
        tolvane::TouchEventData touch;
        TouchDrag drag;
    };
    // Phase bits of a touch record.
    static constexpr uint8_t kTouchMove = 1;
    static constexpr uint8_t kTouchBegin = 2;
    static constexpr uint8_t kTouchEnd = 4;
    // The text-field flag under which touches over a field are ignored.
    static constexpr uint32_t kTextIgnoresTouch = 0x400;
    // One touch record of the stage view; true when it was processed.
    bool processTouchEvent(DisplayList* list, const tolvane::TouchEventData& touch, uint8_t* handledOut);
    // The kept state of a touch id (null: none), and how many are kept.
    TouchPointState* touchPoint(int32_t id);
    uint32_t touchPointCount() { return inputState().touchIds.size(); }

    // ---- Gesture input (CorePlayerGesture.cpp)
    // One recognised gesture with its event type; continuation: the record
    // continues the sequence whose receiver is chosen. True when dispatched.
    bool processGestureEvent(DisplayList* list, const char* type, const tolvane::GestureEventData& gesture,
                             bool continuation, bool* preventedOut);
    // The receiver of the current gesture sequence (null: none or collected).
    SObject* gestureTarget();

    // ---- Event delivery of the input paths: one event to a node's display
    // object. The base raises it through the event helpers and answers false
    // when the node has no display object; the platform (and the tests)
    // may observe it.
    enum class InputEventKind { kTouch, kGesture, kFocus, kClick };
    struct InputEvent {
        InputEventKind kind = InputEventKind::kTouch;
        SObject* node = nullptr;
        const char* type = nullptr;
        bool bubbles = true;
        bool cancelable = false;
        SObject* related = nullptr;
        const tolvane::TouchEventData* touch = nullptr;
        const tolvane::GestureEventData* gesture = nullptr;
        uint32_t keyCode = 0;
    };
    static InputEvent inputEvent(InputEventKind kind, SObject* node, const char* type, bool bubbles,
                                 SObject* related = nullptr)
    {
        InputEvent event;
        event.kind = kind;
        event.node = node;
        event.type = type;
        event.bubbles = bubbles;
        event.related = related;
        return event;
    }
    // Whether the node has a display object that can receive events.
    virtual bool nodeReceivesEvents(SObject* node);
    // Delivers the event; true when it was dispatched (for a cancelable
    // event: when script cancelled it; for a gesture: when the default was
    // prevented).
    virtual bool deliverInputEvent(const InputEvent& event);

    // ---- The text-field interface of the focus paths (the classic text
    // field answers them; the base player has no text fields).
    // Answered by the node's field (CorePlayerFieldInput.cpp); a node
    // without one answers as none.
    virtual uint32_t editTextFlags(SObject* node);
    virtual bool editTextSelectable(SObject* node);
    virtual bool editTextReadOnly(SObject* node);
    virtual void editTextSelectAll(SObject* node);
    virtual void editTextRestoreSelection(SObject* node);
    virtual void editTextSelectionDisplay(SObject* node, bool on);
    virtual bool editTextIsEmpty(SObject* node);
    // The view's editing notifications (soft keyboard, caret).
    virtual void viewEditingChanged(DisplayList* list, SObject* field, bool editing) { (void)list, (void)field, (void)editing; }
    // The view's cursor over a focused node.
    virtual void setPointerCursor() {}

    // ---- Focus (CorePlayerFocus.cpp, DisplayListFocus.cpp)
    // Classic focus notifications, made through the classic calls: the old
    // object's "onKillFocus" (argument: the new object), the new one's
    // "onSetFocus" (argument: the old object) and the global "Selection"
    // broadcaster's "onSetFocus" (old, new) in the old node's security
    // domain, and again in the new node's when that differs.
    virtual void classicKillFocus(SObject* oldNode, SObject* newNode);
    virtual void classicSetFocus(SObject* newNode, SObject* oldNode);
    virtual void classicSelectionBroadcast(SObject* oldNode, SObject* newNode);
    // The classic object of a node that takes part in the notifications
    // (null for ActionScript 3 nodes), and its security domain.
    virtual ScriptObject* classicFocusObject(SObject* node);
    virtual bool hasClassicFocusObject(SObject* node);
    // "Selection"."onSetFocus"(old, new) in one security domain.
    virtual void callSelectionOnSetFocus(SObject* oldNode, SObject* newNode, SecurityDomain* domain);
    virtual SecurityDomain* nodeSecurityDomain(SObject* node);
    // A cancelable mouseFocusChange (kind 1) or keyFocusChange (kind 2)
    // from the current focus; true when script cancelled it.
    bool dispatchFocusChange(DisplayList* list, SObject* newNode, int kind, uint32_t keyCode);
    void refreshFocusRect(DisplayList* list);
    void refreshFocusRectFor(SObject* changed);
    // The tab-focus state a display list keeps besides its focused node.
    struct FocusRecord : public Krgc::GCFinalizedObject {
        DisplayList* list = nullptr;
        WriteBarrier<SObject*> tabFocusNode;
        SRECT tabFocusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
        WriteBarrier<Krgc::GCWeakRef*> textFocus;
        WriteBarrier<SObject*> savedFocusNode;
        SRECT savedFocusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
        WriteBarrier<SObject*> lastFocused;
        WriteBarrier<SObject*> rectNode;
        bool showsRect = false;
        // Fields whose selection was set once (later entries restore it).
        PointerArray selectedFields;
    };
    FocusRecord* focusRecord(DisplayList* list);
    // The node last given focus (the focus hidden pointer).
    SObject* lastFocusNode() { return inputState().focusHidden.value(); }
    void clearLastFocusNode() { inputState().focusHidden = nullptr; }
    void setLastFocusNode(SObject* node) { inputState().focusHidden = node; }
    int32_t mouseState() const { return m_mouseState; }
    void setMouseState(int32_t state) { m_mouseState = state; }
    SPOINT pointerPosition() const { return m_mousePos; }
    void setPointerPosition(SPOINT point) { m_mousePos = point; }

    // ---- Tab order (CorePlayerTabOrder.cpp)
    struct TabOrderEntry {
        SObject* node = nullptr;
        SRECT bounds{0, 0, 0, 0};
        int32_t key = 0;
    };
    bool isTabEnabled(SObject* node, int32_t* tabIndexOut);
    // A node's bounds in its display list's root space (twips).
    virtual void nodeGlobalBounds(SObject* node, SRECT* out);
    // A boolean property of a node's object ("tabEnabled", "tabChildren"),
    // the default when it has none.
    virtual bool nodeBooleanProperty(SObject* node, const char* name, bool defaultValue);
    // Whether the node's display object is a line of the text engine.
    virtual bool nodeIsTextLine(SObject* node) { (void)node; return false; }
    // Appends the candidates of the parent's subtree; the list's count.
    uint32_t collectTabCandidates(SObject* parent, bool* hasExplicitIndex, bool restricted, NodeArray* list);
    // The ordered candidates of the display list (empty: none).
    std::vector<TabOrderEntry> buildTabOrder(DisplayList* list);
    bool findTabCandidateByBounds(DisplayList* list, const SRECT& rect, TabOrderEntry* out);
    // Directions: 0 up, 1 down, 2 right, 3 left.
    void findDirectionalFocus(DisplayList* list, SObject* current, const SRECT& currentRect, TabOrderEntry out[4]);
    // Directions 0 and 1 horizontal, 2 and 3 vertical moves.
    static SObject* pickFocusCandidate(const SRECT& current, int direction, SObject* first, const SRECT& firstRect,
                                       SObject* second, const SRECT& secondRect);
    static int32_t tabOrderKey(const SRECT& rect);
    static void sortByTabOrderKey(TabOrderEntry* entries, int32_t lastIndex);
    // The level number that marks movies of the player's own (left out of
    // the tab order).
    static constexpr int32_t kOwnMovieLevel = 0x7efffffd;
protected:
    InputState& inputState();
    // The chain of a node and its display ancestors, nearest first.
    void ancestorChain(SObject* node, NodeArray* out);
    void touchRollOver(DisplayList* list, TouchPointState* state, SObject* hit, SObject* target);
    // One touch event; true when script cancelled it.
    bool sendTouchEvent(const tolvane::TouchEventData* touch, SObject* node, const char* type, bool bubbles,
                        SObject* related);
    // A classic focus method of a node with the other node's object.
    void callClassicFocusMethod(SObject* receiverNode, SObject* argumentNode, const char* method);
public:
    // ---- Pointer input, coordinate mapping and dragging
    // (CorePlayerCoordinates.cpp, CorePlayerMouse.cpp, CorePlayerDrag.cpp)
    //
    // Classic display properties by index: 0, 1 x and y, 2, 3 the scales,
    // 6 alpha, 7 visible, 8, 9 width and height, 10 rotation (-180..180),
    // 20, 21 the pointer in the node; 22 to 25 read 0 and any other index 1.
    // With matrixMode the scales and rotation come from the node's matrix
    // (converted in place to the form the content's version asks for)
    // instead of the node's cached values. No action context carries a
    // matrix mode yet: the two-argument form reads the cached values.
    double getNodeProperty(SObject* node, int index);
    double getNodeProperty(SObject* node, int index, bool matrixMode);
    // A point (twips, in place) mapped from the node's coordinates to its
    // display list's root (to device pixels with includeStage), and back.
    // The way back leaves the point unchanged through a singular chain. A
    // node on the way that carries a 3D transform is a plane: the point is
    // projected through its 3D matrix and perspective, and taken back onto
    // it from the stage.
    void localToGlobalPoint(SObject* node, SPOINT* point, bool includeStage);
    // The node's bounds on the stage: twips of the root, or device pixels
    // (times 20 over the oversampling) with pixels set. Empty bounds leave
    // out untouched.
    void calcStageBounds(SObject* node, SRECT* out, bool pixels);
    // The matrix from the node's coordinates up to its display list's root
    // (and on to device pixels with includeStage): the node's own matrix
    // acts first, each parent's after it. Given plane3D, the walk ends at
    // the first node that carries a 3D transform, which is stored there
    // (null when none), and the device matrix is then left out.
    MATRIX nodeToStageMatrix(SObject* node, bool includeStage, SObject** plane3D = nullptr);
    // Whether the point mapping treats the node as a 3D plane: its surface
    // says so or its display object keeps a 3D record.
    bool carries3DTransform(SObject* node);
    // The display list whose tree holds the node, else the list of its
    // render record (null: none); its root ends the node's walks.
    DisplayList* displayListOfNode(SObject* node);
    // The version the matrix helpers build identities and inverses for.
    const IContentVersion* matrixVersion() const { return static_cast<const ClassicPlayer*>(this); }
    // Hands the point (mapped into each node) to every visible edit text
    // with a style sheet in the subtree, children before siblings.
    void updateStyledTextHover(SObject* root, const SPOINT& point);
    // The text-field side of the pointer, until the classic text field
    // exists: whether a field stands in for static text (it swallows the
    // pointer), whether it has a style sheet, and its hover update.
    virtual bool editTextWasStatic(RichEdit* engine);
    virtual bool editTextHasStyleSheet(RichEdit* engine);
    virtual void editTextHover(RichEdit* engine, const SPOINT& local);

    // Pointer event kinds of the platform view.
    enum MouseEventKind : int {
        kMouseMove = 1,
        kMouseRecheck = 2,
        kMouseDown = 3,
        kMouseUp = 4,
        kMouseLeave = 5,
        kRightMouseDown = 6,
        kRightMouseUp = 7,
        kMiddleMouseDown = 8,
        kMiddleMouseUp = 9,
    };
    // Two left clicks on one object closer than this are a double click
    // (timed mode, platform click count -1).
    static constexpr int32_t kDoubleClickMs = 500;
    // The platform click count that asks for timed double clicks.
    static constexpr int32_t kTimedClickCount = -1;
    // Turns one pointer event (device pixels of the view) into the mouse
    // events of the display list. True when some event reached a listener;
    // defaultPrevented (optional) receives the press event's result.
    bool processMouseEvent(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount,
                           bool* defaultPrevented);
    // The pointers the buttons' state machine keeps apart: the mouse (and
    // the primary touch, which the view reports as the mouse) and any other
    // touch point.
    static constexpr int32_t kPrimaryPointer = 2;
    static constexpr int32_t kSecondaryPointer = 1;
    // Hands the node under one pointer and whether that pointer is pressed
    // to the list's button state machine (over, down and out states, the
    // buttons' actions, clip events and sounds).
    void trackButtonUnderPointer(DisplayList* list, SObject* hit, bool pressed, int32_t pointer);
    // Re-runs the over update at the last pointer position when the node
    // holds the node the pointer is over (the content under a still pointer
    // changed).
    void recheckMouseTarget(SObject* node);
    uint32_t savedRollChainCount() const { return m_savedRollChain ? m_savedRollChain->count() : 0; }
    // Makes the timeline's root node the dragged node (a null timeline or
    // one without a node is ignored); the bounds are pixels.
    void startDrag(ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);
    // The final drop-target update, then no drag.
    void stopDrag();
    // Moves the dragged node for a new pointer position (device pixels);
    // the point may be moved to where the constraint keeps the node.
    void updateDrag(SPOINT* point);
    // updateDrag for a moved node in a 3D plane (its own or an ancestor's):
    // the pointer and the anchor are taken onto the node's plane and the
    // node's 3D translation follows their offset.
    void updateDragIn3D(SObject* moved, SPOINT* point);
    // The dragged node's drop target at the last pointer position.
    void updateDropTarget();
    // The drag record while a drag runs (an empty one once it ended).
    const DragRecord& dragRecord();
protected:
    // The over update of one pointer event (kinds 1, 2 and 5).
    void updateMouseOver(SObject* hit, SObject* target, bool move, bool* dispatched);
    void pressButton(int button, SObject* target, int32_t clickCount, bool* defaultPrevented, bool* dispatched);
    void releaseButton(int button, SObject* hit, SObject* target, int32_t clickCount, bool* dispatched);
    // One mouse event on the object (null: skipped), through the event
    // system; true when a listener heard it.
    bool sendMouseEvent(tolvane::ScriptObject* target, const char* type, bool bubbles, tolvane::ScriptObject* related,
                        int32_t clickCount, bool* prevented);
    // Sends a roll event to each entry's object, innermost first or last.
    void sendRollEvents(tolvane::PropagationPath* chain, const char* type, tolvane::ScriptObject* related,
                        bool innermostFirst, bool* dispatched);
public:

    // ---- Input and text-input services (CorePlayerInputServices.cpp)
    // Shows or hides the pointer; the previous visibility.
    bool setMouseVisible(bool visible);
    bool mouseHidden() const { return m_mouseHidden; }
    // The platform's cursor (1 shown, 0 hidden); nothing on this platform.
    virtual void setCursor(int cursor) { (void)cursor; }
    // The text field the window's display list holds as its text-input
    // focus, null along any missing link.
    SObject* getFocusedTextObject();
    bool isFocusedTextMultiline();
    // Gives the platform the focused field's bounds in stage twips (empty
    // without a shown focused field).
    void reportTextInputBounds();
    virtual void setTextInputBounds(const SRECT& bounds) { (void)bounds; }
    // The player's open streams: a started stream joins the queue; a flush
    // cancels every queued stream unless keep is set (a kept stream goes on
    // in its queue: stream and node are one object here).
    void appendStreamToQueue(coreplayer::PlayerURLStream::Handle stream);
    void flushStreamQueue(bool keep);

    // ---- keys, pointer, clipboard and edit commands of the classic text
    // fields (CorePlayerFieldInput.cpp, CorePlayerKeys.cpp)
    // The player's editing state (insert mode, command map), made on first
    // use and kept for the player's life.
    TextEditingState& textEditingState();
    // The clipboard the fields copy to and paste from (not owned; null: the
    // process's clipboard).
    void setClipboard(host::Clipboard* clipboard);
    host::Clipboard& clipboard();
    // The hooks every field of the player reaches the player through.
    RichEditPlayerHooks* richEditHooks();
    // The field engine of the node with the text-editing focus of the list.
    RichEdit* activeTextField(DisplayList* list);
    // The view's key path: the key down raises "keyDown" on the focused
    // object (or the stage); the key's built-in handling follows (clipboard
    // events, focus moves, typing into the active field); the key up raises
    // "keyUp". A key-down listener that prevents the default skips the
    // built-in handling of that key unless force is set.
    bool handleKeyDown(const ZinthKey& key, bool* prevented);
    bool handleKeyUp(const ZinthKey& key);
    bool handleKey(const ZinthKey& key, bool force, int* handled);
    // The key-press clip actions of the display list's clips that act as
    // buttons (at most kKeyPressButtons, in tree order): the first clip with
    // a record for the key runs the queued actions and updates the screen;
    // true then.
    static constexpr size_t kKeyPressButtons = 128;
    bool keyPressClipAction(DisplayList* list, int32_t keyValue);
    bool handleFocusKey(const ZinthKey& key, int* handled);
    // The script key code of a key (cached in the record's scanValue; -1
    // for an unknown special key).
    static int32_t computeKeyCode(ZinthKey& key);
    // A pointer event over an edit-text node (point in device pixels, as
    // the view hands it): the
    // field takes a press, a drag or a release by its button state.
    bool editTextPointer(SObject* node, SPOINT point, bool pressed, int32_t clickCount);
    // The pointer's way to the fields: a press over a field that can take
    // the caret focuses it and hands it the press; moves and the release
    // go to the field that took the press. True when a field took it.
    bool deliverFieldPointer(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount);
    // The object held weakly as the text-input client.
    tolvane::ScriptObject* getImeClient();
    void setImeClient(tolvane::ScriptObject* client);
    // An edit command (6 clear as the Delete key, 9 cut, 10 copy, 11 paste,
    // 12 select all) sent to a display list's view as a forced special key.
    bool sendEditCommand(DisplayList* list, int32_t command);
    // The key flag byte: the key-down bit while a key-down event is
    // delivered, the script-focus bit when script moved the focus during
    // that delivery (the key's own focus move is then skipped).
    static constexpr uint8_t kKeyDownFlag = 1;
    static constexpr uint8_t kScriptFocusFlag = 2;
    uint8_t keyFlags();
    // Hides the pointer (show clear) or shows it again, through the stage
    // view; true when it was shown before.
    bool setPointerVisible(bool show);
    bool pointerHidden() const;
    // The focus set by script (reason 3, restoring a field's selection),
    // marked as set by script while a key-down event is delivered.
    void assignFocus(DisplayList* list, SObject* node);
    // The focus moved (or cleared) by classic script, reason 3; true when
    // the player accepts the change (focusChangeAccepted).
    bool scriptSetFocus(DisplayList* list, SObject* node);
    // Asked after each focus change script makes: this player takes them all.
    virtual bool focusChangeAccepted() { return true; }
    // Script changed the focus: while a key-down event is delivered the key's
    // own focus move is then skipped.
    void noteScriptFocusChange();
protected:
    FieldInputState& fieldInput();
};
