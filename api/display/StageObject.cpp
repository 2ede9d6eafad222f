// Stage: the settings of the root container, kept by the display list, the
// core player and the view client, behind the owner check.
#include "api/display/StageObject.h"

#include "api.ids.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/globals/AdminSettings.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/render/StageViewClient.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/vectors/VectorClass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <tuple>

namespace tolvane {

namespace {

// The view a stage shows on: its display list, seen as the player's view.
coreplayer::View* viewOf(DisplayList* list)
{
    // A null list gives a null view, so the methods below pass stageList() straight in without a
    // test of their own.
    return list ? list->asView() : nullptr;
}

// The codes are the values held under kScaleModeMask in the display list's stageSettings:
// get_scaleMode() casts the masked word to a code, and set_scaleMode() ors the code in without a
// shift. Renumbering an entry changes what a stored word means. The entry with the null name
// closes the table.
const PlayerToplevel::EnumEntry kStageScaleModes[] = {
    {"showAll", 0}, {"noBorder", 1}, {"exactFit", 2}, {"noScale", 3}, {nullptr, 0}};
// set_displayState() relies on these numbers: 0 leaves full screen, any other code enters it, and
// 2 asks for the interactive kind. get_displayState() works out the same three codes from the
// view.
const PlayerToplevel::EnumEntry kStageDisplayStates[] = {
    {"normal", 0}, {"fullScreen", 1}, {"fullScreenInteractive", 2}, {nullptr, 0}};

struct StageQualityName {
    const char* name;
    int32_t code;
};
// Each code is a level plus flags, which set_quality() takes apart with the quality masks.
// AUTOHIGH is 10 = 8 + 2, automatic at level 2; BEST is 18 = 16 + 2, best at level 2.
const StageQualityName kStageQualityNames[] = {{"LOW", 0},      {"MEDIUM", 1},     {"HIGH", 2},  {"AUTOLOW", 8},
                                               {"AUTOMEDIUM", 9}, {"AUTOHIGH", 10}, {"BEST", 18}};

// Lets set_align() replace the four alignment flags without touching the scale mode, which shares
// the same word.
constexpr uint32_t kStageAlignMask = DisplayList::kAlignLeft | DisplayList::kAlignRight | DisplayList::kAlignTop |
                                     DisplayList::kAlignBottom;

}  // namespace

// The order matters: the permission is consumed before adoptStage() runs, so a refused
// construction is not adopted by the core. m_list is still null here, and stageList() falls back
// to the main list until setStageList() is called.
StageObject::StageObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate)
{
    m_stageVideos = nullptr;
    m_window = nullptr;
    m_softKeyboardRect = nullptr;
    m_class = nullptr;
    PlayerAvmCore* core = playerCore();
    // Only the core constructs a stage, once per grant.
    if (!core || !core->consumeStagePermission())
        throwCannotInstantiate(toplevel(), traits());
    checkConstructible(kStageClassId);
    core->adoptStage(this);
    // Starts as an empty rectangle instead of null, so get_softKeyboardRect() has an object to
    // return before setSoftKeyboardRect() replaces it.
    m_softKeyboardRect = playerToplevel()->newRectangle(0, 0, 0, 0);
}

StageObject::~StageObject()
{
    m_stageVideos = nullptr;
    m_window = nullptr;
    m_softKeyboardRect = nullptr;
    m_class = nullptr;
}

// ---- Helpers

DisplayList* StageObject::stageList()
{
    // A list given through setStageList() wins. The fallback is looked up on every call and not
    // stored, so a list set later takes effect at once. The result is null without a core player,
    // and callers must test for that.
    if (m_list)
        return m_list;
    CorePlayer* player = corePlayer();
    return player ? player->mainDisplayList() : nullptr;
}

coreplayer::StageViewClient* StageObject::viewClient()
{
    // A non-null client also proves that corePlayer() is non-null. Many methods here test
    // viewClient() and then use corePlayer() unchecked, so that link must survive any change to
    // this lookup.
    CorePlayer* player = corePlayer();
    return player ? player->stageViewClient() : nullptr;
}

SecurityContext* StageObject::runningContext()
{
    return playerToplevel()->getActiveSecurityContext();
}

SecurityContext* StageObject::ownerContext()
{
    // Read afresh on each call, so ownership follows the root movie's context. The result can
    // still be null when neither source has a context.
    CorePlayer* player = corePlayer();
    SecurityContext* root = player ? player->getRootSecurityContext() : nullptr;
    return root ? root : creatorSecurityContext();
}

