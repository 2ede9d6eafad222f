// The tag dispatch and the frame loop: every timeline reads its tags one at
// a time, definition tags fill its movie's dictionary, control tags act on
// the display list and the player, and a frame ends at its ShowFrame.
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"

namespace {

// Whether the timeline's streaming sound has a channel (which then reads the
// sound tags itself).
bool streamHasChannel(const ScriptThread* timeline)
{
    return timeline->m_soundStream && timeline->m_soundStream->m_channel;
}

} // namespace

// Follows the movie to its script object and on to the security context. Any missing link answers
// false, so DoAction and DoInitAction are then handled as for a movie without ActionScript 3.
bool ScriptThread::runsAS3() const
{
    ScriptPlayer* movie = m_movie;
    ScriptObject* object = movie ? static_cast<ScriptObject*>(movie->m_scriptObject) : nullptr;
    SecurityContext* context = object ? object->securityContext() : nullptr;
    return context && context->isAS3();
}

// Runs one tag in two halves, with the first frames of newly placed sprites in between. When
// beginTag fails, its result goes straight to the caller and finishTag does not run, so the load
// state is left alone.
int32_t ScriptThread::doTag()
{
    FirstFrameStack* frames = m_player ? &m_player->firstFrames() : nullptr;
    // The stack may already hold entries of an outer doTag. Its size on entry marks where this
    // tag's entries begin: with 3 waiting and 2 added by the tag, the mark is 3.
    const size_t base = frames ? frames->size() : 0;
    int32_t result = kTagDispatched;
    if (!beginTag(&result))
        return result;
    // The first frames of the sprites the tag placed, before the tag ends.
    if (frames)
        frames->drain(base);
    return finishTag();
}

// Reads the next tag header and dispatches the tag. False means that no tag was run, and the
// result then tells why: ended, waiting or a bad header.
bool ScriptThread::beginTag(int32_t* result)
{
    *result = kTagEnded;
    // The End tag sets this flag, so a timeline stays ended on every later call until the flag is
    // cleared.
    if (m_flags & kFlagEnded)
        return false;
    ScriptPlayer* movie = m_movie;
    *result = kTagWait;
    if (!movie)
        return false;
    // Tested before getTag, so no header is consumed while imports are outstanding. A movie loaded
    // as streaming sound goes on without waiting.
    if (!movie->checkImportsReady() && !(movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound))
        return false;
    SwfPlayerServices* svc = services();
    const int32_t code = getTag(m_scriptLength);
    if (code == kTagInvalid) {
        if (svc)
            svc->requestQuit();
        *result = kTagBadHeader;
        return false;
    }
    // The tag has not fully arrived. The result is still kTagWait from above, so the caller can
    // try again later.
    if (code == kTagIncomplete)
        return false;

    // Definitions get the first look at the code, and a tag they take does not reach the control
    // switch.
    if (!dispatchDefinition(code)) {
        const bool levelMovie = movie->m_isLevelMovie != 0;
        const bool abcCode = code == swftag::kDoAbcOld || code == swftag::kSymbolClass || code == swftag::kDoAbc;
        if (levelMovie && abcCode) {
            // Control tags may be withheld from this timeline below, so the position is kept here
            // as well. Only a negative value is replaced, which preserves the first of several
            // blocks.
            if (m_abcTagPos < 0)
                m_abcTagPos = m_tagPos;
            if (code == swftag::kSymbolClass)
                movie->decodeFrameAbc(this);
        }
        // The main timeline of a level movie fills the dictionary but does not act on control
        // tags, unless it was loaded as streaming sound. Sprite timelines of the same movie are
        // not withheld, because for them this differs from movie.
        const bool withheld = this == movie && levelMovie && !(movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound);
        if (!withheld)
            dispatchControl(code);
    }
    *result = kTagDispatched;
    return true;
}

