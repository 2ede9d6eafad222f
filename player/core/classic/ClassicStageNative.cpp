// The classic Stage natives (class 666): scale mode, alignment, size, the
// menu switch, the display state, the full-screen source rectangle, the
// full-screen size and compositing, read from and written to the view the
// calling timeline is shown in and the player's platform side.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/core/globals/AdminSettings.h"
#include "player/core/render/StageViewClient.h"
#include "player/core/render/ViewWindowLink.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/swf/ScriptThread.h"
#include "render/gpu/interface/Canvas.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum StageMethod : uintptr_t {
    kGetScaleMode = 1,
    kSetScaleMode = 2,
    kGetAlign = 3,
    kSetAlign = 4,
    kGetWidth = 5,
    kGetHeight = 7,
    kGetShowMenu = 9,
    kSetShowMenu = 10,
    kGetDisplayState = 11,
    kSetDisplayState = 12,
    kGetFullScreenSourceRect = 100,
    kSetFullScreenSourceRect = 101,
    kGetFullScreenHeight = 102,
    kGetFullScreenWidth = 104,
    kGetCompositing = 106,
};

// The scale-mode names by stored mode.
constexpr const char* kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};
constexpr uint32_t kAlignMask = DisplayList::kAlignLeft | DisplayList::kAlignRight | DisplayList::kAlignTop |
                                DisplayList::kAlignBottom;
// The layout reason of a changed stage setting.
constexpr int kLayoutForSettings = 2;
// The letters of the alignment in the order they are read back.
constexpr struct {
    char letter;
    uint32_t bit;
} kAlignLetters[] = {{'L', DisplayList::kAlignLeft},
                     {'T', DisplayList::kAlignTop},
                     {'R', DisplayList::kAlignRight},
                     {'B', DisplayList::kAlignBottom}};

struct StageCall {
    NativeCallInfo* call;
    CorePlayer* player;
    DisplayList* list;

    std::string textArg() const
    {
        Krgc::SystemText text(player->atomToNewCString(call->argv[0]));
        return text.get() ? text.get() : "";
    }
};

// The view of the calling timeline, else the player's main view.
DisplayList* stageListOf(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (call->thread && call->thread->m_view)
        return DisplayList::fromView(call->thread->m_view);
    return player->mainDisplayList();
}

void setText(const StageCall& s, const char* text)
{
    s.call->result.setCString(s.player, text, s.player->currentVersion());
}

void setScaleMode(const StageCall& s)
{
    if (s.call->argc < 1)
        return;
    const std::string name = s.textArg();
    uint32_t mode = 0;
    for (uint32_t k = 1; k < std::size(kScaleModeNames); ++k) {
        if (strcasecmp(name.c_str(), kScaleModeNames[k]) == 0)
            mode = k;
    }
    if ((s.list->stageSettings & DisplayList::kScaleModeMask) == mode)
        return;
    s.list->stageSettings = (s.list->stageSettings & ~DisplayList::kScaleModeMask) | mode;
    s.player->layoutView(s.list, kLayoutForSettings);
}

void getAlign(const StageCall& s)
{
    std::string letters;
    for (const auto& a : kAlignLetters) {
        if (s.list->stageSettings & a.bit)
            letters += a.letter;
    }
    setText(s, letters.c_str());
}

void setAlign(const StageCall& s)
{
    if (s.call->argc < 1)
        return;
    uint32_t bits = 0;
    for (char c : s.textArg()) {
        auto code = static_cast<unsigned char>(c);
        if (code > 0x60)
            code = static_cast<unsigned char>(code - 0x20);
        for (const auto& a : kAlignLetters) {
            if (code == static_cast<unsigned char>(a.letter))
                bits |= a.bit;
        }
    }
    if ((s.list->stageSettings & kAlignMask) == bits)
        return;
    s.list->stageSettings = (s.list->stageSettings & ~kAlignMask) | bits;
    s.player->layoutView(s.list, kLayoutForSettings);
}

void setShowMenu(const StageCall& s)
{
    if (s.call->argc < 1)
        return;
    const bool show = s.player->atomToBoolean(s.call->argv[0]);
    if ((s.list->showDefaultContextMenu != 0) == show)
        return;
    s.list->showDefaultContextMenu = show ? 1 : 0;
    s.player->handleHostCommand("QXCommand:showmenu", show ? "true" : "false", true);
}

// Whether the platform holds the display in full screen or out of it; no
// platform this player runs on does.
bool isFullScreenLocked()
{
    return false;
}