bool StageObject::runningCodeIsOwner()
{
    SecurityContext* owner = ownerContext();
    SecurityContext* running = runningContext();
    // Without an owner context every caller passes. With one, code that has no running context
    // fails, because there is nothing to ask for access.
    return !owner || (running && running->canAccess(owner, false));
}

void StageObject::requireOwnerPermissions()
{
    if (runningCodeIsOwner())
        return;
    // The owner cannot be null from here on, since runningCodeIsOwner() returns true without one.
    // It is therefore used untested below, while a missing running context is shown as an empty
    // text.
    SecurityContext* owner = ownerContext();
    SecurityContext* running = runningContext();
    throwPlayerError(playerToplevel()->securityErrorClass(), kOwnerViolation,
                     newText(running && running->urlText() ? running->urlText() : ""),
                     newText(owner->urlText() ? owner->urlText() : ""));
}

void StageObject::requestLayout()
{
    if (CorePlayer* player = corePlayer())
        player->relayoutViews(kLayoutSettingsChanged);
}

std::string StageObject::utf8(String* text)
{
    StringBuffer buffer(core());
    buffer.writeString(text);
    // Passing the length copies a text with embedded zero characters whole. The copy has to be
    // made here, because the buffer ends with this method.
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

StageClass* StageObject::stageClass() const
{
    return static_cast<StageClass*>(m_class.value());
}

void StageObject::setStageClass(StageClass* cls)
{
    m_class = cls;
}

void StageObject::setSoftKeyboardRect(RectangleObject* rect)
{
    m_softKeyboardRect = rect;
}

// ---- Frame rate

double StageObject::get_frameRate()
{
    CorePlayer* player = corePlayer();
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    // Reports 0 while there is no root movie to hold a rate.
    return root ? root->m_frameRate : 0;
}

void StageObject::set_frameRate(double value)
{
    requireOwnerPermissions();
    // A NaN rate would reach the timer as NaN: the rate stays as it was.
    if (std::isnan(value))
        return;
    // The rate and its interval are worked out as a pair. 24 gives 1000 / 24, about 41.67; 0 or a
    // negative value gives 0.01 with an interval of 100000; 5000 gives 1000 with an interval of 1.
    double rate = value;
    double interval = 0;
    if (value <= 0) {
        rate = kMinFrameRate;
        interval = 1000 / kMinFrameRate;
    } else if (value >= kMaxFrameRate) {
        rate = kMaxFrameRate;
        interval = 1;
    } else {
        interval = 1000 / value;
    }
    CorePlayer* player = corePlayer();
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    if (!root)
        return;
    // Timing stops before the two fields change and starts again after both are set, so no timer
    // runs on half of the new pair. When the player is not playing, the values are stored and
    // timing stays stopped.
    player->stopFrameTiming();
    root->m_frameRate = rate;
    root->m_frameInterval = interval;
    if (player->m_playing)
        player->startFrameTiming();
}

// ---- Render requests

void StageObject::invalidate()
{
    DisplayList* list = stageList();
    SecurityContext* running = runningContext();
    if (!list || !running)
        return;
    // The array holds a security context at most once: a second call by the same context finds its
    // entry and returns. Requests of different contexts are kept apart.
    PointerArray& requesters = list->renderRequesters;
    for (uint32_t i = 0; i < requesters.count(); ++i) {
        if (requesters.at(i) == running)
            return;
    }
    requesters.push(gc(), running);
}

// ---- Scale mode and alignment

String* StageObject::get_scaleMode()
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    // Without a list the mode counts as 0, which reads as "showAll".
    const int32_t mode = list ? static_cast<int32_t>(list->stageSettings & DisplayList::kScaleModeMask) : 0;
    return playerToplevel()->enumArgumentName(kStageScaleModes, "scaleMode", mode);
}

void StageObject::set_scaleMode(String* value)
{
    requireOwnerPermissions();
    const uint32_t mode =
        static_cast<uint32_t>(playerToplevel()->lookupEnumArgument(kStageScaleModes, "scaleMode", value));
    DisplayList* list = stageList();
    // Setting the current mode again ends here, so it costs no layout.
    if (!list || (list->stageSettings & DisplayList::kScaleModeMask) == mode)
        return;
    // Only the mode bits are cleared before the new code goes in; the alignment flags in the same
    // word are kept.
    list->stageSettings = (list->stageSettings & ~DisplayList::kScaleModeMask) | mode;
    requestLayout();
}

