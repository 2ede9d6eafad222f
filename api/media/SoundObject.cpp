/*
 * Implements a script Sound: it gathers a streamed MP3, adopts an embedded sound, or sets up a
 * dynamic one, and describes each by a single record that the mixer plays from. For a stream,
 * _load checks permission and opens it; the onStream steps then pass bytes to receiveData, which
 * grows the buffer, finds the first frame and manages buffering, and finishLoad fixes the final
 * sample count. The record and its bytes may be read by the mixer during playback, so appending
 * data and publishing the format happen under the mixer lock. extract decodes the same record
 * through a decoder of its own, and play hands the sound to a new channel.
 */
#include "api/media/SoundObject.h"

#include "api/media/CScriptDecomp.h"
#include "api/media/MixerLockScope.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/media/SoundURLStream.h"
#include "api/net/ScriptStreamOpen.h"
#include "api/net/URLRequestObject.h"
#include "platform/url/UrlStreamSecurity.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/ID3V2.h"
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ErrorIds.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/bytes/DataIOBase.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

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
    // Flags of 0 mean that no format is known yet; receiveData keeps calling detectFormat while
    // they stay so. Together with an unknown count and complete set, they make get_length return
    // 0.
    m_record.flags = 0;
    m_record.sampleCount = kUnknownSampleCount;
    m_record.complete = 1;
    m_record.buffering = 0;
    // The creator's context stands as the origin until an embedded sound or the stream's final URL
    // replaces it.
    m_record.originContext = m_creatorContext;
}

SoundObject::~SoundObject()
{
    // The pointer is cleared before orphan(), so nothing reached from that call can find the
    // stream through this object.
    if (SoundURLStream* stream = m_stream) {
        m_stream = nullptr;
        stream->orphan();
    }
    delete m_extractDecoder;
    m_extractDecoder = nullptr;
    m_sampleData = nullptr;
    m_url = nullptr;
}

CorePlayer* SoundObject::corePlayer() const
{
    PlayerToplevel* toplevel = playerToplevel();
    return toplevel ? toplevel->playerCore()->corePlayer() : nullptr;
}

