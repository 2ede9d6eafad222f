// The player's side of video nodes: the node's own bitmap (empty until a
// frame source fills it; destroyBitmap gives it back), the counts a node
// holds on the frame source it shows, the frame source an embedded video
// node gets when it is placed, and the services every frame source asks of
// its player (the count of playing videos with the frame-rate limit they
// bring, the key-frame-resume setting, the stage's size), and the play state
// a timeline gives the embedded videos it shows. A source lives
// while any holder counts it; the holder that drops the last count deletes
// it.
#include "media/streams/video/VideoDecompressorFactory.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"

namespace {

// While a video plays, a movie of this frame rate or more plays at the
// limit instead.
constexpr double kLimitedFrameRate = 21;
constexpr int32_t kVideoFrameRateLimit = 20;
// The play states a timeline gives its embedded videos.
constexpr int kVideoPlayState = 1;
constexpr int kVideoPauseState = 2;

}  // namespace

SBitmapCore* CoreDisplayAnswers::newVideoBitmap(SObject*)
{
    return new SBitmapCore();
}

void CoreDisplayAnswers::retainVideoDecompressor(VideoDecompressor* decompressor)
{
    if (decompressor)
        decompressor->retain();
}

void CoreDisplayAnswers::releaseVideoDecompressor(VideoDecompressor* decompressor)
{
    if (decompressor)
        decompressor->release();
}

// A placed embedded video gets the decoder of its character's codec (none
// for a codec this player has no decoder for).
void CoreDisplayAnswers::attachVideoStream(SObject* node)
{
    createEmbeddedVideoDecompressor(node, &self());
}

// A timeline that plays or stops takes its embedded videos with it: 1
// lets the node's decoder run (the video counts as playing again), 2 holds
// it at its playback gate. A node without a decoder (a codec this player
// cannot decode) has nothing to hold; any other state changes nothing.
void CoreSwfAnswers::setVideoPlayState(SObject* node, int state)
{
    VideoDecompressor* decompressor = node ? node->ext().videoDecompressor : nullptr;
    if (!decompressor || (state != kVideoPlayState && state != kVideoPauseState))
        return;
    decompressor->gate.setActive(state == kVideoPlayState);
}

void CorePlayer::setVideoActive(bool active)
{
    // The gates report in pairs; a count that would fall below 0 stays at 0.
    m_activeVideos = active ? m_activeVideos + 1 : std::max(0, m_activeVideos - 1);
    ScriptPlayer* root = rootMovie();
    if (m_activeVideos == 0)
        m_videoFrameRateLimit = 0;
    else if (root && root->m_frameRate >= kLimitedFrameRate)
        m_videoFrameRateLimit = kVideoFrameRateLimit;
    // A running frame clock takes the new period at once.
    if (m_frameTimerCount > 0 || m_timingThreadActive) {
        stopFrameTiming();
        startFrameTiming();
    }
}

int32_t CorePlayer::stageWidth()
{
    DisplayList* list = mainDisplayList();
    return list ? list->stageWidthPixels : 0;
}

int32_t CorePlayer::stageHeight()
{
    DisplayList* list = mainDisplayList();
    return list ? list->stageHeightPixels : 0;
}