// The flags are combined with "or", so order and repeats do not matter: "tl", "LT" and "TLL" all
// give top plus left. A null or empty text gives 0.
uint32_t StageObject::alignFlags(String* text)
{
    uint32_t flags = 0;
    const int32_t length = text ? text->length() : 0;
    for (int32_t i = 0; i < length; ++i) {
        // Codes above 0x60 move down by 0x20, which turns 'l' (0x6C) into 'L' (0x4C). Other
        // characters that move too, such as '{' to '[', match no case and are ignored.
        uint16_t c = text->charCodeAt(i);
        if (c > 0x60)
            c = static_cast<uint16_t>(c - 0x20);
        switch (c) {
        case 'L':
            flags |= DisplayList::kAlignLeft;
            break;
        case 'T':
            flags |= DisplayList::kAlignTop;
            break;
        case 'R':
            flags |= DisplayList::kAlignRight;
            break;
        case 'B':
            flags |= DisplayList::kAlignBottom;
            break;
        default:
            break;
        }
    }
    return flags;
}

String* StageObject::get_align()
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    const uint32_t flags = list ? list->stageSettings : 0;
    // Letters come out in the fixed order T, B, L, R, whatever text was set: "RT" reads back as
    // "TR". Five places hold the four possible letters and the closing zero that the initialiser
    // supplies.
    char letters[5] = {};
    int n = 0;
    if (flags & DisplayList::kAlignTop)
        letters[n++] = 'T';
    if (flags & DisplayList::kAlignBottom)
        letters[n++] = 'B';
    if (flags & DisplayList::kAlignLeft)
        letters[n++] = 'L';
    if (flags & DisplayList::kAlignRight)
        letters[n++] = 'R';
    return newText(letters);
}

void StageObject::set_align(String* value)
{
    requireOwnerPermissions();
    playerToplevel()->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "align");
    const uint32_t flags = alignFlags(value);
    DisplayList* list = stageList();
    // An empty text has the flags 0, so it clears an alignment set earlier and asks for a layout;
    // with nothing to clear it returns here.
    if (!list || (list->stageSettings & kStageAlignMask) == flags)
        return;
    list->stageSettings = (list->stageSettings & ~kStageAlignMask) | flags;
    requestLayout();
}

// ---- Stage size

int32_t StageObject::stageSize(bool width)
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    CorePlayer* player = corePlayer();
    if (list && player && player->currentVersion() >= 10) {
        // From version 10 on, the size kept by the list is preferred. A stored 0 counts as no
        // answer and falls through to the view client.
        const int32_t size = width ? list->stageWidthPixels : list->stageHeightPixels;
        if (size != 0)
            return size;
    }
    coreplayer::StageViewClient* client = viewClient();
    if (!client)
        return 0;
    // The test below runs from left to right: windowSize() is asked last, when the view is not in
    // full screen and the content scale is not 1. If it fails, contentSize() fills both values
    // instead.
    int32_t w = 0;
    int32_t h = 0;
    // The content rectangle in full screen or at scale 1, and whenever the
    // view cannot tell its window's size.
    if (corePlayer()->isFullScreen(viewOf(list)) || (list && list->contentScale == 1.0f) || !client->windowSize(&w, &h))
        client->contentSize(&w, &h);
    return width ? w : h;
}

void StageObject::setStageSize(bool width, int32_t value)
{
    // A value of 0 or less, or a request made in full screen, is ignored without an error: both
    // are sorted out before the owner check.
    coreplayer::StageViewClient* client = viewClient();
    if (value <= 0 || (client && corePlayer()->isFullScreen(viewOf(stageList()))))
        return;
    requireOwnerPermissions();
    if (!client)
        return;
    // The view takes both sides at once, so the current size is read first and one side replaced.
    // With an 800 by 600 window, a new width of 1024 calls resizeWindow(1024, 600, true).
    int32_t w = 0;
    int32_t h = 0;
    if (!client->windowSize(&w, &h))
        client->contentSize(&w, &h);
    if (width)
        w = value;
    else
        h = value;
    client->resizeWindow(w, h, width);
    // The list's stage size is recomputed from the view at once (a change
    // raises "resize").
    if (CorePlayer* player = corePlayer())
        player->notifyStageResize(stageList());
}

// ---- Switches

bool StageObject::get_showDefaultContextMenu()
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    return !list || list->showDefaultContextMenu != 0;
}