// Appends bytes and keeps the record pointing at them. The guard compares against INT32_MAX -
// m_length because m_length + count could overflow; input that fails it is ignored.
void SoundObject::receiveData(const uint8_t* bytes, int32_t count)
{
    if (!bytes || count < 1 || count > INT32_MAX - m_length)
        return;
    // The buffer: 1024 bytes first, doubled until the bytes fit.
    const int64_t needed = int64_t{m_length} + count;
    std::unique_ptr<uint8_t[]> grown;
    if (needed > m_capacity) {
        // For example, a first arrival of 3,000 bytes takes the capacity from 1,024 through 2,048
        // to 4,096. The arithmetic is 64-bit so that doubling cannot wrap before the cap applies.
        int64_t capacity = m_capacity ? m_capacity : 1024;
        while (capacity < needed)
            capacity *= 2;
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        // The larger block is allocated and filled before the lock is taken, which keeps the copy
        // of the old bytes from holding up the mixer.
        grown = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
        if (m_length)
            std::memcpy(grown.get(), m_buffer.get(), static_cast<size_t>(m_length));
        m_capacity = static_cast<int32_t>(capacity);
    }
    {
        // The mixer reads the record while it plays.
        MixerLockScope lock(corePlayer());
        if (grown) {
            // The move frees the old block, into which the record's data pointer points. Both must
            // change in the same hold of the lock, or the mixer would read freed memory.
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
    if (m_record.flags == 0 && detectFormat())
        dispatchBasicEvent(core()->newStringFromUtf8CString("id3"), false, false);
    // Buffering: the target is tested every 2,304 bytes.
    if (m_record.buffering && m_bufferCountdown > 0)
        return;
    if (m_record.buffering) {
        // get_length counts the frames received so far, so this compares milliseconds of sound,
        // not bytes, with the target.
        if (get_length() >= m_bufferTarget)
            m_record.buffering = 0;
        if (m_record.buffering)
            return;
    }
    m_bufferCountdown = kBufferCountdown;
    // While not buffering, the target moves to one buffer time beyond the sound received. With
    // 4,000 ms received and a buffer time of 1,000, it becomes 5,000.
    m_bufferTarget = get_length() + m_bufferTime;
}

// Marks the record as incomplete and buffering. Clearing complete matters to get_length, which
// otherwise returns 0 for an unknown count and would never reach the buffering target.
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

// The result says whether an "id3" event is due, not whether a format was found; success shows in
// the record's flags becoming nonzero.
bool SoundObject::detectFormat()
{
    // A leading ID3v2 tag: once it is whole the scan starts after it (and
    // the data the record plays does too); while it is incomplete nothing
    // is scanned, since its bytes may look like frame headers. The reader is
    // given only the bytes received.
    bool id3Due = false;
    if (m_length >= 13) {
        ID3V2 reader;
        // The code reads three outcomes: 0 for a tag still incomplete, a positive size for a whole
        // one, and a negative value for no tag, where the scan goes on from the current offset.
        const int32_t size = reader.parseHeader(m_buffer.get(), m_length);
        if (size == 0)
            return false;
        if (size > 0) {
            // The scan is moved only when the tag's size is news. Doing so on every arrival would
            // throw away the progress kept in m_scanOffset.
            if (m_dataStart != size) {
                m_dataStart = size;
                m_scanOffset = size;
                m_sampleCount = 0;
            }
            id3Due = reader.version >= 3;
        }
    }
    // The scan resumes where the last arrival's stopped (m_scanOffset), so
    // a file of junk is read once. A header needs four bytes: in 64 bits, a
    // buffer of fewer bytes has no offset to try.
    Mp3FrameInfo info{};
    int64_t offset = std::max(m_scanOffset, m_dataStart);
    for (; offset <= int64_t{m_length} - 4; ++offset) {
        if (!parseMp3FrameHeader(m_buffer.get() + offset, &info))
            continue;
        // The fields that make the record playable change together under the lock, so the mixer
        // never sees MP3 flags without their data.
        MixerLockScope lock(corePlayer());
        m_fileRate = info.sampleRate;
        // The offset stays on the header itself, so that countMp3Samples includes this first
        // frame.
        m_scanOffset = static_cast<int32_t>(offset);
        m_record.flags = kMp3SoundFlags;
        m_record.relocatable = 1;
        m_record.data = m_buffer.get() + m_dataStart;
        m_record.byteLength = m_length - m_dataStart;
        return id3Due;
    }
    // The last three bytes are left for the next arrival, since a header may straddle two. With
    // 100 bytes received the scan stops at offset 97.
    m_scanOffset = static_cast<int32_t>(offset);
    return id3Due;
}

void SoundObject::finishLoad()
{
    // Must be set before the "id3" event below: fillId3v1 skips an incomplete record, so a
    // listener reading id3 would miss the tag.
    m_record.complete = 1;
    const int32_t samples = countMp3Samples();
    // Zero means no frame was found, and the count then stays unknown rather than claiming an
    // empty sound.
    if (samples != 0)
        m_record.sampleCount = samples;
    if (hasId3v1Tag())
        dispatchBasicEvent(core()->newStringFromUtf8CString("id3"), false, false);
    dispatchBasicEvent(core()->newStringFromUtf8CString("complete"), false, false);
}

bool SoundObject::hasId3v1Tag() const
{
    if (m_length < kId3v1Size)
        return false;
    const uint8_t* tag = m_buffer.get() + m_length - kId3v1Size;
    // The three bytes are ASCII "TAG", which opens the fixed-size block at the very end of the
    // file.
    return tag[0] == 0x54 && tag[1] == 0x41 && tag[2] == 0x47;
}

// Returns the total in 44.1 kHz samples. It resumes at m_scanOffset and adds to m_sampleCount, so
// repeated calls during a load count each frame once.
int32_t SoundObject::countMp3Samples()
{
    if (!m_buffer || m_fileRate == 0)
        return 0;
    Mp3FrameInfo info{};
    int64_t offset = m_scanOffset;
    while (offset <= int64_t{m_length} - 4) {
        // A frame is counted as soon as its header is present. The jump may land beyond the
        // received bytes, and counting then waits until they arrive. The minimum of 32 bits makes
        // each jump at least four bytes.
        if (parseMp3FrameHeader(m_buffer.get() + offset, &info) && info.frameBits >= 32) {
            m_sampleCount += info.frameSamples;
            offset += info.frameBits / 8;
        } else {
            // Not a usable header: move one byte and try again, which steps over junk between
            // frames.
            ++offset;
        }
    }
    m_scanOffset = static_cast<int32_t>(offset);
    if (m_fileRate == 44100)
        return m_sampleCount;
    // For example, ten frames of 576 samples at 22,050 Hz are 5,760 samples, returned as 11,520.
    return static_cast<int32_t>(std::ceil(static_cast<double>(m_sampleCount) * 44100.0 / m_fileRate));
}

// Length in milliseconds. A final count is used as it is; otherwise the frames received so far are
// counted, which advances the scan state.
double SoundObject::get_length()
{
    const int32_t rateCode = (m_record.flags >> SoundDataRecord::kRateShift) & 3;
    if (m_record.sampleCount != kUnknownSampleCount) {
        // A file rate of 0 means the record did not come from a stream, and its count is at its
        // own rate. With rate code 2, 22,050 samples are doubled to 44,100 and give 1,000 ms.
        if (m_fileRate == 0)
            return static_cast<double>(m_record.sampleCount) * (1 << (3 - rateCode)) / 44.1;
        return static_cast<double>(m_record.sampleCount) * 1000.0 / 44100.0;
    }
    if (m_record.flags == 0 || m_record.complete)
        return 0;
    const double samples = countMp3Samples();
    CorePlayer* player = corePlayer();
    // For a 44,100 Hz file both version branches give the same milliseconds; for other rates they
    // differ, because the count is already converted to 44.1 kHz.
    if (!player || player->currentVersion() >= 10)
        return samples / 44.1;
    return m_fileRate ? samples * 1000.0 / m_fileRate : 0;
}

void SoundObject::close()
{
    if (!m_stream) {
        PlayerToplevel* toplevel = playerToplevel();
        PlayerAvmCore::of(core())->throwPlayerError(toplevel->ioErrorClass(), kNoStreamOpened);
    }
    closeStream();
}

void SoundObject::closeStream()
{
    // The bytes received stay: the record keeps playing what arrived.
    if (SoundURLStream* stream = m_stream) {
        m_stream = nullptr;
        stream->detach();
    }
}

// Writes 44.1 kHz stereo floats at the target's position and returns how many frames were written.
// Lower rates are raised by repeating each decoded frame, and mono goes to both sides. The length
// test is written negated so that NaN also gives 0.
double SoundObject::extract(ByteArrayObject* target, double length, double startPosition)
{
    const int32_t low = m_record.flags & 0xFFFF;
    if (!target || m_record.byteLength == 0 || !((low >= 0 && low <= 111) || (low >= 160 && low <= 191)) ||
        !(length > 0))
        return 0;
    // Converting NaN or an out-of-range double to an integer is undefined, so those are mapped to
    // 0 and INT64_MAX first.
    auto toInt64 = [](double value) -> int64_t {
        if (!(value > 0))
            return 0;
        return value >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(value);
    };
    // A negative start continues where the last call stopped; m_extractPosition counts decoded
    // frames, before any repetition.
    const int64_t start = startPosition < 0 ? m_extractPosition : toInt64(startPosition);
    // Decodes into nothing to move forward, which is right only just after setup has rewound the
    // decoder. If the sound ends first, the position records the frames really skipped.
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
        m_extractDecoder->setup(&m_record, true, false);
        skipTo(start);
    } else if (start != m_extractPosition) {
        // Any move, forward or backward, restarts the decoder and skips from the beginning. A call
        // that continues at the current position avoids this cost.
        m_extractDecoder->setup(&m_record, true, false);
        skipTo(start);
    }
    const int32_t shift = SoundDataRecord::kRateShifts[(m_record.flags >> SoundDataRecord::kRateShift) & 3];
    // With shift 1, a request for 8,192 output frames decodes 4,096 and writes each twice.
    // Clamping before the cast keeps huge lengths in range.
    const int32_t wanted = static_cast<int32_t>(std::min(length, 2147483647.0)) >> shift;
    if (wanted <= 0)
        return 0;
    const bool stereo = (m_record.flags & SoundDataRecord::kFlagStereo) != 0;
    // Only uncompressed sound keeps 8-bit samples: every decoder of a
    // compressed format writes 16-bit samples, whatever the record's
    // sample-size bit says.
    const int32_t format = m_record.formatCode();
    const bool wide = (m_record.flags & SoundDataRecord::kFlag16Bit) != 0 ||
                      (format != SoundDataRecord::kFormatPcmNative && format != SoundDataRecord::kFormatPcmLittleEndian);
    ByteArray& out = target->byteArray();
    const int32_t repeats = 1 << shift;
    const bool bigEndian = out.endian() != DataIOBase::kLittleEndian;
    int64_t decoded = 0;
    // One float word for each decoded sample: the decoder writes the words
    // straight into the target, grown once for the call (once a stretch for
    // a very long one). A target that serves as domain memory takes the
    // words through its data output.
    if (wide && stereo && repeats == 1 && out.subscriberEntries() == 0) {
        bool ended = false;
        while (decoded < wanted) {
            int64_t frames = std::min<int64_t>(wanted - decoded, kExtractStretchFrames);
            // A huge requested length must not grow the target far beyond the sound, so a known
            // count limits the stretch. The floor of kExtractFrames keeps the request above zero
            // near the end, leaving it to the decoder to report that it is finished.
            if (m_record.sampleCount != kUnknownSampleCount)
                frames = std::min(frames, std::max<int64_t>(m_record.sampleCount - m_extractPosition, kExtractFrames));
            const uint32_t position = out.position();
            // Eight bytes a frame, two floats, added in 64 bits so that the capacity test sees the
            // true end.
            const uint64_t end = position + static_cast<uint64_t>(frames) * 8;
            if (end >= ByteArray::kMaxCapacity)
                break;  // the data output below raises the error when it gets there
            const uint32_t length = out.length();
            out.ensureCapacity(static_cast<uint32_t>(end));
            if (end > length)
                out.setLength(static_cast<uint32_t>(end));
            const int32_t got = std::clamp(
                    m_extractDecoder->decompressFloats(out.buffer() + position, static_cast<int32_t>(frames), bigEndian),
                    0, static_cast<int32_t>(frames));
            m_extractPosition += got;
            decoded += got;
            // Cuts the target back to what was decoded, but never below its earlier length.
            // Starting at position and length 100, a stretch of 1,000 frames grows it to 8,100; if
            // 400 arrive it ends at 3,300.
            const uint32_t filled = position + static_cast<uint32_t>(got) * 8;
            if (end > length)
                out.setLength(std::max(length, filled));
            out.setPosition(filled);
            if (got == 0) {
                ended = true;
                break;
            }
        }
        // Otherwise the capacity limit stopped the loop, and the chunked path below continues from
        // the same decoded count and decoder position.
        if (decoded == wanted || ended)
            return static_cast<double>(decoded << shift);
    }
    if (!m_extractBuffer)
        m_extractBuffer = std::make_unique<int16_t[]>(2 * kExtractFrames);
    int16_t* buffer = m_extractBuffer.get();
    const auto* narrow = reinterpret_cast<const uint8_t*>(buffer);
    // The float words of a chunk in the target's byte order, written with
    // one call: left then right for every output sample.
    if (!m_extractWords)
        m_extractWords = std::make_unique<uint32_t[]>(static_cast<size_t>(2 * kExtractFrames) << 3);
    uint32_t* words = m_extractWords.get();
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    auto wordOf = [&](int32_t index) -> uint32_t {
        // 8-bit samples are unsigned around 128 and are scaled to the 16-bit range: a byte of 192
        // becomes 16,384, which is written as 0.5.
        const int32_t value = wide ? buffer[index] : (int32_t{narrow[index]} - 128) * 256;
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value / 32768.0));
        return swap ? __builtin_bswap32(bits) : bits;
    };
    while (decoded < wanted) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(wanted - decoded, kExtractFrames));
        const int32_t got = std::clamp(m_extractDecoder->decompress(buffer, chunk), 0, chunk);
        if (got == 0)
            break;
        m_extractPosition += got;
        decoded += got;
        uint32_t* to = words;
        for (int32_t i = 0; i < got; ++i) {
            const uint32_t left = wordOf(stereo ? 2 * i : i);
            const uint32_t right = stereo ? wordOf(2 * i + 1) : left;
            for (int32_t repeat = 0; repeat < repeats; ++repeat) {
                *to++ = left;
                *to++ = right;
            }
        }
        out.write(words, static_cast<uint32_t>((to - words) * sizeof(uint32_t)));
    }
    return static_cast<double>(decoded << shift);
}