int32_t ScriptThread::finishTag()
{
    // The cursor goes to the tag end however much the handler read. This is what lets handlers
    // return early or leave a body unread.
    m_pos = m_tagEnd;
    if (m_outOfRange && m_player)
        m_player->setQuitRequested(true);
    // Catches a quit asked for by a handler as well as the one just set for an overrun. The
    // refused state then goes back to the caller in place of the normal result.
    if (m_player && m_player->quitRequested())
        m_loadState = kLoadRefused;
    return m_loadState;
}

// True means that the tag is dealt with, even if its handler chose to do nothing; false passes it
// on to dispatchControl. The movie is used unchecked because beginTag has already turned away a
// timeline without one.
bool ScriptThread::dispatchDefinition(int32_t code)
{
    ScriptPlayer* movie = m_movie;
    switch (code) {
    case swftag::kEnd:
        // The End tag itself still completes normally. The flag takes effect at the next beginTag,
        // which answers kTagEnded.
        m_flags |= kFlagEnded;
        setVideoNodesPlaying(false);
        return true;
    case swftag::kFreeCharacter:
        movie->freeCharacter(getWord(), false);
        return true;
    case swftag::kDefineFont:
        defineFont();
        return true;
    case swftag::kDefineText:
    case swftag::kDefineText2:
        defineText();
        return true;
    case swftag::kDefineFontInfo:
    case swftag::kDefineFontInfo2:
        defineFontInfo();
        return true;
    case swftag::kDefineSound:
        defineSound(*this, false);
        return true;
    case swftag::kDefineSoundInternal:
        defineSound(*this, true);
        return true;
    case swftag::kDefineEditText:
        defineEditText();
        return true;
    case swftag::kDefineFont2:
    case swftag::kDefineFont3:
        defineFont2();
        return true;
    case swftag::kDefineFontAlignZones:
        defineFontAlignZones();
        return true;
    case swftag::kCsmTextSettings:
        defineCSMTextSettings();
        return true;
    case swftag::kDefineFont4:
        defineFont4();
        return true;
    case swftag::kEnableDebugger2:
        // The gate decides the player's debugger state first.
        if (debuggerAgrees())
            enableDebugger2();
        return true;
    case swftag::kExportAssets:
        // An ActionScript 3 movie ignores the tag, yet true is returned so that it is not offered
        // as a control tag.
        if (!movie->m_isAS3)
            exportAssets();
        return true;
    case swftag::kImportAssets:
        // Movies above version 7 must use ImportAssets2: a version 8 movie passes over this tag,
        // and its imports are not started.
        if (movie->m_version <= 7)
            importAssets();
        return true;
    case swftag::kImportAssets2:
        importAssets2();
        return true;
    case swftag::kDebugId:
        debugId();
        return true;
    case swftag::kScriptLimits:
        scriptLimits();
        return true;
    case swftag::kDefineShape:
    case swftag::kDefineShape2:
    case swftag::kDefineShape3:
    case swftag::kDefineShape4:
        defineShape(code);
        return true;
    case swftag::kDefineMorphShape:
    case swftag::kDefineMorphShape2:
        defineMorphShape(code);
        return true;
    case swftag::kDefineBits:
    case swftag::kDefineBitsLossless:
    case swftag::kDefineBitsJpeg2:
    case swftag::kDefineBitsJpeg3:
    case swftag::kDefineBitsLossless2:
    case swftag::kDefineBitsJpeg4:
        defineBits();
        return true;
    case swftag::kJpegTables:
        defineJPEGTables();
        return true;
    case swftag::kDefineButton:
    case swftag::kDefineButton2:
        defineButton();
        return true;
    case swftag::kDefineButtonSound:
        defineButtonExtra(false);
        return true;
    case swftag::kDefineButtonCxform:
        defineButtonExtra(true);
        return true;
    case swftag::kDefineSprite:
        defineSprite();
        return true;
    case swftag::kDefineVideoStream:
        defineVideoStream();
        return true;
    case swftag::kDefineBinaryData:
        defineBinaryData();
        return true;
    case swftag::kDefineScalingGrid:
        defineScalingGrid();
        return true;
    case swftag::kPlaceBitmap:
        placeBitmap();
        return true;
    // Definitions that do nothing here (FileAttributes is read with the
    // header); they go to the tag end.
    case 67:
    case 68:
    case swftag::kFileAttributes:
    case 80:
    case 81:
        return true;
    case swftag::kDefineSceneAndFrameLabelData:
        defineSceneAndFrameLabelData();
        return true;
    default:
        return false;
    }
}