void StageObject::set_showDefaultContextMenu(bool value)
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    // The field is compared as a boolean, so the host command below goes out when the setting
    // really flips and not on every assignment.
    if (!list || (list->showDefaultContextMenu != 0) == value)
        return;
    list->showDefaultContextMenu = value ? 1 : 0;
    if (CorePlayer* player = corePlayer())
        player->handleHostCommand("QXCommand:showmenu", value ? "true" : "false", false);
}

bool StageObject::get_stageFocusRect()
{
    requireOwnerPermissions();
    DisplayList* list = stageList();
    return !list || list->stageFocusRect != 0;
}

void StageObject::set_stageFocusRect(bool on)
{
    requireOwnerPermissions();
    if (DisplayList* list = stageList())
        list->stageFocusRect = on ? 1 : 0;
}

// ---- Focus

DisplayObject* StageObject::focusedObject(bool* inaccessible)
{
    // Returns the focused object even when access is denied; the caller must look at the flag
    // before handing it to script. An object without a creator context counts as accessible, and
    // code without a running context is denied any object that has one.
    DisplayList* list = stageList();
    DisplayObject* focused = list ? ofNode(list->focusNode) : nullptr;
    SecurityContext* theirs = focused ? focused->creatorSecurityContext() : nullptr;
    SecurityContext* running = theirs ? runningContext() : nullptr;
    *inaccessible = theirs && (!running || !running->canAccess(theirs, false));
    return focused;
}

InteractiveObject* StageObject::get_focus()
{
    // A null result can mean no focus, an inaccessible object or one that is not interactive.
    // isFocusInaccessible() runs the same lookup and tells the second case apart.
    bool inaccessible = false;
    DisplayObject* focused = focusedObject(&inaccessible);
    if (!focused || inaccessible ||
        !playerToplevel()->isInstanceOfClassId(focused->toAtom(), kInteractiveObjectClassId))
        return nullptr;
    return static_cast<InteractiveObject*>(focused);
}

bool StageObject::isFocusInaccessible()
{
    bool inaccessible = false;
    focusedObject(&inaccessible);
    return inaccessible;
}

void StageObject::_assignFocus(InteractiveObject* objectToFocus, String* direction)
{
    (void)direction;
    DisplayList* list = stageList();
    if (!list)
        return;
    // A null object gives a null node, which clears the focus.
    SObject* target = objectToFocus ? objectToFocus->node() : nullptr;
    // The player's focus change stores the node itself, after it compared
    // it with the old one: storing it first would make the change look
    // like none, and neither "focusOut" nor "focusIn" would be raised.
    if (CorePlayer* player = corePlayer())
        player->assignFocus(list, target);
    else
        list->focusNode = target;
}

// ---- Quality

int32_t StageObject::qualityCode(const char* name)
{
    // The failure value has to be negative, because 0 is the valid code of LOW.
    for (const StageQualityName& entry : kStageQualityNames) {
        if (strcasecmp(entry.name, name) == 0)
            return entry.code;
    }
    return -1;
}

String* StageObject::get_quality()
{
    requireOwnerPermissions();
    CorePlayer* player = corePlayer();
    const char* name = player ? player->getQualityName() : nullptr;
    return name ? newText(name) : nullptr;
}

void StageObject::set_quality(String* value)
{
    requireOwnerPermissions();
    playerToplevel()->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "quality");
    const int32_t code = qualityCode(utf8(value).c_str());
    CorePlayer* player = corePlayer();
    // An unknown name leaves the quality as it is, without an error.
    if (code < 0 || !player)
        return;
    // All three fields are written from one code, so nothing of the old setting lingers: going
    // from "autohigh" to "best" gives level 2, turns automatic off and best on.
    player->m_quality = code & kQualityLevelMask;
    player->m_autoQuality = (code & kQualityAutoFlag) != 0;
    player->m_bestQuality = (code & kQualityBestFlag) != 0;
    requestLayout();
}

// ---- Display state

String* StageObject::get_displayState()
{
    requireOwnerPermissions();
    coreplayer::StageViewClient* client = viewClient();
    int32_t state = 0;
    if (client && corePlayer()->isFullScreen(viewOf(stageList())))
        state = client->isInteractiveFullScreen() ? 2 : 1;
    return playerToplevel()->enumArgumentName(kStageDisplayStates, "displayState", state);
}