void SoundObject::_load(URLRequestObject* request, bool checkPolicyFile, double bufferTime)
{
    PlayerToplevel* toplevel = playerToplevel();
    // One object takes one sound: an open stream, existing data or an earlier dynamic play all
    // rule out a load.
    if (m_stream || hasSoundData() || m_sampleData)
        ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationErrorClassId), kIncorrectSequence);
    if (!request) {
        // An embedded sound: the sound character linked to this object's
        // class in the movies of the toplevel. Without one the Sound stays
        // empty.
        SCharacter* character = toplevel->findLibrarySymbolForClass(vtable->traits, SCharacter::kSound);
        if (!character)
            return;
        // m_fileRate and m_buffer stay unset on this path, so get_length uses the record's rate
        // code and get_id3 returns an object without tags.
        m_record = character->u.sound;
        m_bytesLoaded = static_cast<uint32_t>(m_record.byteLength);
        m_bytesTotal = m_record.byteLength;
        m_loading = false;
        m_record.complete = 1;
        m_record.originContext = PlayerAvmCore::movieSecurityContext(character->m_player);
        return;
    }
    m_bufferTime = bufferTime;
    m_bufferTarget = bufferTime;
    closeStream();
    if (request->hasDigest())
        ErrorClass::throwError(toplevel->ioErrorClass(), kDigestNotSupported);
    // SecurityError 2000 when no code runs.
    SecurityContext* context = toplevel->getActiveSecurityContext();
    CorePlayer* player = corePlayer();
    if (!player)
        ErrorClass::throwError(toplevel->ioErrorClass(), SoundURLStream::kErrorStream);
    UrlResolution url;
    request->resolveURL(url);
    const std::string urlText = url.url();
    const bool upload = request->isRestrictedUpload();
    // Refusals throw before beginLoad and before a stream exists, so the object is not left marked
    // as loading.
    const int answer = player->checkUrlRequest(urlText.c_str(), context, CorePlayer::kUrlRequestSound, upload);
    if (answer != CorePlayer::kUrlAllowed)
        toplevel->throwSecurityViolation(answer, "Sound.load", context ? context->urlText() : "", urlText.c_str());
    beginLoad(checkPolicyFile, bufferTime);

    auto* stream = new SoundURLStream(player, this, context);
    // Stored before opening, because the stream's steps look back at m_stream, as onStreamFinalUrl
    // does for the requester's context.
    m_stream = stream;
    openStreamForRequest(*stream, *request, url, context, UrlStreamSecurity::kKindScriptData);
    stream->beginPermissionSteps(upload, checkPolicyFile);
}

