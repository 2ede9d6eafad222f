#include "api/media/SoundObject.h"

#include "api/media/CScriptDecomp.h"
#include "api/media/MixerLockScope.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ErrorIds.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {

SoundObject::SoundObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
    , m_record(SoundDataRecord::initial())
{
    // The creator: the running code, when there is any (a Sound made by
    // the player itself has none).
    if (auto* context = static_cast<PlayerCodeContext*>(core()->currentCodeContext())) {
        m_creatorContext = context->securityContext();
        m_creatorMovie = context->movie();
    }
    m_record.flags = 0;
    m_record.sampleCount = kUnknownSampleCount;
    m_record.complete = 1;
    m_record.buffering = 0;
    m_record.originContext = m_creatorContext;
}

SoundObject::~SoundObject()
{
    delete m_extractDecoder;
    m_extractDecoder = nullptr;
    m_sampleData = nullptr;
}

CorePlayer* SoundObject::corePlayer() const
{
    PlayerToplevel* toplevel = playerToplevel();
    return toplevel ? toplevel->playerCore()->corePlayer() : nullptr;
}

void SoundObject::receiveData(const uint8_t* bytes, int32_t count)
{
    if (!bytes || count < 1 || count > INT32_MAX - m_length)
        return;
    // The buffer: 1024 bytes first, doubled until the bytes fit.
    const int64_t needed = int64_t{m_length} + count;
    std::unique_ptr<uint8_t[]> grown;
    if (needed > m_capacity) {
        int64_t capacity = m_capacity ? m_capacity : 1024;
        while (capacity < needed)
            capacity *= 2;
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        grown = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
        if (m_length)
            std::memcpy(grown.get(), m_buffer.get(), static_cast<size_t>(m_length));
        m_capacity = static_cast<int32_t>(capacity);
    }
    {
        // The mixer reads the record while it plays.
        MixerLockScope lock(corePlayer());
        if (grown) {
            m_buffer = std::move(grown);
            if (m_record.data)
                m_record.data = m_buffer.get() + m_dataStart;
        }
        std::memcpy(m_buffer.get() + m_length, bytes, static_cast<size_t>(count));
        m_length += count;
        m_bufferCountdown -= count;
        if (m_record.data)
            m_record.byteLength = m_length - m_dataStart;
    }
    // The format is detected on every arrival until a frame header is
    // found: the buffering target below is a length, which only frames give.
    if (m_record.flags == 0)
        detectFormat();
    // Buffering: the target is tested every 2,304 bytes.
    if (m_record.buffering && m_bufferCountdown > 0)
        return;
    if (m_record.buffering) {
        if (get_length() >= m_bufferTarget)
            m_record.buffering = 0;
        if (m_record.buffering)
            return;
    }
    m_bufferCountdown = kBufferCountdown;
    m_bufferTarget = get_length() + m_bufferTime;
}

void SoundObject::beginLoad(bool checkPolicyFile, double bufferTime)
{
    m_bufferTime = bufferTime;
    m_bufferTarget = bufferTime;
    m_checkPolicyFile = checkPolicyFile;
    m_loading = true;
    m_record.buffering = 1;
    m_record.complete = 0;
    m_bufferCountdown = kBufferCountdown;
}

void SoundObject::detectFormat()
{
    // A leading ID3v2 tag would set m_dataStart and the scan's start; the
    // tag reader is not part of this build yet, so the scan starts at 0 and
    // steps over the tag's bytes to the first frame header.
    // The scan resumes where the last arrival's stopped (m_scanOffset), so
    // a file of junk is read once. A header needs four bytes: in 64 bits, a
    // buffer of fewer bytes has no offset to try.
    Mp3FrameInfo info{};
    int64_t offset = std::max(m_scanOffset, m_dataStart);
    for (; offset <= int64_t{m_length} - 4; ++offset) {
        if (!parseMp3FrameHeader(m_buffer.get() + offset, &info))
            continue;
        MixerLockScope lock(corePlayer());
        m_fileRate = info.sampleRate;
        m_scanOffset = static_cast<int32_t>(offset);
        m_record.flags = kMp3SoundFlags;
        m_record.relocatable = 1;
        m_record.data = m_buffer.get() + m_dataStart;
        m_record.byteLength = m_length - m_dataStart;
        return;
    }
    m_scanOffset = static_cast<int32_t>(offset);
}