void StageObject::set_displayState(String* value)
{
    // Only the stage's owner may change the display state, to one of the
    // three names.
    requireOwnerPermissions();
    const int32_t state = playerToplevel()->lookupEnumArgument(kStageDisplayStates, "displayState", value);
    // Full screen needs trusted access that the administrator allows.
    if (state != 0) {
        // These tests guard entering full screen; going back to "normal" needs no more than the
        // owner check above. A missing player counts as a refusal.
        CorePlayer* player = corePlayer();
        SecurityContext* running = runningContext();
        const bool disabled = player && player->m_glob && AdminSettings::isFullScreenDisabled(*player->m_glob, running);
        if (!player || disabled || !player->hasTrustedAccess(running))
            throwPlayerError(playerToplevel()->securityErrorClass(), kFullScreenRefused);
    }
    // The view enters or leaves full screen (interactive for
    // "fullScreenInteractive").
    if (viewClient())
        corePlayer()->setFullScreen(viewOf(stageList()), state != 0, state == 2);
}

String* StageObject::get_simulatedDisplayState()
{
    requireOwnerPermissions();
    return nullptr;
}

void StageObject::set_simulatedDisplayState(String*)
{
    requireOwnerPermissions();
}

// ---- Full-screen source rectangle and sizes

RectangleObject* StageObject::get_fullScreenSourceRect()
{
    requireOwnerPermissions();
    CorePlayer* player = corePlayer();
    if (!player)
        return nullptr;
    const SRECT& r = player->m_fullScreenSourceRect;
    // One coordinate is enough to recognise an unset rectangle, because the setter writes the
    // empty marker to all four together.
    if (r.xmin == kRectEmptyCoordinate)
        return nullptr;
    // Script expects a width and height where the player stores edges: xmin 10 and xmax 110 give a
    // width of 100. The subtraction is done in double, so edges far apart cannot overflow an
    // integer.
    ClassClosure* cls = playerToplevel()->resolveClassById(PlayerToplevel::kRectangleClassId);
    return static_cast<RectangleObject*>(playerToplevel()->constructWithSignature(
        cls, "nnnn", double(r.xmin), double(r.ymin), double(r.xmax) - r.xmin, double(r.ymax) - r.ymin));
}