// Returns null until the final URL is known. After that, a caller without access to a redirected
// sound gets the origin only, or an empty string when none can be extracted.
String* SoundObject::get_url()
{
    String* url = m_url;
    if (!get_isURLInaccessible() || !url)
        return url;
    // Only the scheme and host of a sound the running code may not read.
    UrlResolution full;
    full.set(StringUtf8Buffer(url).c_str(), nullptr, false);
    UrlResolution origin;
    if (!full.getSchemeAndHost(origin))
        return core()->kEmptyString;
    return core()->newStringFromUtf8CString(origin.url());
}

// Returns null when no code is running, where getActiveSecurityContext would throw.
SecurityContext* SoundObject::runningContext() const
{
    auto* code = static_cast<PlayerCodeContext*>(core()->currentCodeContext());
    return code ? code->securityContext() : nullptr;
}

// If either context is missing the URL counts as inaccessible. Where access is denied, only a
// redirect hides it, since otherwise it is the URL that was requested.
bool SoundObject::get_isURLInaccessible()
{
    SecurityContext* active = runningContext();
    SecurityContext* theirs = m_record.originContext;
    if (!active || !theirs)
        return true;
    if (active == theirs || active->accessDecision(theirs) == 1)
        return false;
    return m_redirected;
}

ScriptObject* SoundObject::get_id3()
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel->resolveClassById(kID3InfoClassId);
    ScriptObject* info = toplevel->constructWithSignature(cls, "");
    SecurityContext* active = runningContext();
    SecurityContext* theirs = m_record.originContext;
    if (active && theirs && active != theirs) {
        const int32_t decision = active->accessDecision(theirs);
        if (decision != 1)
            toplevel->throwSecurityViolation(decision, "Sound.id3", active->urlText(), theirs->urlText());
    }
    if (info && m_record.data && m_record.formatCode() == SoundDataRecord::kFormatMp3 && m_buffer) {
        // The order matters: where both tags hold a field, the ID3v2 value replaces the shorter
        // ID3v1 one.
        fillId3v1(info);
        fillId3v2(info);
    }
    return info;
}

