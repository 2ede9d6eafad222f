// What links, inline images and pointer input of a classic text field need
// of the player and the display list. Every line has a neutral default (no
// time, no buttons, no script object, no nodes); the core player answers
// them for fields on its display list, tests answer them with fakes.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class RichEdit;
class SObject;
struct ImageTag;

// Node property indexes of the image lines (the classic property numbers).
constexpr int kImagePropertyX = 0;
constexpr int kImagePropertyY = 1;
constexpr int kImagePropertyXScale = 2;
constexpr int kImagePropertyYScale = 3;
constexpr int kImagePropertyWidth = 8;
constexpr int kImagePropertyHeight = 9;

class RichEditPlayerHooks {
public:
    // ---- time and input state
    // Milliseconds since the player started.
    virtual int64_t elapsedMilliseconds() { return 0; }
    // The player's mouse button is down.
    virtual bool mouseButtonDown() { return false; }
    // The Shift key (key code 16) is down; the platform answers false.
    virtual bool shiftKeyDown() { return false; }
    // The platform wants links in new windows ("_blank").
    virtual bool linksOpenInNewWindow() { return false; }
    // The display list's native text-input client: whether there is one,
    // whether it edits this field natively, whether it takes a pointer event
    // (0 press, 1 move, 2 release).
    virtual bool hasTextInputClient(const RichEdit&) { return false; }
    virtual bool editsNatively(const RichEdit&) { return false; }
    virtual bool clientTakesPointer(RichEdit&, int) { return false; }

    // ---- links
    // Raises a "link" TextEvent (bubbling, not cancelable) with the text from
    // the field's script object; false when the node has no script object.
    virtual bool dispatchLinkEvent(RichEdit&, const char*) { return false; }
    // Queues a URL request from a link: the URL, the target ("_self" when
    // the link had none), the node's movie and security context.
    virtual void navigateToLink(RichEdit&, const char*, const char*) {}
    // Marks the field's display node changed.
    virtual void markChanged(RichEdit&) {}
    // Raises the field's "change" event (script object) or queues the classic
    // change notification.
    virtual void dispatchChange(RichEdit&) {}
    // Raises the "scroll" event of the field's script object; false when
    // the node has none.
    virtual bool dispatchScroll(RichEdit&) { return false; }
    // Whether the field's node is on a display list.
    virtual bool onDisplayList(const RichEdit&) { return false; }
    // Whether the field's node has a script object.
    virtual bool hasScriptObject(const RichEdit&) { return false; }

    // ---- the caret report (RichEdit::reportCaretRect)
    // The field's node is the focused object of its display list and the
    // platform's text input is active for it.
    virtual bool caretReportWanted(const RichEdit&) { return false; }
    // A rectangle of the field's node (twips) in the coordinates of its
    // display list's stage (twips): the box of its corners mapped through
    // the node and its ancestors.
    virtual SRECT fieldRectToStage(const RichEdit&, const SRECT& local) { return local; }
    // Hands the caret's rectangle (stage twips) to the player's
    // caret-rectangle hook.
    virtual void setTextCaretRect(RichEdit&, const SRECT&, bool /*quiet*/) {}

    // ---- inline images
    // The field's movie runs ActionScript 3 and its node has a script object.
    virtual bool scriptImages(const RichEdit&) { return false; }
    // ActionScript 3: a new instance of the class named by the source as the
    // field's image child; *raised set when the lookup raised an error.
    virtual SObject* createImageFromClass(RichEdit&, ImageTag&, bool* raised) {
        *raised = true;
        return nullptr;
    }
    // ActionScript 3: a Loader child of the field loading the file.
    virtual SObject* loadImageFromURL(RichEdit&, ImageTag&) { return nullptr; }
    // ActionScript 3: a placeholder sprite of the box's size (the mask).
    virtual SObject* createImagePlaceholder(RichEdit&, const SRECT&) { return nullptr; }
    // Classic movies: the image's node placed in the field's timeline at the
    // first free depth (the placeholder character for a file, the exported
    // symbol otherwise), named by the image's id; null when no depth is free
    // or the symbol is not exported. A file's URL request is queued into it.
    virtual SObject* placeClassicImage(RichEdit&, ImageTag&) { return nullptr; }
    // Classic movies: the mask sprite ("clipper-o-Depth" and the depth) of
    // the box placed 10000 depths above the image, drawn white.
    virtual SObject* placeClassicMask(RichEdit&, ImageTag&, const SRECT&) { return nullptr; }
    // Makes mask the node's mask (the node's mask flag 0x200 set), both
    // marked changed.
    virtual void setMask(SObject*, SObject*) {}
    // Takes the mask off the node it masks (flag 0x200 cleared); false when
    // it masks nothing.
    virtual bool clearMask(SObject*) { return false; }
    // Removes the node: through its script parent's removeChild for an
    // ActionScript 3 parent, else the player's classic removal.
    virtual void removeImageChild(RichEdit&, SObject*) {}
    virtual double nodeProperty(SObject*, int) { return 0; }
    virtual void setNodeProperty(SObject*, int, double) {}
    // The node's name equals the id (the node's name is set from it).
    virtual bool nodeNamed(SObject*, const ZinthString&) { return false; }
    virtual void setNodeName(SObject*, const ZinthString&) {}
    // A new outline drawing of w by h pixels on the node's timeline root.
    virtual void drawImageOutline(SObject*, int, int) {}
    // The node's transformed character bounds, twips (the fallback of a
    // field with empty bounds).
    virtual SRECT nodeBounds(const RichEdit&) { return SRECT{0, 0, 0, 0}; }

protected:
    ~RichEditPlayerHooks() = default;
};

// An inline image of a text field: the display node of a file, a library
// symbol or a class instance, anchored to one character of the text.
// Made on the field's collector, listed by the field (imageTags, linked
// through next), deleted when its character goes.
struct ImageTag final : Krgc::GCFinalizedObject {
    int32_t charIndex = 0;
    ZinthString src;
    bool isFile = false;
    bool contentSized = false;
    int32_t width = 0;
    int32_t height = 0;
    ZinthString alt;
    ZinthString url;
    ZinthString target;
    int32_t align = 0;  // 0 left, 1 right
    int32_t hspace = 8;
    int32_t vspace = 8;
    bool checkPolicyFile = false;
    int32_t top = 0;
    int32_t placement = 0;  // 0 not placed, 1 stacked, 2 placed
    int32_t boxHeight = 0;  // the scaled height with vspace, set when placed
    int32_t leftOffset = 0;
    int32_t rightOffset = 0;
    // Held by the display list as children of the field's node.
    SObject* node = nullptr;
    SObject* maskNode = nullptr;
    bool atStart = false;
    // Through the collector's barrier: the field's list is built while an
    // incremental collection may be marking.
    Krgc::WriteBarrier<ImageTag*> next;
    ZinthString id;
    bool hasId = false;
};