void setDisplayState(const StageCall& s)
{
    if (s.call->argc < 1 || !s.player->getWindowLink())
        return;
    const std::string state = s.textArg();
    if (strcasecmp(state.c_str(), "fullScreen") == 0) {
        const CoreGlobals* globals = s.player->coreGlobals();
        if (s.player->m_fullScreenAllowed && !isFullScreenLocked() && globals &&
            !AdminSettings::isFullScreenDisabled(*globals, s.player->currentSecurityContext()))
            s.player->setFullScreen(s.list->asView(), true, false);
    } else if (strcasecmp(state.c_str(), "normal") == 0) {
        s.player->setFullScreen(s.list->asView(), false, false);
    }
}

void getFullScreenSourceRect(const StageCall& s)
{
    const SRECT& r = s.player->m_fullScreenSourceRect;
    if (r.xmin == kRectEmptyCoordinate) {
        s.call->result = ScriptAtom::null();
        return;
    }
    s.call->result.setNewObject(s.player);
    ScriptObject* object = s.call->result.isObject() ? s.call->result.objectValue() : nullptr;
    if (!object)
        return;
    setNumberProperty(s.player, object, "xMin", r.xmin);
    setNumberProperty(s.player, object, "xMax", r.xmax);
    setNumberProperty(s.player, object, "yMin", r.ymin);
    setNumberProperty(s.player, object, "yMax", r.ymax);
}

void setFullScreenSourceRect(const StageCall& s)
{
    if (s.call->argc < 1 || !s.player->getWindowLink() || s.player->isFullScreen(s.list->asView()))
        return;
    SRECT r{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // An object without all four members is refused whole; any other value
    // clears the rectangle.
    if (s.call->argv[0].isObject()) {
        SRECT read;
        if (!s.player->readRectObject(s.call->argv[0], &read))
            return;
        if (read.xmin <= read.xmax && read.ymin <= read.ymax)
            r = read;
    }
    s.player->setFullScreenSourceRect(r.xmin, r.xmax, r.ymin, r.ymax);
}

void fullScreenSize(const StageCall& s, bool height)
{
    ViewWindowLink* link = s.player->getWindowLink();
    coreplayer::StageViewClient* client = link ? link->viewClient() : nullptr;
    if (!client)
        return;
    int32_t w = 0;
    int32_t h = 0;
    client->screenPixelSize(&w, &h);
    int32_t value = 0;
    switch (client->orientationClass()) {
    case 0:
        value = height ? h : w;
        break;
    case 1:
        value = height ? std::max(w, h) : std::min(w, h);
        break;
    case 2:
        value = height ? std::min(w, h) : std::max(w, h);
        break;
    default:
        return;
    }
    s.player->storeNumberAtom(&s.call->result, value);
}

bool compositing(const StageCall& s)
{
    Canvas* target = s.list->mainSurface ? s.list->mainSurface->target : nullptr;
    return target && target->compositingInterface() != nullptr;
}

}  // namespace

void stageNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    DisplayList* list = stageListOf(call);
    if (!list)
        return;
    const StageCall s{call, player, list};
    switch (call->methodIndex) {
    case kGetScaleMode: {
        const uint32_t mode = list->stageSettings & DisplayList::kScaleModeMask;
        setText(s, mode < std::size(kScaleModeNames) ? kScaleModeNames[mode] : "");
        break;
    }
    case kSetScaleMode:
        setScaleMode(s);
        break;
    case kGetAlign:
        getAlign(s);
        break;
    case kSetAlign:
        setAlign(s);
        break;
    case kGetWidth:
        player->storeNumberAtom(&call->result, list->stageWidthPixels);
        break;
    case kGetHeight:
        player->storeNumberAtom(&call->result, list->stageHeightPixels);
        break;
    case kGetShowMenu:
        call->result = ScriptAtom::boolean(list->showDefaultContextMenu != 0);
        break;
    case kSetShowMenu:
        setShowMenu(s);
        break;
    case kGetDisplayState:
        if (player->getWindowLink())
            setText(s, player->isFullScreen(list->asView()) ? "fullScreen" : "normal");
        break;
    case kSetDisplayState:
        setDisplayState(s);
        break;
    case kGetFullScreenSourceRect:
        getFullScreenSourceRect(s);
        break;
    case kSetFullScreenSourceRect:
        setFullScreenSourceRect(s);
        break;
    case kGetFullScreenHeight:
    case kGetFullScreenWidth:
        fullScreenSize(s, call->methodIndex == kGetFullScreenHeight);
        break;
    case kGetCompositing:
        call->result = ScriptAtom::boolean(compositing(s));
        break;
    default:
        break;
    }
}
