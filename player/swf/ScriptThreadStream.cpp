// The feeding of a timeline's streaming sound: the stream channel asks its
// timeline for the blocks of the next frame, from the audio thread, and the
// timeline reads ahead through its own tags on a reader of its own, in step
// with the audio rather than with the display.
#include "player/swf/ScriptThread.h"

#include <cmath>

#include "player/classic/model/SParser.h"
#include "player/swf/ScriptPlayer.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "vm/core/ElapsedClock.h"

namespace {

constexpr double kDefaultBufferSeconds = 5.0;
// Frames a stalled stream waits for when the movie has no frame interval.
constexpr int64_t kFramesAheadWithoutRate = 100;
// Nellymoser blocks hold four samples per byte.
constexpr int32_t kNellySamplesPerByte = 4;

bool isNellymoser(int32_t format)
{
    return format == SoundDataRecord::kFormatNelly16k || format == SoundDataRecord::kFormatNelly8k ||
           format == SoundDataRecord::kFormatNelly;
}

}  // namespace

int32_t ScriptThread::fetchStreamBlocks()
{
    SoundStreamState* state = m_soundStream;
    ScriptPlayer* movie = m_movie;
    if (!state || !movie || state->m_ended)
        return 0;
    SwfPlayerServices* player = services();
    const bool streamingLoad = (movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound) != 0;
    if (state->m_stalled) {
        const double bufferSeconds = player ? player->soundBufferSeconds() : kDefaultBufferSeconds;
        if (!streamingLoad) {
            const int64_t framesAhead =
                movie->m_frameInterval > 0
                    ? static_cast<int64_t>(std::llround(bufferSeconds * 1000.0 / movie->m_frameInterval))
                    : kFramesAheadWithoutRate;
            // A movie that holds all its bytes has no frames left to wait for:
            // near its end the buffer would otherwise never fill.
            const bool allLoaded = movie->m_fileLength >= 0 && movie->m_scriptLength >= movie->m_fileLength;
            if (!allLoaded && int64_t{movie->m_framesLoaded} < int64_t{state->m_frameCount} + framesAhead)
                return 0;
        } else if (movie->m_streamStallTime != -1) {
            const int waited = elapsedMillisecondsBetween(movie->m_streamStallTime, getElapsedMilliseconds());
            if (waited < bufferSeconds * 1000.0)
                return 0;
        }
        state->m_stalled = 0;
    }

    // A reader of the channel's own over the timeline's block, which stays
    // alive while the reader holds it.
    SParser reader;
    reader.shareData(*this, state->m_nextPos, m_scriptLength);
    SoundDataRecord& record = state->m_record;
    CSoundChannel* channel = state->m_channel;
    for (;;) {
        reader.m_pos = state->m_nextPos;
        const int32_t code = reader.getTag(m_scriptLength);
        if (code == kTagInvalid) {
            if (player)
                player->requestQuit();
            return 0;
        }
        if (code == kTagIncomplete) {
            movie->m_streamStallTime = getElapsedMilliseconds();
            state->m_stalled = 1;
            return movie->m_scriptLength >= movie->m_fileLength ? 1 : 0;
        }
        state->m_nextPos = reader.m_tagEnd;
        switch (code) {
        case swftag::kStartSound:
            startSound(reader, nullptr, -1, 0.0, 0);
            break;
        case swftag::kStartSound2:
            startSound2(reader);
            break;
        case swftag::kDefineSound:
        case swftag::kDefineSoundInternal:
            defineSound(reader, code == swftag::kDefineSoundInternal);
            break;
        case swftag::kSoundStreamBlock: {
            if (!player || !channel)
                break;
            const int32_t format = record.flags & 0xF0;
            if (format == SoundDataRecord::kFormatMp3) {
                const int32_t samples = reader.getWord();
                const int32_t seek = static_cast<int16_t>(reader.getWord());
                player->setChannelBlock(channel, samples, seek, true);
            } else if (isNellymoser(format)) {
                player->setChannelBlock(channel, reader.bytesLeftInTag() * kNellySamplesPerByte, 0, false);
            } else {
                player->setChannelBlock(channel, state->m_samplesPerBlock, 0, false);
            }
            record.setData(const_cast<uint8_t*>(reader.cursor()));
            record.byteLength = reader.bytesLeftInTag();
            if (!player->channelHasTransform(channel) && movie->m_soundObject) {
                if (SoundXform* lent = player->soundObjectTransform(movie->m_soundObject))
                    player->setChannelTransform(channel, lent);
            }
            // The decoder starts each block without the stream's latency
            // seek, which the MP3 start adjustment accounts for instead.
            const int32_t latency = record.startSkip;
            record.startSkip = 0;
            const bool decoded = player->setupChannelDecoder(channel, &record, (m_flags & kFlagStarted) != 0,
                                                             record.computeLength != 0);
            record.startSkip = latency;
            if (!decoded)
                player->resetChannelDecodePosition(channel);
            else if (format == SoundDataRecord::kFormatMp3)
                adjustMp3StreamStart();
            break;
        }
        case swftag::kShowFrame:
            ++state->m_frameCount;
            return 1;
        case swftag::kEnd:
            state->m_ended = 1;
            return 1;
        default:
            break;
        }
        // A tag that read past its end stops the movie as the dispatch does.
        if (reader.m_outOfRange && m_player)
            m_player->setQuitRequested(true);
        if (m_player && m_player->quitRequested())
            return 0;
    }
}

void ScriptThread::adjustMp3StreamStart()
{
    SwfPlayerServices* player = services();
    CSoundChannel* channel = m_soundStream ? m_soundStream->m_channel : nullptr;
    if (!player || !channel)
        return;
    if (m_flags & kFlagStarted) {
        m_flags &= ~kFlagStarted;
        if (player->channelSkipSamples(channel) > 0 || player->channelBlockSamples(channel) < 0)
            m_flags |= kFlagMp3SkipPending;
        else
            return;
    }
    int32_t skip = player->channelSkipSamples(channel);
    if ((m_flags & kFlagMp3SkipPending) && skip > 0) {
        m_flags &= ~kFlagMp3SkipPending;
        skip -= player->channelBlockSamples(channel);
        player->setChannelSkipSamples(channel, skip);
        player->skipChannelOutput(channel, skip);
    }
    if (player->channelBlockSamples(channel) < 0)
        m_flags |= kFlagMp3SkipPending;
}
