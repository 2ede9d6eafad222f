#include "player/swf/ScriptThread.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ThreadScriptObject.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"

#include <vector>

namespace {

// Samples at a rate code, shifted left by this, count 44.1 kHz samples.
constexpr int kRateShift[4] = {3, 2, 1, 0};

// The highest codec a stream block can be decoded with.
constexpr int32_t kMaxStreamCodec = 6;

}  // namespace

PlatformCriticalSection& ScriptThreadHandle::lock() {
    static PlatformCriticalSection* section = new PlatformCriticalSection();
    return *section;
}

void ScriptThreadHandle::release(ScriptThreadHandle* handle) {
    if (handle && --handle->refCount < 1) {
        delete handle;
    }
}

ScriptThread::ScriptThread(SwfPlayer* player) {
    initReader(player);
}

void ScriptThread::initReader(SwfPlayer* player) {
    // Fields start cleared (the object is zero-filled and the members have
    // their initial values); what follows is the set-up order that binds.
    m_abcTagPos = -1;
    m_player = player;
    m_view = nullptr;
    m_flags = static_cast<uint16_t>((m_flags & ~(kFlagMp3SkipPending | kFlagUnloaded | kFlagOwnRootNode)) |
                                    kFlagStarted);
    resetTimeline();
    m_flags &= static_cast<uint16_t>(~kFlagNoLoadEvent);
    m_handle = nullptr;
    if (player) {
        player->registerTimeline(this);
    }
    bindScriptRecord();
}

void ScriptThread::bindScriptRecord() {
    SharedDataRef* record = script();
    if (record->owner) {
        return;
    }
    record->owner = Krgc::GC::GetGC(this);
    if (record->owned) {
        record->owner->signalExternalAlloc(static_cast<size_t>(record->externalBytes()));
    }
}

void ScriptThread::resetTimeline() {
    m_frameLabel = nullptr;
    m_scriptLength = 0;
    m_pos = 0;
    m_currentFrame = -1;
    m_flags &= static_cast<uint16_t>(~kResetClearedFlags);
    if (m_script) {
        // The last count frees an owned block and tells its collector.
        SharedDataRef::release(m_script);
        m_script = SharedDataRef::createEmpty();
    }
    if (m_soundStream) {
        stopStreamSound();
        m_soundStream->m_mode = kStreamModeIdle;
    }
    m_frameCount = 0;
    m_loadState = 0;
    m_flags |= kResetSetFlags;
}

ScriptThread::~ScriptThread() {
    m_scriptLength = 0;
    SwfPlayerServices* player = services();

    stopStreamSound();
    if (player && player->hasSoundMixer()) {
        ScriptPlayer* root = m_player->rootMovie();
        ScriptThread* heir = root == this ? nullptr : root;
        player->repointMixerChannels(this, heir);
    }
    delete m_soundStream;
    m_soundStream = nullptr;

    releaseAttachedObjects();
    // An audio thread that was reading this timeline's sound is done once
    // the mixer's lock has been held.
    if (player && player->hasSoundMixer()) {
        player->syncWithMixer();
    }

    detachMicrophonePlayback(nullptr);
    if (player) {
        player->purgeActionsFor(this);
    }

    if (ScriptThreadHandle* handle = m_handle) {
        m_handle = nullptr;
        {
            // A capture thread playing on this timeline finishes first; none
            // reaches it afterwards.
            PlatformCriticalSection& handles = ScriptThreadHandle::lock();
            handles.enter();
            handle->timeline = nullptr;
            handles.leave();
        }
        ScriptThreadHandle::release(handle);
    }
    if (m_liveSpeaker) {
        attachMicrophone(nullptr, nullptr, 0);
    }

    if (ActionList* lists = m_actionLists) {
        m_actionLists = nullptr;
        if (player && isUsableFromDestructor(lists)) {
            player->destroyActionLists(lists);
        }
    }

    // The object's destructor would clear this link too; it is cleared
    // first so that the count is not dropped on a dead object.
    if (ScriptObject* obj = m_scriptObject) {
        m_scriptObject = nullptr;
        if (isUsableFromDestructor(obj)) {
            delete obj;
        }
    }

    if (player) {
        player->removeExternalCallbacks(this);
        if (ExternalInterfaceGlobalData* registry = m_player->externalInterfaceData()) {
            registry->removeTimelineCallbacks(this);
        }
    }

    m_queuedProperties = nullptr;
    m_decodedAbcTags.clear();
    m_rootNode = nullptr;
    m_rootThread = nullptr;
    m_secondMovie = nullptr;
    m_movie = nullptr;
    if (m_player) {
        m_player->unregisterTimeline(this);
    }
    detach();
}

