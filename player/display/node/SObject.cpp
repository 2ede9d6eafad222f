/*
 * Holds a display node's links, matrix, script object and optional state, carries its changes to
 * the renderer and takes it all apart again at the end. Optional fields live in an extension
 * record that nodes share until a setter has to store a differing value. A change enters through
 * setDirty, which marks the render record and the cached images above the node, then climbs
 * through invalidateAncestors. Child lists are singly linked, with a remembered last child that is
 * checked before use. Unloading runs clip events and may leave nodes linked, while destroyChildren
 * deletes outright. The destructor ends in destroy, which works in a fixed order and copes with a
 * missing player or a running sweep.
 */
#include "player/display/node/SObject.h"

#include "player/classic/model/ScriptObject.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/TextSelection.h"
#include "render/software/Viewport3D.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/swf/ClipActions.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"
#include "render/software/REdge.h"
#include "render/software/RasterPlayerServices.h"
#include "text/glyphs/CSMSettings.h"
#include "vm/core/Exception.h"
#include "vm/gc/GCWeakRef.h"

#include <cmath>
#include <vector>

namespace {

// The classic clip-event bits of a timeline that make a sprite act as a
// button (press to key press).
constexpr uint32_t kButtonClipEvents = 0x3fc00;
// The classic unload clip event.
constexpr uint32_t kObjectClipEventUnload = 0x4;
// The display-flag bit of a Sprite in button mode.
constexpr uint32_t kButtonModeBit = 0x4;
// API class indices the queries test.
constexpr int kClassSimpleButton = 426;
constexpr int kClassSprite = 431;
constexpr int kClassClassicHolder = 407;

bool isSpriteObjectKind(int32_t kind) {
    return kind == SCharacter::kSprite || kind == SCharacter::kLoadedMovie;
}

// An object the destructor may touch: during the collector's sweep, only a
// marked (surviving) one.
bool sobjectUsable(const void* object) {
    return ScriptThread::isUsableFromDestructor(object);
}

// The counted store of a word into a field of a collected object.
void storeCounted(uintptr_t* field, uintptr_t value) {
    Krgc::GC::writeBarrierCounted(field, value);
}

// The angle of the vector (x, y) in degrees as 16.16 fixed point, which is why callers divide by
// 65536 to get rotationDegrees. The vector (0, 65536) points along y and gives about 90 * 65536 =
// 5898240. The arguments change places on the way, as the arc tangent takes y first.
int32_t fixedAngle(int32_t x, int32_t y) {
    return fixedAtan2Deg(y, x, 16, 16);
}

}  // namespace

DisplayPlayer* corePlayerOfGCObject(const void* object) {
    return DisplayPlayer::ofHeapObject(object);
}

IGPURenderInterface* corePlayerRenderInterfaceOf(const void* object) {
    DisplayPlayer* player = corePlayerOfGCObject(object);
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    return list ? list->getRenderInterface() : nullptr;
}

// A new node has no record of its own: it points at the shared default one, so ext() can be read
// at once. Nothing may be written through that pointer; writes go through writableExtension.
SObject::SObject() {
    extension = SObjectExtension::defaultRecord();
}

// The hint links are undone here because destroy does not touch them. Left alone, a surviving
// parent or child would keep a pointer to the freed node and write through it at its next change
// of hint.
SObject::~SObject() {
    // The remembered last child, on both sides: whichever node goes first
    // leaves the other naming nothing.
    setLastChildHint(nullptr);
    if (m_hintOwner) {
        m_hintOwner->m_lastChildHint = nullptr;
        m_hintOwner = nullptr;
    }
    destroy();
}

// The node stores no player pointer; the player is looked up from the node's own heap address at
// each call. The result can be null, for instance when the collector takes a node after its player
// has gone, so callers test it.
DisplayPlayer* SObject::player() const {
    return DisplayPlayer::ofHeapObject(this);
}

// Gives the node its private record on the first real write. The record starts from its
// constructor's defaults, not from a copy of the shared one, and comes from the node's own
// collector, zeroed and scanned for pointers. A reference from ext() taken before this call may
// still name the shared record, so read again afterwards.
SObjectExtension* SObject::writableExtension() {
    if (!hasPrivateExtension()) {
        auto* record = new (gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) SObjectExtension();
        extension = record;
    }
    return extension.value();
}

// Appends at the end of the sibling list. The child must already be out of any list: its sibling
// link is overwritten, which would cut off the nodes behind it, and adding the present last child
// again would link it to itself.
void SObject::addChild(SObject* child) {
    SObject* last = lastChild();
    child->parent = this;
    child->nextSibling = nullptr;
    if (last)
        last->nextSibling = child;
    else
        firstChild = child;
    noteChildLinked(child);
}

// Keeps the two pointers a strict pair: a node's hint names a child whose m_hintOwner names the
// node back. If A remembers C and B now takes C, A's hint is cleared before C's owner becomes B.
// Without that, A would still hold C after C's destructor had told only B.
void SObject::setLastChildHint(SObject* child) {
    if (m_lastChildHint == child)
        return;
    if (m_lastChildHint)
        m_lastChildHint->m_hintOwner = nullptr;
    m_lastChildHint = child;
    if (child) {
        if (child->m_hintOwner)
            child->m_hintOwner->m_lastChildHint = nullptr;
        child->m_hintOwner = this;
    }
}

// A null result means "not known", not "no children": the hint may be missing or out of date.
// lastChild then finds the answer by walking.
SObject* SObject::knownLastChild() const {
    SObject* hint = m_lastChildHint;
    // A child taken out by code that did not report it no longer names
    // this node as its parent, or has a successor.
    return hint && hint->parent.value() == this && !hint->nextSibling.value() ? hint : nullptr;
}

// Walks the siblings only when the hint fails and remembers what it finds, so a run of addChild
// calls does not walk the list each time. A childless node gives null.
SObject* SObject::lastChild() {
    if (SObject* known = knownLastChild())
        return known;
    SObject* last = firstChild;
    while (last && last->nextSibling.value())
        last = last->nextSibling;
    setLastChildHint(last);
    return last;
}

