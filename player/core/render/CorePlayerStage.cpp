// The stage of a display list: its size in pixels and the mapping of the
// movie's frame onto the view, recomputed when the view, the scale settings,
// the quality or the full-screen source rectangle change; the stage resize
// notifications; the quality by name; activation of the application and of
// a window; and the hand-over of URL stream data and completion.
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"

#include "player/core/input/DisplayListFocus.h"
#include "player/core/globals/SettingsManager.h"
#include "player/core/render/StageViewClient.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"

#include <algorithm>
#include <cstdint>

namespace {

struct QualityName {
    const char* name;
    int32_t level;
    bool automatic;
    bool best;
};

constexpr QualityName kQualityNames[] = {
    {"LOW", 0, false, false},       {"MEDIUM", 1, false, false},   {"HIGH", 2, false, false},
    {"AUTOLOW", 0, true, false},    {"AUTOMEDIUM", 1, true, false}, {"AUTOHIGH", 2, true, false},
    {"BEST", 2, false, true},
};

bool sameNameIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
        if (!*a)
            return true;
    }
}

constexpr int64_t kSourceRectLimit = 2880;

int32_t saturateToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The far edge of a source rectangle side: at most limit past the near edge,
// computed in 64 bits and kept within 32 bits.
int32_t clampFarEdge(int64_t nearEdge, int64_t farEdge)
{
    if (farEdge - nearEdge >= kSourceRectLimit)
        farEdge = nearEdge + kSourceRectLimit;
    return saturateToInt32(farEdge);
}

}  // namespace

ScriptPlayer* CoreRenderPart::stageMovieOf(DisplayList* list)
{
    ScriptPlayer* movie = list ? list->rootMovie.value() : nullptr;
    return movie ? movie : rootMovie();
}

// The root timeline of a view: the player's root movie for the main list,
// else the movie the list was made for.
ScriptThread* CoreSwfAnswers::viewRootTimeline(coreplayer::View* view)
{
    DisplayList* list = view ? DisplayList::fromView(view) : nullptr;
    if (!list)
        return nullptr;
    if (list == mainDisplayList())
        return rootMovie();
    return list->rootMovie.value();
}

// A script object of a child of the stage asks to be told when the stage's
// layout is recomputed through its layout flag.
bool CoreDisplayAnswers::wantsLayout(tolvane::ScriptObject* object)
{
    return (displayObjectFlags(object) & tolvane::EventDispatcherObject::kDisplayStageLayout) != 0;
}

void CoreDisplayAnswers::notifyLayout(tolvane::ScriptObject* object)
{
    if (auto* dispatcher = dynamic_cast<tolvane::EventDispatcherObject*>(object))
        dispatcher->stageLayoutChanged();
}

// The main display list is the view the stage shows on.
bool CoreRenderPart::viewIsFullScreen()
{
    DisplayList* list = mainDisplayList();
    return m_stageViewClient && self().isFullScreen(list ? list->asView() : nullptr);
}

void CoreRenderPart::viewContentSize(int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (!m_stageViewClient)
        return;
    DisplayList* list = mainDisplayList();
    SRECT content{0, 0, 0, 0};
    self().getContentSize(list ? list->asView() : nullptr, &content);
    *width = content.xmax - content.xmin;
    *height = content.ymax - content.ymin;
}

void CoreSwfAnswers::contentSizeChanged(int32_t width, int32_t height)
{
    // The root movie's frame size in pixels, told once its header is read.
    // The rectangle comes from the movie's bytes: an inverted one gives no
    // negative size to the view.
    if (m_stageViewClient)
        m_stageViewClient->setContentSize(std::max(width, 0), std::max(height, 0));
}

void CoreRenderPart::raiseStageResize(DisplayList* list)
{
    dispatchStageResize(stageOf(list));
    callGlobalFunctionByPath("Stage", "onResize", nullptr, 0, nullptr);
}

