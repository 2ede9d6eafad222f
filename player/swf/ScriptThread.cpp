#include "player/swf/ScriptThread.h"

#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayerServices.h"

#include <vector>

namespace {

// Samples at a rate code, shifted left by this, count 44.1 kHz samples.
constexpr int kRateShift[4] = {3, 2, 1, 0};

// The highest codec a stream block can be decoded with.
constexpr int32_t kMaxStreamCodec = 6;

}  // namespace

ScriptThread::ScriptThread(SwfPlayerServices* player) : m_player(player) {}

ScriptThread::~ScriptThread() {
    stopStreamSound();
    delete m_soundStream;
    m_soundStream = nullptr;
    detachMicrophone(nullptr);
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
    if (!(m_flags & kFlagPlaying) || (movie && movie->m_beingDestroyed) ||
        (m_player && !m_player->soundEnabled()) || state->codec() > kMaxStreamCodec || !m_player) {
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
    CSoundChannel* channel = m_player->createSoundChannel(owner);
    state->m_channel = channel;
    m_player->addStreamingSound(this);
    if (!channel) {
        return;
    }
    m_player->retainSoundChannel(channel);
    state->m_securityContext =
        movie && movie->m_scriptObject ? movie->m_scriptObject->securityContext() : nullptr;
    m_player->setChannelFormat(channel, &state->m_format);
    const int64_t samples =
        m_frameCount < 1
            ? 0
            : (int64_t{m_frameCount} * state->m_samplesPerBlock) << kRateShift[state->rateCode()];
    m_player->setChannelSampleCount(channel, static_cast<int32_t>(samples));
    m_player->setChannelStream(channel, this);
    state->m_blockPending = 0;
    state->m_frameCount = m_frameCount;
    state->m_startPos = m_pos - 6;
    const int32_t result = m_player->addChannelToMixer(channel, movie ? movie->getVersion() : 0);
    if (result != 0) {
        m_player->releaseSoundChannel(channel);
        state->m_mixerResult = result;
        m_player->removeStreamingSound(this);
    }
}

bool ScriptThread::stopStreamSound() {
    SoundStreamState* state = m_soundStream;
    if (!state) {
        return false;
    }
    if (state->m_channel) {
        if (m_player) {
            m_player->removeChannelFromMixer(state->m_channel);
            m_player->releaseSoundChannel(state->m_channel);
        }
        state->m_channel = nullptr;
        if (m_player) {
            m_player->removeQueuedActions(this);
        }
    }
    state->m_stoppedOnMain = m_movie == this ? 1 : 0;
    return state->m_stoppedOnMain != 0;
}

void* ScriptThread::attachMicrophone(void* soundObject, MicrophoneInstance* microphone) {
    if (!m_player) {
        return nullptr;
    }
    if (!m_micConsumer || m_micConsumerSource != microphone) {
        detachMicrophone(soundObject);
        m_micConsumer = m_player->createMicrophonePlayback(microphone);
        if (!m_micConsumer) {
            return nullptr;
        }
        m_micConsumerSource = microphone;
    }
    void* source = microphone ? m_player->microphoneCaptureSource(microphone) : nullptr;
    return m_player->startMicrophonePlayback(m_micConsumer, soundObject, this, source);
}

void ScriptThread::detachMicrophone(void* soundObject) {
    MicrophonePlayback* playback = m_micConsumer;
    if (!playback) {
        return;
    }
    m_micConsumer = nullptr;
    MicrophoneInstance* microphone = m_micConsumerSource;
    m_micConsumerSource = nullptr;
    if (m_player) {
        if (microphone) {
            m_player->removeMicrophoneConsumer(microphone, playback, soundObject);
        }
        m_player->destroyMicrophonePlayback(playback);
    }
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