// Acts on the tags that play a frame. While frames are being skipped, sounds and DoAction are
// dropped, but placements and removals still run, so the display list is right when the target
// frame is reached.
void ScriptThread::dispatchControl(int32_t code)
{
    const bool skipping = (m_flags & kFlagSkipping) != 0;
    switch (code) {
    case swftag::kShowFrame:
        showFrame();
        break;
    case swftag::kDoAction:
        if (!skipping && !runsAS3())
            queueDoAction();
        break;
    case swftag::kStartSound:
        if (!streamHasChannel(this) && !skipping)
            startSound(*this, nullptr, -1, 0.0, 0);
        break;
    case swftag::kStartSound2:
        if (!streamHasChannel(this) && !skipping)
            startSound2(*this);
        break;
    case swftag::kSoundStreamHead:
    case swftag::kSoundStreamHead2:
        soundStreamHead();
        break;
    case swftag::kSoundStreamBlock:
        if (!streamHasChannel(this) && !skipping)
            startStream();
        break;
    case swftag::kPlaceObject:
        placeObject();
        break;
    case swftag::kPlaceObject2:
        placeObject2(true);
        break;
    case swftag::kPlaceObject3:
        placeObject2(false);
        break;
    case swftag::kRemoveObject:
    case swftag::kRemoveObject2:
        removeObject();
        break;
    case swftag::kSetTabIndex:
        setTabIndex();
        break;
    case swftag::kSetBackgroundColor:
        setBackgroundColor();
        break;
    case swftag::kFrameLabel:
        // Points at the label inside the tag's data; no copy is made here.
        m_frameLabel = cursor();
        break;
    case swftag::kDoAbcOld:
    case swftag::kSymbolClass:
    case swftag::kDoAbc:
        // Keeps the position of the first block, as a later one finds the value no longer
        // negative.
        if (m_abcTagPos < 0 && !ScriptPlayer::needsSeparateContext(this))
            m_abcTagPos = m_tagPos;
        // The frame's blocks are decoded at its SymbolClass or ShowFrame.
        if (code == swftag::kSymbolClass && m_abcTagPos >= 0 && m_movie)
            m_movie->decodeFrameAbc(this);
        break;
    case swftag::kDoInitAction:
        // Unlike DoAction, this is not dropped while skipping, so initialisation code in skipped
        // frames still runs.
        if (!runsAS3())
            doInitAction();
        break;
    case swftag::kVideoFrame:
        videoFrame();
        break;
    default:
        break;
    }
}

void ScriptThread::queueDoAction()
{
    SwfPlayerServices* svc = services();
    if (!svc)
        return;
    svc->runActionHook(this);
    // The actions are queued, not run. They are described by address, stream offset and length:
    // with m_pos 40, a base offset of 1000 and a tag end of 65, the offset is 1040 and the length
    // 25.
    svc->queueDoAction(cursor(), m_pos + m_baseOffset, this, m_tagEnd - m_pos);
}