void SoundObject::finishLoad()
{
    m_record.complete = 1;
    const int32_t samples = countMp3Samples();
    if (samples != 0)
        m_record.sampleCount = samples;
    if (hasId3v1Tag())
        dispatchBasicEvent(core()->newStringFromUtf8CString("id3"), false, false);
    dispatchBasicEvent(core()->newStringFromUtf8CString("complete"), false, false);
}

bool SoundObject::hasId3v1Tag() const
{
    if (m_length <= 127)
        return false;
    const uint8_t* tag = m_buffer.get() + m_length - 128;
    return tag[0] == 0x54 && tag[1] == 0x41 && tag[2] == 0x47;
}

int32_t SoundObject::countMp3Samples()
{
    if (!m_buffer || m_fileRate == 0)
        return 0;
    Mp3FrameInfo info{};
    int64_t offset = m_scanOffset;
    while (offset <= int64_t{m_length} - 4) {
        if (parseMp3FrameHeader(m_buffer.get() + offset, &info) && info.frameBits >= 32) {
            m_sampleCount += info.frameSamples;
            offset += info.frameBits / 8;
        } else {
            ++offset;
        }
    }
    m_scanOffset = static_cast<int32_t>(offset);
    if (m_fileRate == 44100)
        return m_sampleCount;
    return static_cast<int32_t>(std::ceil(static_cast<double>(m_sampleCount) * 44100.0 / m_fileRate));
}

double SoundObject::get_length()
{
    const int32_t rateCode = (m_record.flags >> SoundDataRecord::kRateShift) & 3;
    if (m_record.sampleCount != kUnknownSampleCount) {
        if (m_fileRate == 0)
            return static_cast<double>(m_record.sampleCount) * (1 << (3 - rateCode)) / 44.1;
        return static_cast<double>(m_record.sampleCount) * 1000.0 / 44100.0;
    }
    if (m_record.flags == 0 || m_record.complete)
        return 0;
    const double samples = countMp3Samples();
    CorePlayer* player = corePlayer();
    if (!player || player->currentVersion() >= 10)
        return samples / 44.1;
    return m_fileRate ? samples * 1000.0 / m_fileRate : 0;
}

void SoundObject::close()
{
    // The stream that would be closed here is the URL load's; without one
    // there is nothing to close.
    PlayerToplevel* toplevel = playerToplevel();
    PlayerAvmCore::of(core())->throwPlayerError(toplevel->ioErrorClass(), kNoStreamOpened);
}