void SObject::noteChildLinked(SObject* child) {
    if (!child->nextSibling.value())
        setLastChildHint(child);
}

// Must be told of a child before that child is freed, as the hint is compared by address. Removing
// a child other than the remembered one leaves the hint valid, since the last child has not
// changed.
void SObject::noteChildUnlinked(SObject* child) {
    if (m_lastChildHint == child)
        setLastChildHint(nullptr);
}

// The node itself is tested too, not just what lies below it. A null argument matches the first
// visited node that has no character.
bool SObject::showsCharacter(const SCharacter* shown) const {
    // An explicit stack: a clip may hold very many children, very deep.
    std::vector<const SObject*> pending{this};
    while (!pending.empty()) {
        const SObject* node = pending.back();
        pending.pop_back();
        if (node->character == shown)
            return true;
        for (const SObject* child = node->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
    return false;
}

// ---- Extension setters

void SObject::setChildCursor(SObject* node) {
    // The setters below compare before they write. Reading costs nothing, but writableExtension
    // would give the node a private record, so storing a value equal to the default must not reach
    // it.
    if (ext().childCursor.value() != node)
        writableExtension()->childCursor = node;
}

void SObject::setMaskPartner(SObject* node) {
    if (ext().maskPartner.value() != node)
        writableExtension()->maskPartner = node;
}

// The former bitmap is not freed here: whoever replaces it must deal with it first. The one still
// held when the node goes is freed by destroy.
void SObject::setOwnedBitmap(SBitmapCore* bitmap) {
    if (ext().ownedBitmap != bitmap)
        writableExtension()->ownedBitmap = bitmap;
}

void SObject::setCSMSettings(pellior::CSMSettings* settings) {
    if (ext().csmSettings != settings)
        writableExtension()->csmSettings = settings;
}

// Takes over the path, which must come from new[], and frees the one before it. The test for the
// same pointer is needed for more than speed: without it the string would be deleted and then
// stored again.
void SObject::setDropTargetPath(char* path) {
    if (ext().dropTargetPath == path)
        return;
    SObjectExtension* e = writableExtension();
    delete[] e->dropTargetPath;
    e->dropTargetPath = path;
}

void SObject::setDropTarget(tolvane::ScriptObject* object) {
    const auto word = reinterpret_cast<uintptr_t>(object);
    if (ext().dropTarget != word)
        storeCounted(&writableExtension()->dropTarget, word);
}

void SObject::setEditText(RichEdit* engine) {
    if (ext().editText.value() != engine)
        writableExtension()->editText = engine;
}

// The result is stored even when it is null, so a call without a player clears any engine the node
// had.
RichEdit* SObject::createEditText() {
    DisplayPlayer* p = player();
    RichEdit* engine = p ? p->displayServices()->createRichEdit(this) : nullptr;
    setEditText(engine);
    return engine;
}

void SObject::setTextSelection(void* selection) {
    if (ext().textSelection != selection)
        writableExtension()->textSelection = selection;
}

// The node holds one count on its surface. The new surface gains its count and is in place before
// the old one is released, so a release that reaches back to the node finds the new state. In
// ensureCachedSurface the count goes from 1 to 2 here and back to 1 when the creator's count is
// dropped.
void SObject::setCachedRenderSettings(coreplayer::Surface* surface) {
    if (ext().cachedSurface == surface)
        return;
    SObjectExtension* e = writableExtension();
    coreplayer::Surface* old = e->cachedSurface;
    if (surface)
        surface->addRef();
    e->cachedSurface = surface;
    if (old)
        old->release();
}

// The node owns its viewport: the former one is deleted, and passing null just drops it. The
// pointer handed in must not be deleted by the caller afterwards.
void SObject::setViewport3D(Viewport3D* viewport) {
    if (ext().viewport3D == viewport)
        return;
    SObjectExtension* e = writableExtension();
    delete e->viewport3D;
    e->viewport3D = viewport;
}

// The former object is detached while the field still names it; after the store its address would
// be lost. Without a player there is nobody to ask, and just the counted reference is replaced.
void SObject::setMatrix3DObject(tolvane::ScriptObject* object) {
    const auto word = reinterpret_cast<uintptr_t>(object);
    if (ext().matrix3DObject == word)
        return;
    SObjectExtension* e = writableExtension();
    if (e->matrix3DObject) {
        if (DisplayPlayer* p = player())
            p->displayServices()->detachMatrix3D(reinterpret_cast<tolvane::ScriptObject*>(e->matrix3DObject), this);
    }
    storeCounted(&e->matrix3DObject, word);
}

void SObject::setTabIndex(int32_t index) {
    if (ext().tabIndex != index)
        writableExtension()->tabIndex = index;
}

void SObject::clearTabIndex() {
    setTabIndex(SObjectExtension::kNoTabIndex);
}

void SObject::setDynamicShape(ShapeDrawer* drawer) {
    if (ext().shapeDrawer != drawer)
        writableExtension()->shapeDrawer = drawer;
}

void SObject::setColorTransform(const ColorTransform& cx) {
    if (!(ext().colorTransform == cx))
        writableExtension()->colorTransform = cx;
}

void SObject::setScale9Grid(const SRECT& grid) {
    if (!(ext().scale9Grid == grid))
        writableExtension()->scale9Grid = grid;
}

// The new decompressor is retained before the old one is released, and the field is switched in
// between, so neither is without a holder while it is in use. Without display services the pointer
// is stored with no count taken or given back.
void SObject::setVideoDecompressor(VideoDecompressor* decompressor) {
    if (ext().videoDecompressor == decompressor)
        return;
    SObjectExtension* e = writableExtension();
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    if (decompressor && ds)
        ds->retainVideoDecompressor(decompressor);
    VideoDecompressor* old = e->videoDecompressor;
    e->videoDecompressor = decompressor;
    if (old && ds)
        ds->releaseVideoDecompressor(old);
}

void SObject::setLastVideoFrame(uint16_t frame) {
    if (ext().lastVideoFrame != frame)
        writableExtension()->lastVideoFrame = frame;
}

void SObject::setVideoDisplayFlags(uint16_t flags) {
    if (ext().videoDisplayFlags != flags)
        writableExtension()->videoDisplayFlags = flags;
}

void SObject::setVideoClearRequest(uint8_t pending) {
    if (ext().videoClearRequest != pending)
        writableExtension()->videoClearRequest = pending;
}

void SObject::setClipDepth(uint16_t value) {
    if (ext().clipDepth != value)
        writableExtension()->clipDepth = value;
}

void SObject::setBlendMode(uint8_t mode) {
    if (ext().blendMode != mode)
        writableExtension()->blendMode = mode;
}

void SObject::setRatio(uint16_t value) {
    if (ext().ratio != value)
        writableExtension()->ratio = value;
}

// Three states share the masked bits: unset reads as -1, otherwise bit 0 gives 0 or 1. After
// setFocusRect(1) the mask is cleared and bit 0 set, so this returns 1; after setFocusRect(-1) the
// unset bit wins.
int SObject::getFocusRect() const {
    const uint32_t bits = ext().displayFlags & SObjectExtension::kFocusRectMask;
    return (bits & SObjectExtension::kFocusRectUnset) ? -1 : static_cast<int>(bits & 1);
}

void SObject::setFocusRect(int value) {
    if (value < -1 || value > 1 || getFocusRect() == value)
        return;
    const uint32_t bits = value == -1 ? SObjectExtension::kFocusRectUnset : static_cast<uint32_t>(value);
    SObjectExtension* e = writableExtension();
    e->displayFlags = (e->displayFlags & ~SObjectExtension::kFocusRectMask) | bits;
}

void SObject::setForceSmoothing(bool on) {
    const bool current = (ext().displayFlags & SObjectExtension::kForceSmoothing) != 0;
    if (current == on)
        return;
    SObjectExtension* e = writableExtension();
    // Toggling is enough, because the test above has shown that the bit differs from the wanted
    // value.
    e->displayFlags ^= SObjectExtension::kForceSmoothing;
}

void SObject::setBlendShader(void* shader) {
    if (ext().blendShader != shader)
        writableExtension()->blendShader = shader;
}

// ScriptVersion3 mirrors the kind of movie behind the timeline, and destroy later relies on it to
// choose how the timeline goes. A null timeline leaves the flag as it was; a timeline without a
// movie clears it.
void SObject::setThread(ScriptThread* timeline) {
    thread = timeline;
    if (!timeline)
        return;
    ScriptPlayer* movie = timeline->m_movie;
    if (movie && movie->m_isAS3)
        flags |= ScriptVersion3;
    else
        flags &= ~ScriptVersion3;
}

// ---- The script object

void SObject::setScriptObject(tolvane::ScriptObject* object) {
    if (flags & WeakScriptObject) {
        // The weak reference holds no count: it is dropped, not released.
        scriptObject = 0;
        flags &= ~WeakScriptObject;
    }
    // The field is now either empty or a counted object, never a weak reference, so the counted
    // store can give back the old count and take the new one. Passing null releases the object.
    storeCounted(&scriptObject, reinterpret_cast<uintptr_t>(object));
}

tolvane::ScriptObject* SObject::getScriptObject() const {
    // The same word is read in two ways, and the flag alone tells which. Treating a weak reference
    // as the object itself would hand script the wrong memory, so code that changes the word must
    // change the flag with it.
    if (flags & WeakScriptObject) {
        auto* ref = reinterpret_cast<Krgc::GCWeakRef*>(scriptObject);
        return ref ? static_cast<tolvane::ScriptObject*>(ref->get()) : nullptr;
    }
    return reinterpret_cast<tolvane::ScriptObject*>(scriptObject);
}

// Makes a script object that the node does not keep alive. It needs a player with its script core
// up, and a movie whose object has a security context; otherwise it returns null. An error thrown
// while constructing is reported and also ends in null, leaving the node's present link untouched.
tolvane::ScriptObject* SObject::createWeakScriptObject() {
    DisplayPlayer* p = player();
    ScriptPlayer* movie = character ? character->m_player : nullptr;
    ScriptObject* movieObject = movie ? static_cast<ScriptObject*>(movie->m_scriptObject) : nullptr;
    if (!p || !movieObject || !movieObject->securityContext() || !p->services()->hasVmCore())
        return nullptr;
    tolvane::Toplevel* toplevel = getToplevel();
    tolvane::ScriptObject* object = nullptr;
    try {
        object = p->displayServices()->constructBoundDisplayObject(toplevel, kClassClassicHolder, this);
    } catch (const tolvane::ScriptErrorUnwind&) {
        p->displayServices()->reportUncaughtError(toplevel);
        return nullptr;
    }
    if (!object)
        return nullptr;
    // Any link is cleared while the flag still describes it. With the flag raised first,
    // setScriptObject would take a counted reference for a weak one and drop it without giving
    // back its count. The store that follows uses the plain barrier because weak references carry
    // no count here.
    setScriptObject(nullptr);
    flags |= WeakScriptObject;
    Krgc::GC::writeBarrier(&scriptObject, gc()->weakRefFor(object));
    return object;
}

// ---- Queries

int SObject::getVersion() const {
    ScriptThread* timeline = thread;
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
    if (!movie)
        return kVersionWithoutTimeline;
    return movie->getVersion();
}

// A node counts as its own descendant. Null gives false, since the walk ends before it compares a
// null node.
bool SObject::isDescendantOf(const SObject* other) const {
    for (const SObject* n = this; n; n = n->parent)
        if (n == other)
            return true;
    return false;
}

// Uses the nearest node, from this one upwards, that has a timeline. The search stops there: if
// that timeline has no movie the result is null, even if a higher node could have supplied one.
tolvane::Toplevel* SObject::getToplevel() const {
    const SObject* n = this;
    while (n && !n->thread.value())
        n = n->parent;
    DisplayPlayer* p = player();
    if (!n || !p)
        return nullptr;
    ScriptThread* timeline = n->thread;
    ScriptPlayer* movie = timeline->m_movie;
    return movie ? p->services()->toplevelForMovie(movie) : nullptr;
}

DisplayList* SObject::getSurfaceDisplayList() const {
    return renderRecord ? renderRecord->displayList : nullptr;
}

CachedSurfaceMatrix* SObject::getCachedSurfaceMatrix() const {
    // The record may exist and still be withheld: it counts only while the surface is in its
    // cache-as-bitmap mode (bit 0x2) and the node is neither a mask nor under a 3D transform. Null
    // therefore does not mean that script set no matrix.
    coreplayer::Surface* surface = ext().cachedSurface;
    DisplayPlayer* p = surface ? player() : nullptr;
    if (!p || (flags & IsMask))
        return nullptr;
    DisplayPlayerServices* ds = p->displayServices();
    if (!(ds->surfaceMode(surface) & 0x2) || ds->hasTransform3D(const_cast<SObject*>(this)))
        return nullptr;
    return ext().cachedSurfaceMatrix;
}

// Before version 6 only the node's own timeline is asked. From version 6 on the walk climbs past
// nodes without a timeline root and past buttons and text fields, so code on a button resolves its
// variables in the clip around it.
ScriptThread* SObject::getVariableScope() const {
    if (getVersion() < 6) {
        ScriptThread* own = thread;
        SObject* root = own ? own->rootNode() : nullptr;
        return root ? static_cast<ScriptThread*>(root->thread) : nullptr;
    }
    for (const SObject* n = this; n; n = n->parent) {
        ScriptThread* timeline = n->thread;
        SObject* root = timeline ? timeline->rootNode() : nullptr;
        if (!root)
            continue;
        // The character's type is preferred to the node's kind, which serves only nodes without a
        // character.
        const int32_t type = n->character ? static_cast<int32_t>(n->character->m_type) : n->kind;
        if (type != SCharacter::kButton && type != SCharacter::kEditText)
            return root->thread;
    }
    return nullptr;
}

// There are two ways to qualify. Without a script object, a classic sprite qualifies by the clip
// events it handles; with one, it must be a Sprite whose button-mode bit is set. A script movie's
// sprite that has no object yet is not a button.
bool SObject::actsAsButton() const {
    ScriptThread* timeline = thread;
    if (!isSpriteObjectKind(kind) || !timeline)
        return false;
    tolvane::ScriptObject* object = getScriptObject();
    if (!object) {
        ScriptPlayer* movie = timeline->m_movie;
        if (movie && movie->m_isAS3)
            return false;
        // The button events its clip actions handle, or that reached it.
        const ClipActions* actions = timeline->clipActions();
        // The mask covers bits 10 to 17. An event word of 0x400 therefore passes, while 0x4, the
        // unload event alone, gives 0 and does not make the sprite a button.
        const uint32_t events = timeline->m_clipEvents | (actions ? actions->eventMask() : 0);
        return (events & kButtonClipEvents) != 0;
    }
    DisplayPlayer* p = player();
    if (!p)
        return false;
    DisplayPlayerServices* ds = p->displayServices();
    return ds->isInstanceOfApiClass(object, kClassSprite) && (ds->displayObjectFlags(object) & kButtonModeBit);
}

bool SObject::inButtonModeSprite() const {
    DisplayPlayer* p = player();
    if (!p)
        return false;
    DisplayPlayerServices* ds = p->displayServices();
    // The search starts at the parent, so the node's own button mode has no effect. The topmost
    // node, which has no parent, is not tested, and an isolated root ends the search before its
    // own mode is looked at.
    for (const SObject* n = parent; n && n->parent.value(); n = n->parent) {
        if (n->flags & IsolatedRoot)
            return false;
        tolvane::ScriptObject* object = n->getScriptObject();
        if (object && ds->isInstanceOfApiClass(object, kClassSprite) && (ds->displayObjectFlags(object) & kButtonModeBit))
            return true;
    }
    return false;
}

bool SObject::parentIsButton() const {
    const SObject* up = parent;
    if (!up)
        return false;
    if (up->character && up->character->m_type == SCharacter::kButton)
        return true;
    tolvane::ScriptObject* object = up->getScriptObject();
    DisplayPlayer* p = object ? player() : nullptr;
    return p && p->displayServices()->isInstanceOfApiClass(object, kClassSimpleButton);
}

SObject* SObject::findChildByName(const char* text) const {
    DisplayPlayer* p = player();
    if (!p || !text)
        return nullptr;
    // The name is interned once, so each child needs only a comparison of atom words. Just the
    // direct children are searched, and with duplicate names the first in sibling order wins.
    const ScriptAtom wanted = p->internName(text);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        if (child->name.atom().effective().word() == wanted.word())
            return child;
    }
    return nullptr;
}

void SObject::collectMemory(int64_t* countA, int64_t* countB) const {
    *countA = 0;
    *countB = 0;
    // Both counts are already zero here, so a caller without a player gets valid results. The walk
    // includes this node and skips nodes without a script object, but still descends below them.
    DisplayPlayer* p = player();
    if (!p)
        return;
    std::vector<const SObject*> pending{this};
    while (!pending.empty()) {
        const SObject* n = pending.back();
        pending.pop_back();
        if (tolvane::ScriptObject* object = n->getScriptObject()) {
            int64_t a = 0;
            int64_t b = 0;
            p->displayServices()->scriptObjectMemory(object, &a, &b);
            *countA += a;
            *countB += b;
        }
        for (const SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

// Undefined covers several cases: no player, no timeline object, no security context, no such
// member, or a member that really is undefined. Callers can't tell them apart. The lookup runs
// inside the context's scope, so that it acts with the movie's rights.
ScriptAtom SObject::getClassicProperty(const char* propertyName) const {
    DisplayPlayer* p = player();
    ScriptPlayer* movie = character ? character->m_player : nullptr;
    ScriptObject* movieObject = movie ? static_cast<ScriptObject*>(movie->m_scriptObject) : nullptr;
    SecurityContext* context = movieObject ? movieObject->securityContext() : nullptr;
    ScriptThread* timeline = thread;
    ScriptObject* object = p && timeline ? p->timelineScriptObject(timeline) : nullptr;
    // A script movie has no classic object of its own: its timelines'
    // classic objects carry the movie's context they were given when made.
    if (!context && object)
        context = object->securityContext();
    ScriptAtom value = ScriptAtom::undefined();
    if (!context || !object)
        return value;
    p->inSecurityContextScope(context, [&] {
        ScriptAtom found;
        if (p->getMember(object, p->internName(propertyName), &found, false))
            value = found;
    });
    return value;
}

bool SObject::getBooleanProperty(const char* propertyName, bool defaultValue) const {
    const ScriptAtom value = getClassicProperty(propertyName);
    if (value.isUndefined())
        return defaultValue;
    DisplayPlayer* p = player();
    return p ? p->atomToBoolean(value) : defaultValue;
}

// The button's own flag is only the default. Script overrides it in both directions: with flag 0x1
// set and the property set to false, the answer is false.
bool SObject::getTrackAsMenu() const {
    const bool flagged = character && character->m_type == SCharacter::kButton && (character->u.button.flags & 0x1);
    return getBooleanProperty("trackAsMenu", flagged);
}

bool SObject::acceptAll(const SObject*, void*) {
    return true;
}

// ---- Invalidation and transforms

void SObject::setDirty(uint32_t bits, uint8_t* outByte) {
    DisplayPlayer* p = player();
    if (RichEdit* engine = ext().editText) {
        // The flags are read before this call adds its own bits below, so the test asks whether an
        // earlier change is still waiting. Moving the update of flags above this line would make a
        // first change look like a repeated one.
        const bool skip = (flags & (Changed | TextChangePending)) && getVersion() <= 6;
        if (p)
            p->displayServices()->richEditChanged(engine, bits, outByte, skip);
    } else if (outByte) {
        *outByte = 0;
    }
    if (renderRecord)
        renderRecord->needsUpdate = 1;
    // The cached images of the ancestors hold this node's drawing (the
    // node's own image is not redrawn: a change of its own matrix moves
    // it). The only image above the node draws again where the node was and
    // where it is next (its dirty list), and the target shows it again
    // there (with filters, whose reach spreads the change, all of it);
    // nested images are drawn and shown whole.
    if (p && p->m_surfacesInUse) {
        coreplayer::Surface* sole = coreplayer::Surface::soleImageAbove(this);
        for (SObject* n = parent; n; n = n->parent) {
            if (coreplayer::Surface* surface = n->ext().cachedSurface) {
                if (surface == sole)
                    surface->markImageArea(deviceBounds);
                else
                    surface->needsUpdate = 1;
                // needsUpdate is read after markImageArea, so a surface that must be redrawn whole
                // is also shown whole. Only a sole, otherwise current image without filters is
                // limited to the node's old bounds; the other cases use the full drawRect, and an
                // empty area adds nothing.
                const bool inPart = surface == sole && !surface->needsUpdate && !surface->filters;
                const SRECT& shown = inPart ? deviceBounds : surface->drawRect;
                if (!rectIsEmpty(&shown) && n->renderRecord)
                    n->renderRecord->addDirtyRect(shown, true);
            }
        }
    }
    if (DisplayList* list = getSurfaceDisplayList())
        list->setNeedsRedraw();
    flags |= bits;
    invalidateAncestors();
    flags |= bits;
}

void SObject::invalidateAncestors() {
    // Each step either marks a node that was unmarked or ends: mask partners
    // start walks of their own, which end at nodes already marked.
    std::vector<SObject*> starts{this};
    DisplayPlayer* p = player();
    while (!starts.empty()) {
        SObject* start = starts.back();
        starts.pop_back();
        // The walk stops at the first marked node, which relies on a marked node having marked
        // ancestors. For a leaf under a clip under the root, the first call marks clip and root; a
        // second leaf in that clip stops at the clip at once. Code that clears ChildChanged on an
        // ancestor but not below it would keep later changes from reaching the top.
        for (SObject* n = start; n && !(n->flags & ChildChanged); n = n->parent) {
            if (n != start)
                n->flags |= ChildChanged;
            SObject* partner = (n->flags & IsMask) ? n->ext().maskPartner.value() : nullptr;
            if (partner && p && p->displayServices()->hasTransform3D(partner)) {
                partner->flags |= Changed;
                // The partner is marked as changed in either case; while the actions manager is
                // busy only the walk above the partner is left out.
                if (!p->services()->actionsManagerBusy())
                    starts.push_back(partner);
            }
        }
    }
}

void SObject::propagateInvalidation() {
    // Freeing the render data also tells an edit-text node's field that
    // its cached drawing is invalid.
    freeRenderData();
    // Text-engine lines and the active state of a button drop their cached
    // drawing through their own node types, which keep none yet.
}

void SObject::freeRenderData() {
    freeRenderLists();
    // The field's drawing lived on these lists (and its cached canvas goes
    // with the render data): it must be drawn again.
    // Not during the collector's sweep: the field may be going with the
    // node, and its drawing with it.
    if (kind == SCharacter::kEditText && !gc()->isFinishing()) {
        RichEdit* engine = ext().editText;
        DisplayPlayer* p = engine ? player() : nullptr;
        if (p)
            p->displayServices()->invalidateRichEdit(engine);
    }
}

void SObject::freeRenderLists() {
    // The edges go back to the player's edge allocator (without a player
    // they stay with the allocator, which frees them with itself); the
    // colour sources are destroyed.
    if (edgeCache) {
        DisplayPlayer* p = player();
        RasterPlayerServices* raster = p ? p->displayServices()->rasterServices() : nullptr;
        while (raster && edgeCache) {
            // The successor is read before the edge is handed back, as the allocator may reuse the
            // edge at once.
            REdge* next = edgeCache->next;
            raster->freeEdge(edgeCache);
            edgeCache = next;
        }
        edgeCache = nullptr;
    }
    DisplayList::recycleRenderObjects(&colorSourceCache);
    flags &= ~ImageSpaceCache;
}

// Up to version 8 this only stores the matrix, so the scales and angles may be out of date until
// updateTransformCache runs. Later versions derive them here, starting from the identity values,
// which lets the shortcuts below fill in only what differs.
void SObject::setMatrix(const MATRIX& m) {
    matrix = m;
    if (getVersion() <= 8)
        return;
    if (!matrixIsFloat(&matrix))
        matrixToFloat(&matrix);
    rotationDegrees = 0;
    xAxisAngle = 0;
    yAxisAngle = 0;
    xScalePercent = 100.0;
    yScalePercent = 100.0;
    const float fa = matrix._fp.a;
    const float fb = matrix._fp.b;
    const float fc = matrix._fp.c;
    const float fd = matrix._fp.d;
    // A pure horizontal scale keeps its sign. For a = -2 and d = 1 this stores -200 with rotation
    // 0, whereas the general path would give 200, -100 and 180 degrees: the same matrix, but not
    // the numbers a script would expect back.
    if (fb == 0 && fc == 0 && fd == 1.0f) {
        xScalePercent = static_cast<double>(fa * 100.0f);
        return;
    }
    if (fa == 1.0f && fb == 0 && fc == 0) {
        yScalePercent = static_cast<double>(fd * 100.0f);
        return;
    }
    double a = fa;
    double b = fb;
    double c = fc;
    double d = fd;
    xScalePercent = std::sqrt(a * a + b * b) * 100;
    yScalePercent = std::sqrt(c * c + d * d) * 100;
    // A negative determinant means the matrix mirrors. The mirroring is put on the y scale, and
    // the y axis is turned round before the angles are taken. For a = 0, b = 1, c = 1, d = 0 the
    // determinant is -1: the scales become 100 and -100, and both axis angles come out at 90
    // degrees instead of 90 and -90.
    if (a * d - b * c < 0) {
        yScalePercent = -yScalePercent;
        c = -c;
        d = -d;
    }
    rotationDegrees = std::atan2(b, a) * 180 / 3.141592653589793;
    xAxisAngle = fixedAngle(static_cast<int32_t>(a * 65536), static_cast<int32_t>(b * 65536));
    yAxisAngle = fixedAngle(static_cast<int32_t>(d * 65536), static_cast<int32_t>(-c * 65536));
}

void SObject::updateTransformCache() {
    DisplayPlayer* p = player();
    // The choice depends on the player's current version, not on the node's. Below 8 the matrix is
    // switched to fixed point in place: a = 131072, b = 0 has length 131072, and times 100 / 65536
    // that is 200 percent.
    if (!p || p->currentVersion() < 8) {
        if (matrixIsFloat(&matrix))
            matrixToFixed(&matrix);
        const MatrixFixedCoefficients& m = matrix._fixed;
        xScalePercent = static_cast<double>(fixedVectorLength(m.a, m.b)) * 100 / 65536;
        yScalePercent = static_cast<double>(fixedVectorLength(m.c, m.d)) * 100 / 65536;
        xAxisAngle = fixedAngle(m.a, m.b);
        yAxisAngle = fixedAngle(m.d, -m.c);
        rotationDegrees = xAxisAngle / 65536.0;
        return;
    }
    if (!matrixIsFloat(&matrix))
        matrixToFloat(&matrix);
    const double a = matrix._fp.a;
    const double b = matrix._fp.b;
    const double c = matrix._fp.c;
    const double d = matrix._fp.d;
    // Unlike in setMatrix, the scales are plain lengths and never negative; mirroring shows in the
    // angles. For a = 1, d = -1 and b = c = 0 the y scale is 100 and yAxisAngle stands for 180
    // degrees, while rotation stays 0.
    xScalePercent = std::sqrt(a * a + b * b) * 100;
    yScalePercent = std::sqrt(c * c + d * d) * 100;
    xAxisAngle = fixedAngle(static_cast<int32_t>(a * 65536), static_cast<int32_t>(b * 65536));
    yAxisAngle = fixedAngle(static_cast<int32_t>(d * 65536), static_cast<int32_t>(-c * 65536));
    rotationDegrees = xAxisAngle / 65536.0;
}

// The node holds one count on the record. The new one is counted before the old one is let go.
// Clearing the record also takes away getSurfaceDisplayList, so code that still needs the list
// must run first.
void SObject::setRenderRecord(SubDisp* record) {
    if (renderRecord == record)
        return;
    if (record)
        record->addRef();
    SubDisp* old = renderRecord;
    renderRecord = record;
    if (old)
        old->release();
}

void SObject::invalidateDrawnArea() {
    // A cached-surface root is drawn through its surface: the area its
    // image last covered, beside its own bounds.
    if (renderRecord && (flags & Drawn)) {
        renderRecord->addDirtyRect(deviceBounds, true);
        const coreplayer::Surface* surface = ext().cachedSurface;
        if (surface && !rectIsEmpty(&surface->drawRect))
            renderRecord->addDirtyRect(surface->drawRect, true);
    }
}

// ---- Children

bool SObject::unloadChildren() {
    // Depth-first without recursion: a frame per node whose children are
    // being walked, with the running result of its walk.
    struct Frame {
        SObject* node;
        SObject* child;     // the child whose subtree was just walked
        SObject* next;      // read before the child is walked
        SObject* prevKept;  // the last child that stayed linked
        bool running;
    };
    // Returns true when something below must stay linked because its unload actions are still to
    // run. The caller must then keep this node as well and try again later.
    DisplayPlayer* p = player();
    SwfPlayerServices* svc = p ? p->services() : nullptr;
    std::vector<Frame> frames;
    frames.push_back({this, nullptr, firstChild, nullptr, false});
    bool finished = false;
    bool subtreeStays = false;
    while (!frames.empty()) {
        // Each frame is visited once per child and once more at the end: first the child just
        // walked is settled, then the next one is entered, and with no child left the frame passes
        // its result up through subtreeStays.
        Frame& f = frames.back();
        if (f.child) {
            SObject* c = f.child;
            f.child = nullptr;
            f.running = f.running || subtreeStays;
            c->invalidateDrawnArea();
            if (DisplayList* list = f.node->getSurfaceDisplayList())
                list->forgetNode(c);
            const bool sprite = isSpriteObjectKind(c->kind);
            ScriptThread* timeline = c->thread;
            if (sprite && timeline) {
                // The unload event is sent once per timeline. When nothing was queued by it,
                // leftover actions are removed and the sprite may go. A timeline already flagged
                // as unloaded is not asked again and counts as pending, so its node stays.
                bool pending = true;
                if (!(timeline->m_flags & ScriptThread::kFlagUnloaded)) {
                    pending = timeline->dispatchClipEvent(kObjectClipEventUnload, 0, false, false, nullptr) != 0;
                    if (!pending && svc)
                        svc->removeQueuedActions(timeline);
                    timeline->m_flags |= ScriptThread::kFlagUnloaded;
                }
                f.running = f.running || pending;
            }
            // The running result also holds back later sprites. With children A (a sprite with
            // pending actions), B (a shape) and C (a finished sprite), A stays, B is unlinked so
            // that A leads to C, and C stays too. A text field stays only for the sake of its own
            // subtree.
            if (f.running && (sprite || (c->kind == SCharacter::kEditText && subtreeStays))) {
                f.prevKept = c;
            } else {
                SObject* after = c->nextSibling;
                if (f.prevKept)
                    f.prevKept->nextSibling = after;
                else
                    f.node->firstChild = after;
                // The hint and the child cursor may both name the node that is about to be
                // deleted, so both are moved off it first.
                f.node->noteChildUnlinked(c);
                f.node->setChildCursor(f.node->firstChild);
                // Children that stayed under the child would keep a link to
                // the freed node: they lose their parent instead.
                for (SObject* kept = c->firstChild; kept; kept = kept->nextSibling)
                    kept->parent = nullptr;
                c->firstChild = nullptr;
                delete c;
            }
        }
        if (SObject* c = f.next) {
            f.child = c;
            // The successor is read now because the child may be deleted before this frame is
            // resumed. The push that follows may move the vector's storage and leave f dangling,
            // so all writes to f come before it and the loop starts over right after.
            f.next = c->nextSibling;
            frames.push_back({c, nullptr, c->firstChild, nullptr, false});
            continue;
        }
        f.node->flags |= ChildArrayStale;
        subtreeStays = f.running;
        finished = f.running;
        frames.pop_back();
    }
    return finished;
}

// Deletes the subtree without running any unload event. A node with children is visited twice:
// first its children are pushed and its list cut, then it is deleted. For A with B and C the stack
// grows from A to A, B, C, and the deletions run C, B, A, so no child outlives its parent.
void SObject::destroyChildren() {
    std::vector<SObject*> pending;
    for (SObject* c = firstChild; c; c = c->nextSibling)
        pending.push_back(c);
    firstChild = nullptr;
    forgetLastChild();
    // Taken once from this node and used for the whole subtree, whose nodes are expected to draw
    // into the same list.
    DisplayList* list = getSurfaceDisplayList();
    while (!pending.empty()) {
        SObject* n = pending.back();
        if (SObject* kids = n->firstChild) {
            n->firstChild = nullptr;
            n->forgetLastChild();
            n->flags |= ChildArrayStale;
            for (SObject* k = kids; k; k = k->nextSibling)
                pending.push_back(k);
            continue;
        }
        pending.pop_back();
        n->invalidateDrawnArea();
        if (list)
            list->forgetNode(n);
        delete n;
    }
    flags |= ChildArrayStale;
}

// ---- Destruction

void SObject::freeExtension() {
    SObjectExtension* e = extension.value();
    // The shared record is put back before the private one is freed, so ext() stays readable for
    // the rest of the destruction. The shared record is never deleted, and neither is one the
    // sweep is already taking. The counted fields are emptied through the barrier first, or their
    // counts would be lost with the memory.
    extension = SObjectExtension::defaultRecord();
    if (e == SObjectExtension::defaultRecord() || !sobjectUsable(e))
        return;
    storeCounted(&e->dropTarget, 0);
    storeCounted(&e->matrix3DObject, 0);
    delete e;
}

// The order matters: render data and remembered references go while the display list can still be
// reached, then the timeline, then what the record owns, then the record, and the script link
// last. What is released is also cleared, so a second call finds nothing left to free.
void SObject::destroy() {
    DisplayPlayer* p = player();
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    Krgc::GC* collector = gc();
    const bool sweeping = collector->isFinishing();
    // Null when the node has no private record, or when the sweep is already taking it. The blocks
    // that test it are then skipped, as its fields may no longer be read.
    SObjectExtension* e = hasPrivateExtension() && sobjectUsable(extension.value()) ? extension.value() : nullptr;

    // The mask partner forgets this node.
    if (SObject* partner = e ? e->maskPartner.value() : nullptr) {
        if (sobjectUsable(partner)) {
            partner->setMaskPartner(nullptr);
            partner->flags &= ~IsMask;
            if (partner->getSurfaceDisplayList() && !sweeping)
                partner->setDirty(Changed);
        }
        e->maskPartner = nullptr;
    }

    // With a player the node's cached drawing is invalidated (its area drawn
    // again); without one its render data is freed.
    if (p)
        propagateInvalidation();
    else
        freeRenderData();

    DisplayList* list = getSurfaceDisplayList();
    if (list && !sobjectUsable(list))
        list = nullptr;
    // The root node of a display list skips the whole block below: the list is not asked to forget
    // it, and its timeline is not deleted here.
    const bool isRoot = list && list->rootNode.value() == this;
    if (!isRoot) {
        // Every remembered reference to the node goes: the list's remembered and
        // focus nodes and records, the player's drag node and records.
        if (list && p) {
            if (list->rememberedNode == this && !p->m_outOfMemoryDestruction && !p->m_playerDestruction)
                list->rememberedNode = nullptr;
            if (list->focusNode.value() == this) {
                rectSetEmpty(&list->focusRect);
                list->focusNode = nullptr;
            }
            if (list->secondRememberedNode == this)
                list->secondRememberedNode = nullptr;
            list->forgetNode(this);
        }
        if (p) {
            if (p->m_dragNode == this) {
                p->m_dragNode = nullptr;
                p->m_dragFlag = 0;
            }
            p->forgetNode(this);
        }
        // The edit-text engine lets the node go.
        if (e && e->editText.value()) {
            if (ds)
                ds->unbindRichEdit(e->editText.value());
            e->editText = nullptr;
        }
        // A sprite's own timeline goes with its node.
        ScriptThread* timeline = thread;
        if (timeline && sobjectUsable(timeline)) {
            ScriptPlayer* movie = timeline->m_movie;
            // A movie is itself a ScriptThread, its main timeline. A timeline that differs from
            // its movie and names this node as its root therefore belongs to the sprite alone. One
            // that names another root is only borrowed and must not be deleted.
            const bool ownTimeline = static_cast<ScriptThread*>(movie) != timeline && timeline->rootNode() == this;
            if (ownTimeline) {
                // The link back goes first, so nothing run by the timeline's own cleanup can reach
                // the dying node. A script movie's timeline then just loses its queued actions and
                // is left to the collector, while a classic one is deleted on the spot.
                timeline->setRootNode(nullptr);
                if (flags & ScriptVersion3) {
                    if (p)
                        p->services()->purgeActionsFor(timeline);
                } else if (p) {
                    delete timeline;
                }
                thread = nullptr;
            }
        }
        // The root clip of a loaded classic movie takes the movie.
        timeline = thread;
        if (timeline && sobjectUsable(timeline)) {
            ScriptPlayer* movie = timeline->m_movie;
            // The movie goes with the node only when the timeline is the movie itself, the content
            // is classic, no script object is attached and the player is not being torn down.
            // Otherwise at most the root link is cut, as something else may still hold the movie.
            if ((flags & LoadedMovieRoot) && movie && !movie->m_isAS3 && !getScriptObject() && p &&
                !p->m_outOfMemoryDestruction && !p->m_playerDestruction &&
                static_cast<ScriptThread*>(movie) == timeline) {
                timeline->setRootNode(nullptr);
                delete movie;
                thread = nullptr;
            } else if (timeline->rootNode() == this) {
                timeline->setRootNode(nullptr);
            }
        }
        thread = nullptr;
        // What the private record owns: video, bitmap, text settings, shader, recorder.
        if (e) {
            setVideoDecompressor(nullptr);
            // Without a player (the collector takes the node after it went)
            // the bitmap and the shader are freed here, as the settings are.
            if (SBitmapCore* bitmap = e->ownedBitmap) {
                e->ownedBitmap = nullptr;
                if (ds)
                    ds->destroyBitmap(bitmap);
                else
                    SObjectExtension::freeOwnedBitmap(bitmap);
            }
            if (pellior::CSMSettings* settings = e->csmSettings) {
                e->csmSettings = nullptr;
                // A node the collector takes after its player has gone has
                // no services to ask: its settings record is freed here.
                if (ds)
                    ds->destroyCSMSettings(settings);
                else
                    delete settings;
            }
            if (void* shader = e->blendShader) {
                e->blendShader = nullptr;
                if (ds)
                    ds->destroyBlendShader(shader);
                else
                    SObjectExtension::freeBlendShader(shader);
            }
            delete e->shapeDrawer;
            e->shapeDrawer = nullptr;
        }
    }

    // A character the node owns (made for it at run time) goes with it.
    if ((flags & OwnsCharacter) && character) {
        // The character's data is freed before the character, as a separate step. Characters
        // without the OwnsCharacter flag are only forgotten, since other nodes may show the same
        // one.
        character->freeData();
        delete character;
    }
    character = nullptr;
    kind = -1;

    // The rest the private record holds: the text selection, the drop target,
    // the 3D matrix, the cached surface, the video decompressor, the viewport.
    if (e) {
        // The selection record belongs to the text code, which frees it.
        if (void* selection = e->textSelection) {
            e->textSelection = nullptr;
            TextSelection::destroy(static_cast<TextSelection*>(selection));
        }
        delete[] e->dropTargetPath;
        e->dropTargetPath = nullptr;
        storeCounted(&e->dropTarget, 0);
        if (e->matrix3DObject && ds)
            ds->detachMatrix3D(reinterpret_cast<tolvane::ScriptObject*>(e->matrix3DObject), this);
        storeCounted(&e->matrix3DObject, 0);
        if (coreplayer::Surface* surface = e->cachedSurface) {
            e->cachedSurface = nullptr;
            surface->release();
        }
        delete e->cachedSurfaceMatrix;
        e->cachedSurfaceMatrix = nullptr;
        // Other nodes gave up their decompressor in the block above. A list's root skipped that
        // block, so this is where its count is given back.
        if (VideoDecompressor* decompressor = e->videoDecompressor) {
            e->videoDecompressor = nullptr;
            if (ds)
                ds->releaseVideoDecompressor(decompressor);
        }
        delete e->viewport3D;
        e->viewport3D = nullptr;
    }
    if (!name.atom().isUndefined())
        name.setUndefined();
    setRenderRecord(nullptr);

    // The private record itself.
    freeExtension();

    // Both sides of the script link.
    if (flags & WeakScriptObject) {
        // During a sweep the weak reference and its object may be going separately, so each is
        // checked before it is used. The object's link back to the node is cleared so that script
        // holding the object does not reach freed memory.
        auto* ref = reinterpret_cast<Krgc::GCWeakRef*>(scriptObject);
        void* object = ref && sobjectUsable(ref) ? ref->peek() : nullptr;
        if (object && sobjectUsable(object) && ds)
            ds->clearNodeLink(static_cast<tolvane::ScriptObject*>(object));
        scriptObject = 0;
        flags &= ~WeakScriptObject;
    } else if (scriptObject) {
        auto* object = reinterpret_cast<tolvane::ScriptObject*>(scriptObject);
        // An object the sweep is taking is not touched at all: its count is not given back, and
        // the plain store below just empties the field.
        if (sobjectUsable(object)) {
            if (ds)
                ds->clearNodeLink(object);
            storeCounted(&scriptObject, 0);
        }
        scriptObject = 0;
    }

    // The links are cleared, so a stale pointer to the node reaches nothing.
    setRenderRecord(nullptr);
    childArray = nullptr;
    thread = nullptr;
    parent = nullptr;
    nextSibling = nullptr;
    firstChild = nullptr;
}
