// The sound tags of a timeline: sound characters (DefineSound), event sounds
// started from tags or by script (StartSound, StartSound2) and the SOUNDINFO
// record that configures their channel.
#include "player/swf/ScriptThread.h"

#include <algorithm>

#include "player/classic/model/ScriptObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SoundStreamState.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"

namespace {

// SOUNDINFO flags.
constexpr uint8_t kHasInPoint = 0x01;
constexpr uint8_t kHasOutPoint = 0x02;
constexpr uint8_t kHasLoops = 0x04;
constexpr uint8_t kHasEnvelope = 0x08;
constexpr int kSyncShift = 4;
constexpr int kEnvelopePointBytes = 8;
constexpr double kSamplesPerSecond = 44100.0;

// MP3 is absent because defineSound tests for it first; a format that is neither MP3 nor listed
// here makes defineSound drop the character.
bool hasSoundFormatWithoutSeek(int32_t format)
{
    switch (format) {
    case SoundDataRecord::kFormatPcmNative:
    case SoundDataRecord::kFormatAdpcm:
    case SoundDataRecord::kFormatPcmLittleEndian:
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatNelly8k:
    case SoundDataRecord::kFormatNelly:
    case SoundDataRecord::kFormatSpeex:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The tag is read as id, flags, sample count, one extra word for MP3 only, then sound bytes up to
// the tag's end. All reads go through the given reader, so fetchStreamBlocks can define sounds
// while it reads ahead of the display.
void ScriptThread::defineSound(SParser& reader, bool internal)
{
    const uint16_t id = reader.getWord();
    SCharacter* sound = m_movie ? m_movie->createCharacter(id) : nullptr;
    if (!sound)
        return;
    sound->m_type = SCharacter::kSound;
    sound->m_tagCode = reader.m_tagCode;
    SoundDataRecord& record = sound->u.sound;
    record = SoundDataRecord::initial();
    record.flags = reader.getByte();
    record.sampleCount = static_cast<int32_t>(reader.getDWord());
    const int32_t format = record.flags & 0xF0;
    if (format == SoundDataRecord::kFormatMp3) {
        // The word is signed: 0xFFFF gives a skip of -1.
        record.startSkip = static_cast<int16_t>(reader.getWord());
    } else if (!hasSoundFormatWithoutSeek(format)) {
        // No decoder reads this format: no record is kept.
        m_movie->freeCharacter(id, true);
        return;
    }
    // Taken only now, so that the MP3 skip word counts neither in the data nor in its length.
    sound->m_data = reader.cursor();
    sound->m_dataLength = reader.bytesLeftInTag();
    record.setData(const_cast<uint8_t*>(reader.cursor()));
    record.byteLength = sound->m_dataLength;
    clampSoundSampleCount(&record);
    record.computeLength = internal ? 1 : 0;
}

// An optional field takes up bytes only if its flag is set, so the reads must stay in this order.
// A null channel still moves the reader over the record, but nothing is applied.
void ScriptThread::readSoundInfo(SParser& reader, CSoundChannel* channel)
{
    const uint8_t flags = reader.getByte();
    SoundInfo info;
    // For example, flags 0x15 give sync flags 1, an in point and a loop count, with no out point
    // and no envelope.
    info.syncFlags = static_cast<uint8_t>(flags >> kSyncShift);
    info.hasInPoint = (flags & kHasInPoint) != 0;
    info.hasOutPoint = (flags & kHasOutPoint) != 0;
    info.hasLoops = (flags & kHasLoops) != 0;
    if (info.hasInPoint)
        info.inPoint = reader.getDWord();
    if (info.hasOutPoint)
        info.outPoint = reader.getDWord();
    if (info.hasLoops)
        info.loopCount = reader.getWord();
    if (flags & kHasEnvelope) {
        const int32_t points = reader.getByte();
        if (!channel) {
            // A point is a four-byte position and two two-byte levels, so three points skip 24
            // bytes.
            reader.skip(kEnvelopePointBytes * points);
            return;
        }
        // The channel holds at most eight points: later ones are not read,
        // so the mixer never reads past the points it has.
        info.envelopeCount = static_cast<uint8_t>(std::min(points, SoundInfo::kMaxEnvelopePoints));
        for (int i = 0; i < info.envelopeCount; ++i) {
            info.envelope[i].pos44 = reader.getDWord();
            info.envelope[i].leftLevel = reader.getWord();
            info.envelope[i].rightLevel = reader.getWord();
        }
    }
    SwfPlayerServices* player = services();
    if (channel && player)
        player->applySoundInfo(channel, info);
}

// A negative soundId means that both the id and the channel settings come from the reader.
// Otherwise the id is the caller's, the reader is not touched, and startSeconds and loops give the
// settings.
void ScriptThread::startSound(SParser& reader, SoundXform* transform, int32_t soundId, double startSeconds,
                              int32_t loops, ScriptObjectHandle* soundObject)
{
    // Kept before soundId is overwritten, because the choice is needed again once the channel
    // exists.
    const bool fromTag = soundId < 0;
    if (fromTag)
        soundId = reader.getWord();
    SCharacter* sound = m_movie ? CharacterDictionary::find(m_movie, static_cast<uint16_t>(soundId)) : nullptr;
    SwfPlayerServices* player = services();
    if (!sound || sound->m_type != SCharacter::kSound || !player)
        return;
    SecurityContext* context = m_movie->m_scriptObject ? m_movie->m_scriptObject->securityContext() : nullptr;
    CSoundChannel* channel = player->createSoundChannel(context);
    if (!channel)
        return;
    // The record belongs to the character, not to the channel, so a later start of the same sound
    // overwrites this context.
    sound->u.sound.originContext = context;
    player->setChannelSound(channel, &sound->u.sound, this);
    if (transform)
        player->setChannelTransform(channel, transform);
    if (soundObject)
        player->setChannelSoundObject(channel, soundObject);
    if (fromTag) {
        readSoundInfo(reader, channel);
    } else if (startSeconds > 0 || loops > 0) {
        SoundInfo info;
        if (startSeconds > 0) {
            info.hasInPoint = true;
            // 1.5 seconds become sample 66150. The limit comes before the cast, as converting a
            // double beyond the range of uint32_t is undefined.
            info.inPoint = static_cast<uint32_t>(std::min(startSeconds * kSamplesPerSecond, 4294967295.0));
        }
        if (loops > 0) {
            info.hasLoops = true;
            // 70000 loops become 65535; a bare cast would wrap them to 4464.
            info.loopCount = static_cast<uint16_t>(std::min(loops, 0xFFFF));
        }
        player->applySoundInfo(channel, info);
    }
    // The mixer keeps its own reference.
    player->addChannelToMixer(channel, m_movie->getVersion());
    // Gives up the reference held here, so it has to stay after the last use of the channel.
    player->releaseSoundChannel(channel);
}

// Resolves the class name to a sound character and hands its id to startSound. A movie that is not
// AS3 ignores the tag before a byte of it is read.
void ScriptThread::startSound2(SParser& reader)
{
    SwfPlayerServices* player = services();
    if (!m_movie || !m_movie->m_isAS3 || !player)
        return;
    const char* className = reader.getStringInPlace();
    if (!className)
        return;
    SCharacter* sound = player->findSoundForClass(m_movie, className);
    if (!sound || sound->m_type != SCharacter::kSound)
        return;
    startSound(reader, nullptr, sound->m_id, 0.0, 0);
}

// Fills the stream's record, which fetchStreamBlocks completes with the bytes of each block before
// it sets up the decoder.
void ScriptThread::soundStreamHead()
{
    SoundStreamState* state = getSoundStreamState();
    state->m_playbackFormat = getByte();
    SoundDataRecord& record = state->m_record;
    record = SoundDataRecord{};
    record.complete = 1;
    record.flags = getByte();
    record.sampleCount = getWord();
    // A movie loaded as a streaming sound has blocks of any length.
    if (m_movie && (m_movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound)) {
        record.samplesPerFrame = 0;
        // fetchStreamBlocks passes this on to setupChannelDecoder with each block.
        record.computeLength = 1;
    } else {
        record.samplesPerFrame = record.sampleCount;
    }
    if ((record.flags & 0xF0) == SoundDataRecord::kFormatMp3)
        record.startSkip = static_cast<int16_t>(getWord());
    state->m_format = record.flags;
    // The block length for formats other than MP3 and Nellymoser, whose blocks give their own
    // count in fetchStreamBlocks.
    state->m_samplesPerBlock = record.sampleCount;
    state->m_latency = record.startSkip;
}