void SoundObject::fillId3v1(ScriptObject* info)
{
    if (!m_record.complete || !hasId3v1Tag())
        return;
    const uint8_t* tag = m_buffer.get() + m_length - kId3v1Size;
    PlayerToplevel* toplevel = playerToplevel();
    auto setField = [&](const char* name, int32_t from, int32_t count) {
        // One byte more than the longest field, so that a full 30-character value still ends in a
        // zero.
        char field[31] = {};
        std::memcpy(field, tag + from, static_cast<size_t>(count));
        trimTrailingSpaces(field);
        toplevel->setPublicProperty(info, name, core()->newStringFromUtf8CString(field)->toAtom());
    };
    auto setNumber = [&](const char* name, uint8_t value) {
        toplevel->setPublicProperty(info, name,
                                    core()->newStringFromUtf8CString(std::to_string(value).c_str())->toAtom());
    };
    setField("songName", 3, 30);
    setField("artist", 33, 30);
    setField("album", 63, 30);
    setField("year", 93, 4);
    // Version 1.1: a zero at 125 makes 126 the track number.
    if (tag[125] != 0) {
        setField("comment", 97, 30);
    } else {
        // Covers bytes 97 to 124, leaving out the zero at 125 and the track number at 126.
        setField("comment", 97, 28);
        setNumber("track", tag[126]);
    }
    setNumber("genre", tag[127]);
}