void ScriptThread::releaseAttachedObjects() {
    SwfPlayerServices* player = services();
    for (int i = kAttachedObjects - 1; i >= 0; --i) {
        if (void* object = m_attached[i]) {
            m_attached[i] = nullptr;
            if (player) {
                player->releaseAttachedObject(object, this);
            }
        }
    }
}

bool ScriptThread::isUsableFromDestructor(const void* object) {
    if (!object) {
        return false;
    }
    const Krgc::GC* gc = Krgc::GC::GetGC(object);
    return !gc->isFinishing() || Krgc::GC::isMarked(object);
}

SwfPlayerServices* ScriptThread::services() const {
    // A player torn down before its collector has forgotten its timelines.
    return m_player ? m_player->services() : nullptr;
}

ActionList* ScriptThread::getActionLists() {
    if (!m_actionLists) {
        if (SwfPlayerServices* player = services()) {
            m_actionLists = player->createActionLists();
        }
    }
    return m_actionLists;
}

ScriptThreadHandle* ScriptThread::getThreadHandle() {
    if (!m_handle) {
        m_handle = new ScriptThreadHandle{this, 1};
    }
    return m_handle;
}

ScriptObject* ScriptThread::ensureScriptObject() {
    if (m_scriptObject || !m_player) {
        return m_scriptObject;
    }
    auto* obj = new (m_player->gc()) ThreadScriptObject(this, m_player);
    ScriptPlayer* movie = m_movie;
    if (movie && movie != this && movie->m_scriptObject) {
        obj->setSecurityContext(movie->m_scriptObject->securityContext());
    }
    m_scriptObject = obj;
    return obj;
}

void ScriptThread::attachToPlayer(ScriptThread* timeline, SwfPlayer* player) {
    if (player && timeline->m_player != player) {
        if (timeline->m_player) {
            timeline->m_player->unregisterTimeline(timeline);
        }
        player->registerTimeline(timeline);
    }
    timeline->m_player = player;
    setRootThread(timeline, timeline, true);
}

void ScriptThread::setRootThread(ScriptThread* timeline, ScriptThread* root, bool create) {
    timeline->m_rootThread = root;
    if (!timeline->m_scriptObject && create) {
        timeline->ensureScriptObject();
    }
}

void ScriptThread::setDisplayList(ScriptThread* timeline, coreplayer::View* view, bool create) {
    if (timeline->m_view == view) {
        return;
    }
    timeline->m_view = view;
    if (!view || timeline->m_scriptObject || !create) {
        return;
    }
    timeline->ensureScriptObject();
}

BehaviorListScriptThread::BehaviorListScriptThread(SwfPlayer* player) : ScriptThread(player) {
    m_behaviors[kBehaviorOwnerWord] = reinterpret_cast<uintptr_t>(static_cast<ScriptThread*>(this));
}

SoundStreamState* ScriptThread::getSoundStreamState() {
    if (!m_soundStream) {
        m_soundStream = new SoundStreamState();
    }
    return m_soundStream;
}

void ScriptThread::startStreamSound() {
    SoundStreamState* state = getSoundStreamState();
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* player = services();
    if (!(m_flags & kFlagPlaying) || (movie && movie->m_beingDestroyed) || !player || !player->soundEnabled() ||
        state->codec() > kMaxStreamCodec) {
        return;
    }
    // The owner of the channel: the security context of the movie's script
    // object, or for a load as streaming sound the one handed over with it.
    SecurityContext* owner = nullptr;
    if (movie) {
        if (movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound) {
            owner = movie->m_soundContext;
        } else if (movie->m_scriptObject) {
            owner = movie->m_scriptObject->securityContext();
        }
    }
    // The state keeps the reference the channel is made with; the mixer
    // takes its own. stopStreamSound drops both (a second reference taken
    // here would never be dropped).
    CSoundChannel* channel = player->createSoundChannel(owner);
    if (!channel) {
        return;
    }
    state->m_channel = channel;
    player->addStreamingSound(this);
    state->m_securityContext =
        movie && movie->m_scriptObject ? movie->m_scriptObject->securityContext() : nullptr;
    player->setChannelFormat(channel, &state->m_format);
    // The stream's position starts at the timeline's current frame (the
    // frame it is at, not the number of frames it has; 0 for the first
    // frame and before), and its own frame counter with it.
    const int64_t samples =
        m_currentFrame < 1
            ? 0
            : (int64_t{m_currentFrame} * state->m_samplesPerBlock) << kRateShift[state->rateCode()];
    player->setChannelSampleCount(channel, static_cast<int32_t>(samples));
    player->setChannelStream(channel, this);
    state->m_ended = 0;
    state->m_frameCount = m_currentFrame;
    // The real start of the SoundStreamBlock tag, whatever its header form
    // (m_pos - 6 would land inside the previous tag after a short header).
    state->m_nextPos = m_tagPos;
    const int32_t result = player->addChannelToMixer(channel, movie ? movie->getVersion() : 0);
    if (result != 0) {
        // Not registered: the next SoundStreamBlock the timeline meets tries
        // again (a released channel left in the state would be read later).
        player->releaseSoundChannel(channel);
        state->m_channel = nullptr;
        state->m_mixerResult = result;
        player->removeStreamingSound(this);
    }
}