double SoundObject::extract(ByteArrayObject* target, double length, double startPosition)
{
    const int32_t low = m_record.flags & 0xFFFF;
    if (!target || m_record.byteLength == 0 || !((low >= 0 && low <= 111) || (low >= 160 && low <= 191)) ||
        !(length > 0))
        return 0;
    auto toInt64 = [](double value) -> int64_t {
        if (!(value > 0))
            return 0;
        return value >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(value);
    };
    const int64_t start = startPosition < 0 ? m_extractPosition : toInt64(startPosition);
    auto skipTo = [&](int64_t frames) {
        int64_t skipped = 0;
        while (skipped < frames) {
            const int32_t step = static_cast<int32_t>(std::min<int64_t>(frames - skipped, INT32_MAX));
            const int32_t got = m_extractDecoder->decompress(nullptr, step);
            if (got <= 0)
                break;
            skipped += got;
        }
        m_extractPosition = skipped;
    };
    if (!m_extractDecoder) {
        CorePlayer* player = corePlayer();
        m_extractDecoder = createSoundDecompressor(player ? player->soundServices() : nullptr, m_record.formatCode());
        if (!m_extractDecoder)
            return 0;
        m_extractBuffer = std::make_unique<int16_t[]>(2 * kExtractFrames);
        m_extractDecoder->setup(&m_record, true, false);
        skipTo(start);
    } else if (start != m_extractPosition) {
        m_extractDecoder->setup(&m_record, true, false);
        skipTo(start);
    }
    const int32_t shift = SoundDataRecord::kRateShifts[(m_record.flags >> SoundDataRecord::kRateShift) & 3];
    const int32_t wanted = static_cast<int32_t>(std::min(length, 2147483647.0)) >> shift;
    if (wanted <= 0)
        return 0;
    const bool stereo = (m_record.flags & SoundDataRecord::kFlagStereo) != 0;
    const bool wide = (m_record.flags & SoundDataRecord::kFlag16Bit) != 0;
    ByteArray& out = target->byteArray();
    int16_t* buffer = m_extractBuffer.get();
    const auto* narrow = reinterpret_cast<const uint8_t*>(buffer);
    auto sampleAt = [&](int32_t index) -> float {
        const int32_t value = wide ? buffer[index] : (int32_t{narrow[index]} - 128) * 256;
        return static_cast<float>(value / 32768.0);
    };
    int64_t decoded = 0;
    while (decoded < wanted) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(wanted - decoded, kExtractFrames));
        const int32_t got = std::clamp(m_extractDecoder->decompress(buffer, chunk), 0, chunk);
        if (got == 0)
            break;
        m_extractPosition += got;
        decoded += got;
        for (int32_t i = 0; i < got; ++i) {
            const float left = sampleAt(stereo ? 2 * i : i);
            const float right = stereo ? sampleAt(2 * i + 1) : left;
            for (int32_t repeat = 0; repeat < (1 << shift); ++repeat) {
                out.writeFloat(left);
                out.writeFloat(right);
            }
        }
    }
    return static_cast<double>(decoded << shift);
}

void SoundObject::_load(URLRequestObject* request, bool checkPolicyFile, double bufferTime)
{
    (void)checkPolicyFile;
    (void)bufferTime;
    PlayerToplevel* toplevel = playerToplevel();
    if (hasSoundData() || m_sampleData)
        ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationErrorClassId), kIncorrectSequence);
    if (request) {
        // Loads over URLs come with the URL-stream side of Sound.
        toplevel->throwErrorArgs1(kNotImplementedError, core()->newStringFromUtf8CString("zinth.media::Sound/_load"));
    }
    // An embedded sound: the sound character linked to this object's class
    // in the movies of the toplevel. Without one the Sound stays empty.
    SCharacter* character = toplevel->findLibrarySymbolForClass(vtable->traits, SCharacter::kSound);
    if (!character)
        return;
    m_record = character->u.sound;
    m_bytesLoaded = static_cast<uint32_t>(m_record.byteLength);
    m_bytesTotal = m_record.byteLength;
    m_loading = false;
    m_record.complete = 1;
    m_record.originContext = PlayerAvmCore::movieSecurityContext(character->m_player);
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform)
{
    PlayerToplevel* toplevel = playerToplevel();
    if (!hasSoundData() && !m_loading && !m_sampleData) {
        // No data and no load: a dynamic sound when script listens for
        // "sampleData", else nothing to play.
        if (!hasEventListener(core()->newStringFromUtf8CString("sampleData")))
            ErrorClass::throwError(toplevel->argumentErrorClass(), kInvalidSound);
        ClassClosure* byteArrayClass = toplevel->byteArrayClass();
        Atom argv[1] = {byteArrayClass->toAtom()};
        auto* data = static_cast<ByteArrayObject*>(atomToObject(byteArrayClass->construct(0, argv)));
        data->byteArray().setEndian(DataIOBase::kBigEndian);
        m_sampleData = data;
        installScriptSoundDecoder();
        m_record.flags = kDynamicSoundFlags;
        m_record.data = nullptr;
        m_record.byteLength = INT32_MAX;
        m_record.sampleCount = kUnknownSampleCount;
        m_record.complete = 1;
        m_record.buffering = 1;
        loops = 0;
    }
    ClassClosure* cls = toplevel->resolveClassById(kSoundChannelClassId);
    auto* channel = static_cast<SoundChannelObject*>(toplevel->constructWithSignature(cls, ""));
    if (!channel || !channel->startChannel(this, m_loading, loops, startTime))
        return nullptr;
    if (sndTransform)
        channel->set_soundTransform(sndTransform);
    return channel;
}

}  // namespace tolvane