// A known frame is stored under two names: TIT2 sets both songName and TIT2. Frames not in the
// table appear under their id alone.
void SoundObject::fillId3v2(ScriptObject* info)
{
    ID3V2 reader;
    if (m_length < ID3V2::kHeaderSize || reader.parseHeader(m_buffer.get(), m_length) < 0)
        return;
    static constexpr const char* kNames[][2] = {
        {"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songName"},
        {"TYER", "year"},  {"TRCK", "track"}, {"COMM", "comment"},
    };
    PlayerToplevel* toplevel = playerToplevel();
    ArrayObject* comments = nullptr;
    CorePlayer* player = corePlayer();
    const int32_t version = player ? player->currentVersion() : 10;
    const char* id = nullptr;
    const char* value = nullptr;
    while (reader.nextFrame(&id, &value, version)) {
        const Atom text = core()->newStringFromUtf8CString(value ? value : "")->toAtom();
        for (const auto& entry : kNames) {
            if (std::strcmp(id, entry[0]) == 0)
                toplevel->setPublicProperty(info, entry[1], text);
        }
        if (std::strcmp(id, "COMM") != 0) {
            toplevel->setPublicProperty(info, id, text);
            continue;
        }
        // The array is made at the first COMM frame, so a tag without comments has no such
        // property. Repeated comments all collect here, while the "comment" property keeps the
        // last.
        if (!comments) {
            comments = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
            toplevel->setPublicProperty(info, "COMM", comments->toAtom());
        }
        comments->push(&text, 1);
    }
}