bool ScriptThread::stopStreamSound() {
    SwfPlayerServices* player = services();
    SoundStreamState* state = m_soundStream;
    if (!state) {
        return false;
    }
    if (state->m_channel) {
        if (player) {
            player->removeChannelFromMixer(state->m_channel);
            player->releaseSoundChannel(state->m_channel);
        }
        state->m_channel = nullptr;
        if (player) {
            player->removeQueuedActions(this);
        }
    }
    state->m_stalled = m_movie == this ? 1 : 0;
    return state->m_stalled != 0;
}

void* ScriptThread::attachMicrophonePlayback(void* soundObject, MicrophoneInstance* microphone) {
    SwfPlayerServices* player = services();
    if (!player) {
        return nullptr;
    }
    if (!m_micConsumer || m_micConsumerSource != microphone) {
        detachMicrophonePlayback(soundObject);
        m_micConsumer = player->createMicrophonePlayback(microphone);
        if (!m_micConsumer) {
            return nullptr;
        }
        m_micConsumerSource = microphone;
    }
    void* source = microphone ? player->microphoneCaptureSource(microphone) : nullptr;
    return player->startMicrophonePlayback(m_micConsumer, soundObject, this, source);
}

void ScriptThread::detachMicrophonePlayback(void* soundObject) {
    MicrophonePlayback* playback = m_micConsumer;
    if (!playback) {
        return;
    }
    m_micConsumer = nullptr;
    MicrophoneInstance* microphone = m_micConsumerSource;
    m_micConsumerSource = nullptr;
    SwfPlayerServices* player = services();
    if (player) {
        if (microphone) {
            player->removeMicrophoneConsumer(microphone, playback, soundObject);
        }
        player->destroyMicrophonePlayback(playback);
    }
}

int32_t ScriptThread::attachMicrophone(WKMessage* message, const void* source, int) {
    PlatformCriticalSection& handles = ScriptThreadHandle::lock();
    handles.enter();
    SwfPlayerServices* player = services();
    int32_t result = 0;
    if (player) {
        result = player->playTimelineAudio(this, &m_liveSpeaker, message, source);
    } else {
        deleteMessage(message);
    }
    handles.leave();
    return result;
}

int32_t ScriptThread::currentFrameOffset() const {
    if (!m_frameOffsets || m_currentFrame < 0) {
        return -1;
    }
    const int64_t width = (m_flags & kFlagNoLoadEvent) ? 4 : 2;
    const int64_t at = int64_t{m_currentFrame} * width;
    if (at + width > m_frameOffsetsLength) {
        return -1;
    }
    const uint8_t* p = m_frameOffsets + at;
    if (width == 2) {
        return static_cast<int32_t>(p[0] | (p[1] << 8));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void ScriptThread::markSubtreeForUpdate(SwfPlayerServices* player, SObject* node) {
    if (!player || !node) {
        return;
    }
    // An explicit stack: a clip may hold very many children, very deep.
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* current = pending.back();
        pending.pop_back();
        if (ScriptThread* timeline = player->nodeTimeline(current)) {
            timeline->m_flags |= kFlagSkipAdvance;
        }
        for (SObject* child = player->nodeFirstChild(current); child; child = player->nodeNextSibling(child)) {
            pending.push_back(child);
        }
    }
}

SCharacter* ScriptThread::findExportedCharacter(const char* name) const {
    SCharacter* found = m_movie ? m_movie->findExportedCharacter(name) : nullptr;
    if (!found && m_secondMovie) {
        found = m_secondMovie->findExportedCharacter(name);
    }
    return found;
}