void StageObject::set_fullScreenSourceRect(RectangleObject* value)
{
    requireOwnerPermissions();
    CorePlayer* player = corePlayer();
    if (!player)
        return;
    SRECT rect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    if (value) {
        playerToplevel()->rectangleToSRECT(value->toAtom(), &rect);
        // Reversed edges are stored as no rectangle at all. Equal edges pass, so a rectangle of
        // zero width or height is kept.
        if (rect.xmax < rect.xmin || rect.ymax < rect.ymin)
            rect = {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    }
    // Must be a copy, not a reference: the next line overwrites the field that it is compared
    // with. The layout is asked for when an edge changed while in full screen; otherwise the
    // rectangle is just stored.
    const SRECT old = player->m_fullScreenSourceRect;
    player->m_fullScreenSourceRect = rect;
    const bool changed =
        old.xmin != rect.xmin || old.xmax != rect.xmax || old.ymin != rect.ymin || old.ymax != rect.ymax;
    if (changed && viewClient() && player->isFullScreen(viewOf(stageList())))
        requestLayout();
}

RectangleObject* StageObject::get_simulatedFullScreenSourceRect()
{
    requireOwnerPermissions();
    return static_cast<RectangleObject*>(
        playerToplevel()->newRectangle(0, 0, int32_t(kSimulatedWidth), int32_t(kSimulatedHeight)));
}

uint32_t StageObject::get_simulatedFullScreenWidth()
{
    requireOwnerPermissions();
    return kSimulatedWidth;
}

uint32_t StageObject::get_simulatedFullScreenHeight()
{
    requireOwnerPermissions();
    return kSimulatedHeight;
}

uint32_t StageObject::fullScreenSize(bool width)
{
    requireOwnerPermissions();
    coreplayer::StageViewClient* client = viewClient();
    if (!client)
        return 0;
    int32_t w = 0;
    int32_t h = 0;
    client->screenPixelSize(&w, &h);
    switch (client->orientationClass()) {
    case 0:
        break;
    case 1:
        // The pair holds copies of both results, so assigning w does not disturb the value meant
        // for h. A 1920 by 1080 screen gives 1080 by 1920 here and stays 1920 by 1080 in case 2.
        std::tie(w, h) = std::pair(std::min(w, h), std::max(w, h));
        break;
    case 2:
        std::tie(w, h) = std::pair(std::max(w, h), std::min(w, h));
        break;
    default:
        return 0;
    }
    // Raising a negative size to 0 keeps it from turning into a huge unsigned number.
    return static_cast<uint32_t>(std::max(0, width ? w : h));
}

ScriptObject* StageObject::get_stageVideos()
{
    // The empty vector is made on the first call and kept, so script gets the same object each
    // time.
    if (!m_stageVideos) {
        Toplevel* top = toplevel();
        ClassClosure* element = playerToplevel()->resolveClassById(int32_t(aot::api::StageVideo::kClassIndex));
        m_stageVideos = VectorClass::of(top)->newVector(element, 0);
    }
    return m_stageVideos;
}

bool StageObject::get_wmodeGPU()
{
    CorePlayer* player = corePlayer();
    return player && player->getRenderingEngineType() == kGpuRenderingEngine;
}

RectangleObject* StageObject::get_softKeyboardRect()
{
    return static_cast<RectangleObject*>(m_softKeyboardRect.value());
}

bool StageObject::get_allowsFullScreen()
{
    CorePlayer* player = corePlayer();
    if (!player || !player->m_glob)
        return false;
    return player->m_fullScreenAllowed && !AdminSettings::isFullScreenDisabled(*player->m_glob, nullptr);
}

// ---- Child permissions

bool StageObject::checkChildPermission(int32_t index, const char* operation)
{
    // There are three outcomes: false when no child is at the index, true when access is granted
    // or the child has no creator context, and a SecurityError otherwise.
    DisplayObject* child = childAt(index);
    if (!child)
        return false;
    SecurityContext* theirs = child->creatorSecurityContext();
    SecurityContext* running = runningContext();
    if (!theirs || (running && running->canAccess(theirs, false)))
        return true;
    throwPlayerError(playerToplevel()->securityErrorClass(), kSandboxChildViolation, newText(operation),
                     newText(running && running->urlText() ? running->urlText() : ""),
                     newText(theirs->urlText() ? theirs->urlText() : ""));
}

bool StageObject::requirePermissionForRemoveChildAt(int32_t index)
{
    return checkChildPermission(index, "Stage.removeChildAt");
}

void StageObject::requirePermissionForSwapChildrenAt(int32_t index1, int32_t index2)
{
    // The second index is checked when the first one holds a child the code may access. A missing
    // first child ends the check without an error.
    if (checkChildPermission(index1, "Stage.swapChildrenAt"))
        checkChildPermission(index2, "Stage.swapChildrenAt");
}

// ---- Orientation

String* StageObject::get_orientation()
{
    return viewClient() ? newText(corePlayer()->getOrientation(viewOf(stageList())).c_str()) : nullptr;
}

void StageObject::set__orientation(String* value)
{
    // A null text reaches the player as an empty string.
    if (viewClient())
        corePlayer()->setOrientation(viewOf(stageList()), value ? utf8(value) : std::string());
}

void StageObject::set__aspectRatio(String* value)
{
    if (viewClient())
        corePlayer()->setAspectRatio(viewOf(stageList()), value ? utf8(value) : std::string());
}

String* StageObject::get_deviceOrientation()
{
    return viewClient() ? newText(corePlayer()->getDeviceOrientation(viewOf(stageList())).c_str()) : nullptr;
}

bool StageObject::get_autoOrients()
{
    return viewClient() && corePlayer()->getAutoOrients(viewOf(stageList()));
}

void StageObject::setAutoOrients(bool value)
{
    if (viewClient())
        corePlayer()->setAutoOrients(viewOf(stageList()), value);
}

ScriptObject* StageObject::get_supportedOrientations()
{
    Toplevel* top = toplevel();
    // Without a view client the names are empty, and script receives a vector of length 0, not
    // null.
    const std::vector<std::string> names =
        viewClient() ? corePlayer()->getSupportedOrientations(viewOf(stageList())) : std::vector<std::string>();
    ObjectVectorObject* result = VectorClass::of(top)->newVector(top->stringClass, static_cast<uint32_t>(names.size()));
    for (uint32_t i = 0; i < names.size(); ++i)
        result->setElement(i, newText(names[i].c_str())->toAtom());
    return result;
}

// ---- Class

ScriptObject* StageClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // The constructor runs inside this call and clears m_class, so the class object can be
    // attached only afterwards. A refused construction throws before that.
    auto* made = ClassClosure::createSized<StageObject>(ivtable, prototype);
    made->setStageClass(this);
    return made;
}

}  // namespace tolvane