// ---- The stream's steps

void SoundObject::onStreamOpen()
{
    dispatchBasicEvent(core()->newStringFromUtf8CString("open"), false, false);
}

void SoundObject::onStreamLength(int32_t length)
{
    // A length of -1 means the size is unknown, which script sees as a total of 0.
    m_bytesTotal = length == -1 ? 0 : length;
    dispatchProgressEvent(core()->newStringFromUtf8CString("progress"), false, false, m_bytesLoaded, m_bytesTotal);
}

void SoundObject::onStreamFinalUrl(const char* finalUrl, const char* requestedUrl)
{
    m_url = core()->newStringFromUtf8CString(finalUrl ? finalUrl : "");
    if (CorePlayer* player = corePlayer()) {
        SecurityContext* requester = m_stream ? m_stream->requesterContext() : nullptr;
        const int32_t version = requester ? requester->contentVersion() : player->currentVersion();
        MixerLockScope lock(player);
        // From here on access is judged against where the data really came from. The lock is
        // needed because the mixer side compares this context while sounds play.
        m_record.originContext = player->securityContextTable().contextForUrl(finalUrl ? finalUrl : "", version);
    }
    m_finalURLKnown = true;
    // Both URLs as the player writes them, compared without regard to case.
    UrlResolution requested;
    // Both URLs pass through the same resolution first, so a difference in spelling alone does not
    // count as a redirect.
    requested.set(requestedUrl ? requestedUrl : "", nullptr, false);
    UrlResolution answered;
    answered.set(finalUrl ? finalUrl : "", nullptr, false);
    m_redirected = strcasecmp(requested.url(), answered.url()) != 0;
}

void SoundObject::onStreamData(const uint8_t* bytes, int32_t count)
{
    if (count < 1)
        return;
    // The bytes are stored before "progress" goes out, so a listener finds them in place. An "id3"
    // event sent from inside this call still sees the earlier m_bytesLoaded.
    receiveData(bytes, count);
    m_bytesLoaded += static_cast<uint32_t>(count);
    dispatchProgressEvent(core()->newStringFromUtf8CString("progress"), false, false, m_bytesLoaded, m_bytesTotal);
}

void SoundObject::onStreamFailed(const char* requestedUrl)
{
    dispatchIOErrorEvent(core()->newStringFromUtf8CString("ioError"), false, false, SoundURLStream::kErrorStream,
                         core()->newStringFromUtf8CString(requestedUrl ? requestedUrl : ""));
}

void SoundObject::onStreamRefused(int32_t errorId, const char* rootUrl, const char* url)
{
    dispatchSecurityErrorEvent(errorId, core()->newStringFromUtf8CString(rootUrl ? rootUrl : ""),
                               core()->newStringFromUtf8CString(url ? url : ""), nullptr);
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform)
{
    PlayerToplevel* toplevel = playerToplevel();
    // A loading sound may be played before any data arrives; startChannel is told so by its
    // deferStart argument. A sound made dynamic by an earlier play keeps its m_sampleData and
    // skips this setup.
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
        // There are no stored bytes to play: the length is set to the maximum, and the samples
        // come from the "sampleData" event. The unknown count with complete set makes get_length
        // return 0.
        m_record.data = nullptr;
        m_record.byteLength = INT32_MAX;
        m_record.sampleCount = kUnknownSampleCount;
        m_record.complete = 1;
        m_record.buffering = 1;
        loops = 0;
    }
    ClassClosure* cls = toplevel->resolveClassById(kSoundChannelClassId);
    auto* channel = static_cast<SoundChannelObject*>(toplevel->constructWithSignature(cls, ""));
    // A refusal by the mixer gives script null instead of an error. The transform is applied only
    // after a successful start, when the object is bound to a core channel.
    if (!channel || !channel->startChannel(this, m_loading, loops, startTime))
        return nullptr;
    if (sndTransform)
        channel->set_soundTransform(sndTransform);
    return channel;
}

}  // namespace tolvane