void CoreRenderPart::notifyStageResize(DisplayList* list)
{
    if (!list)
        return;
    ScriptPlayer* movie = stageMovieOf(list);
    const SRECT frame = movie ? movie->m_frameRect : SRECT{0, 0, 0, 0};
    if (m_versionWord > kLayoutApiKind && static_cast<int32_t>(list->stageSettings & DisplayList::kScaleModeMask) !=
                                              kScaleModeNoScale) {
        // The stage is the movie's frame and never follows the view.
        list->stageWidthPixels = static_cast<int32_t>((int64_t{frame.xmax} - frame.xmin) / 20);
        list->stageHeightPixels = static_cast<int32_t>((int64_t{frame.ymax} - frame.ymin) / 20);
        refreshFocusRect(list);
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    viewContentSize(&width, &height);
    const bool same = list->stageWidthPixels != 0 && list->stageHeightPixels != 0 &&
                      list->stageWidthPixels == width && list->stageHeightPixels == height;
    list->stageWidthPixels = width;
    list->stageHeightPixels = height;
    refreshFocusRect(list);
    if (same || m_suppressResize)
        return;
    raiseStageResize(list);
}

void CoreRenderPart::layoutView(DisplayList* list, int reason)
{
    if (!list)
        return;
    notifyStageResize(list);
    int32_t width = 0;
    int32_t height = 0;
    viewContentSize(&width, &height);
    ScriptPlayer* movie = stageMovieOf(list);
    // The quality bytes drawing reads.
    if (currentVersion() > 7) {
        list->antiAliasSetting = m_quality == kQualityLow ? 1 : 0;
        list->antiAliasExtra = m_bestQuality ? 1 : 0;
    } else {
        list->antiAliasSetting = movie && movie->m_frameCount > 1 ? !m_bestQuality : 0;
        list->antiAliasExtra = 0;
    }
    SRECT source = movie ? movie->m_frameRect : SRECT{0, 0, 0, 0};
    if (list->ownStageRect.xmin != kRectEmptyCoordinate &&
        static_cast<int32_t>(list->stageSettings & DisplayList::kScaleModeMask) != kScaleModeNoScale)
        source = list->ownStageRect;
    SRECT destination{0, width, 0, height};
    uint32_t settings = list->stageSettings;
    if (viewIsFullScreen() && m_fullScreenSourceRect.xmin != kRectEmptyCoordinate) {
        clampFullScreenSourceRect();
        destination = m_fullScreenSourceRect;
        settings = 0x103;
    }
    if (list->mainSurface) {
        list->setStageLayout(source, destination, m_quality, settings);
        if (reason == 1)
            self().updateViewScreen(list);
        else if (reason == 2)
            list->invalidateAll();
    }
    // The settings manager follows the layout (its dialog keeps to the
    // stage).
    if (SettingsManager* settings = settingsManager())
        settings->onLayout();
}

void CoreRenderPart::relayoutViews(int reason)
{
    for (DisplayList* list : frameDisplayLists())
        layoutView(list, reason);
}

void CoreSwfAnswers::updateLayout(coreplayer::View* view)
{
    layoutView(reinterpret_cast<DisplayList*>(view), 0);
}

bool CoreRenderPart::setQualityByName(const char* name)
{
    if (!name)
        return false;
    for (const QualityName& q : kQualityNames) {
        if (!sameNameIgnoringAsciiCase(name, q.name))
            continue;
        m_quality = q.level;
        m_bestQuality = q.best;
        m_autoQuality = q.automatic;
        relayoutViews(2);
        return true;
    }
    return false;
}

void CoreClassicAnswers::setQualityProperty(const char* text)
{
    setQualityByName(text);
}

void CoreRenderPart::setFullScreenSourceRect(int64_t xmin, int64_t xmax, int64_t ymin, int64_t ymax)
{
    const SRECT old = m_fullScreenSourceRect;
    SRECT& r = m_fullScreenSourceRect;
    r.xmin = saturateToInt32(xmin);
    r.ymin = saturateToInt32(ymin);
    r.xmax = clampFarEdge(r.xmin, xmax);
    r.ymax = clampFarEdge(r.ymin, ymax);
    const bool changed = old.xmin != r.xmin || old.xmax != r.xmax || old.ymin != r.ymin || old.ymax != r.ymax;
    if (changed && viewIsFullScreen())
        relayoutViews(2);
}

void CoreRenderPart::setApplicationActive(uint8_t active)
{
    if (hasVmCore())
        raiseActivation(active != 0);
    m_active = active != 0;
    if (!active)
        saveFocusOnDeactivation(true);
}

void CoreRenderPart::saveFocusOnDeactivation(bool clear)
{
    DisplayList* list = mainDisplayList();
    if (!list)
        return;
    DisplayListFocus focus(&self(), list);
    focus.saveFocus();
    if (clear)
        focus.setFocus(nullptr, DisplayListFocus::kReasonDeactivate, true, 0);
}

void CoreRenderPart::activateWindow(coreplayer::Window* window, tolvane::ScriptObject* nativeWindow, bool active)
{
    setWindow(window);
    if (hasVmCore() && nativeWindow)
        dispatchWindowActivate(nativeWindow, active);
    windowActivationChanged(window, active);
    if (!active)
        saveFocusOnDeactivation(rootMovieVersion() >= 11);
}

void CoreRenderPart::deliverStreamData(StreamHandOver* stream, const uint8_t* data, int32_t length)
{
    if (!stream || isQuitting())
        return;
    ++stream->dataEvents;
    if (stream->flags & kStreamNetConnection)
        netConnectionData(stream, data, length);
    else
        forwardStreamEvent(stream, 0, length);
}

bool CoreRenderPart::onStreamFinished(StreamHandOver* stream)
{
    if (!stream || isQuitting())
        return false;
    if (stream->loadsMovie && stream->movie) {
        stream->done = true;
        // The movie takes the request's URL when it has none, then completes
        // its load.
        ScriptPlayer* movie = stream->movie;
        if (stream->url && !*movie->m_url.url())
            movie->m_url.set(stream->url, nullptr, false);
        movie->onLoadComplete(stream->succeeded, currentVersion());
        return true;
    }
    if (stream->flags & kStreamClassicTarget)
        classicStreamComplete(stream, currentVersion());
    stream->done = true;
    return false;
}