bool ScriptThread::debuggerAgrees()
{
    SwfPlayerServices* svc = services();
    ScriptPlayer* movie = m_movie;
    if (!svc || !movie)
        return false;
    const bool as3 = movie->m_isAS3 != 0;
    // State 2 means that no choice has been made yet, and the first movie to ask settles it: 1 for
    // ActionScript 3, 0 otherwise. If such a movie sets 1, a later movie without ActionScript 3
    // finds 1 and is turned down.
    if (svc->debuggerState() == 2)
        svc->setDebuggerState(as3 ? 1 : 0);
    // Read again, since the step above may just have changed it.
    const int state = svc->debuggerState();
    return (state == 1 && as3) || (state == 0 && !as3);
}

void ScriptThread::showFrame()
{
    // The frame's ActionScript 3 blocks are decoded first (the kept
    // position marks the first of them).
    ScriptPlayer* movie = m_movie;
    if (movie)
        movie->decodeFrameAbc(this);
    // Counted even when services or movie are missing, because doFrameTags relies on this number
    // to stop.
    ++m_currentFrame;
    SwfPlayerServices* svc = services();
    if (!svc || !movie)
        return;
    const bool mainTimeline = this == movie;
    // Frame scripts are queued only for ActionScript 3, with a VM core present and no skipping. A
    // sprite whose object does not exist yet queues nothing here.
    if (!(m_flags & kFlagSkipping) && m_rootNode && movie->m_isAS3 && svc->hasVmCore()) {
        tolvane::ScriptObject* object = svc->getScriptObject(m_rootNode);
        if (!object) {
            // The main timeline's display object is still to be made: it
            // is constructed, then runs its frame script.
            if (mainTimeline) {
                svc->addNodeAwaitingConstruction(m_rootNode);
                svc->addPendingFrameScript(m_rootNode);
            }
        } else if (svc->hasCurrentFrameScript(object)) {
            svc->addPendingFrameScript(m_rootNode);
        }
    }
    if (mainTimeline && !movie->m_isAS3 && movie->m_loader && !movie->m_contentAnnounced) {
        // Set before the call, so the loader hears of its content once, at the first ShowFrame
        // that gets this far, even if the announcement leads back here.
        movie->m_contentAnnounced = 1;
        svc->announceLoaderContent(movie->m_loader, m_rootNode);
    }
}

// Runs tags until the frame count reaches the target or a tag gives another result. From frame 2
// with a target of 5, it passes three ShowFrame tags; at or beyond the target it runs nothing.
int32_t ScriptThread::doFrameTags(int32_t target)
{
    int32_t result = kTagDispatched;
    while (m_currentFrame < target && result == kTagDispatched)
        result = doTag();
    return result;
}

// Answers whether the movie may run tags, and tries to finish an outstanding import on the way. A
// wait of -1 means that nothing is outstanding; any other value is the level of the source movie.
bool ScriptPlayer::checkImportsReady()
{
    if (m_importWait == -1)
        return true;
    // A nested call for the same movie (its own dispatch, or a source that
    // imports back from it) answers "not ready": the wait stays as it is.
    if (m_importPending || m_checkingImports)
        return false;
    SwfPlayerServices* svc = services();
    ScriptPlayer* source = svc ? svc->findMovieByLevel(m_importWait) : nullptr;
    if (!source)
        return false;
    m_checkingImports = 1;
    // A movie that imports from itself needs only to be loaded. Asking isImportSourceReady would
    // come back to this method, meet the guard and answer false each time.
    const bool ready = source == this ? m_loadComplete != 0 : source->isImportSourceReady();
    if (ready) {
        resolveImports(source);
        // Tags run only once the wait is over.
        if (m_importWait == -1 && m_isLevelMovie)
            doFrameTags(m_framesLoaded - 1);
    }
    m_checkingImports = 0;
    // The wait is read afresh, because resolving may leave it in place and the tags just run may
    // have started another import.
    return m_importWait == -1;
}

// The source must be loaded and have no pending import before its own wait is examined. That last
// step can resolve the source's imports in turn, so a chain of movies is settled from its far end.
bool ScriptPlayer::isImportSourceReady()
{
    return m_loadComplete != 0 && !m_importPending && checkImportsReady();
}
