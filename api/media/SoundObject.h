// The native side of Sound: the sound's data as the mixer plays it (a
// SoundDataRecord), who made it, and the load counters. A Sound of a class
// linked to an embedded sound takes that sound's record when its compiled
// constructor loads it with no request; play starts a SoundChannel on it.
// A Sound without data that has "sampleData" listeners when it is first
// played becomes a dynamic sound for good: its record has the format word
// 0x10F and its channels ask script for their samples (CScriptDecomp).
// A load over a URL runs through a SoundURLStream: the bytes of the MP3
// file arrive through receiveData (kept outside the collected heap, the
// record pointing past a leading ID3v2 tag), the final URL decides the
// record's security context (what url, isURLInaccessible and id3 test), and
// the load ends with finishLoad. extract decodes any sound but a dynamic one
// with a decoder of its own; id3 reads the file's ID3v1 and ID3v2 tags.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

class CSoundDecomp;
class CorePlayer;
class ScriptPlayer;
class SecurityContext;

namespace tolvane {

class ByteArrayObject;
class SoundChannelObject;
class SoundURLStream;
class SoundTransformObject;
class URLRequestObject;

class SoundObject : public EventDispatcherObject {
public:
    // Sound's and SoundChannel's ids in the API class table.
    static constexpr int32_t kSoundChannelClassId = 365;
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kIncorrectSequence = 2037;
    static constexpr int32_t kInvalidSound = 2068;
    // "This URLStream object does not have a stream opened."
    static constexpr int32_t kNoStreamOpened = 2029;
    // An MP3 file's format word: MP3, 44 kHz, 16-bit, stereo.
    static constexpr int32_t kMp3SoundFlags = 0x2F;
    // Received bytes between two tests of the buffering target.
    static constexpr int32_t kBufferCountdown = 2304;
    // Frames extract decodes at a time (2048 of 16-bit stereo).
    static constexpr int32_t kExtractFrames = 2048;
    // Frames extract has decoded straight into its target between two
    // growths of the target (8 MB of float pairs).
    static constexpr int32_t kExtractStretchFrames = 1 << 20;
    // The sample count of a sound whose length is not known.
    static constexpr int32_t kUnknownSampleCount = INT32_MAX;
    // A dynamic sound's format word: format 0x100, 44 kHz, 16-bit, stereo.
    static constexpr int32_t kDynamicSoundFlags = 0x10F;
    // ID3Info's id in the API class table.
    static constexpr int32_t kID3InfoClassId = 93;
    // "The digest property is not supported by this load operation."
    static constexpr int32_t kDigestNotSupported = 2042;
    // An ID3v1 tag's size, at the end of the file.
    static constexpr int32_t kId3v1Size = 128;

    SoundObject(VTable* vtable, ScriptObject* delegate);
    ~SoundObject() override;

    // ---- Natives
    // Attaches the embedded sound linked to the object's class (a null
    // request), or starts loading the request's MP3 file: 2042 for a
    // request with a digest, the sandbox's SecurityError for a refused URL.
    // A second load raises 2037.
    void _load(URLRequestObject* request, bool checkPolicyFile, double bufferTime);
    // The final URL of a load (null before it is known); only its scheme
    // and host when the running code may not read the sound.
    String* get_url();
    // Whether the running code may not read the sound's data (no context,
    // or another sandbox that refuses access and the load was redirected).
    bool get_isURLInaccessible();
    // A new ID3Info of the file's ID3v1 tag and then its ID3v2 frames; the
    // sandbox's SecurityError when the running code may not read the sound.
    ScriptObject* get_id3();
    // A new channel playing the sound from startTime (milliseconds), or null
    // when the mixer refuses it; 2068 for a Sound with nothing to play and
    // no "sampleData" listener. The first play of such a Sound with a
    // listener makes it dynamic (loops 0 on that play only).
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* sndTransform);
    // Milliseconds of sound: from the sample count when it is known, else
    // from the MP3 frames received so far; 0 for a dynamic sound or one
    // without frames.
    double get_length();
    bool get_isBuffering() const { return m_record.buffering != 0; }
    // Ends the load in progress (what arrived stays playable); IOError 2029
    // without one.
    void close();
    // Decodes up to length samples (44.1 kHz) from startPosition (the
    // sound's own samples; negative: where the last extract stopped) into
    // target as float pairs; the samples written.
    double extract(ByteArrayObject* target, double length, double startPosition);
    uint32_t get_bytesLoaded() const { return m_bytesLoaded; }
    int32_t get_bytesTotal() const { return m_bytesTotal; }

    // ---- For the URL stream
    // A load starts: buffering, not complete, the buffering target the
    // given milliseconds.
    void beginLoad(bool checkPolicyFile, double bufferTime);
    // Bytes of the file arrived (count of 1 or more): kept, the record
    // follows them under the mixer lock, buffering is tested every 2,304
    // bytes and, until an MP3 frame header is found, the format detected.
    void receiveData(const uint8_t* bytes, int32_t count);
    // The transfer completed: the record is complete and knows its sample
    // count; "complete" follows.
    void finishLoad();
    // The samples (44.1 kHz) of the MP3 frames received, counted on from
    // where the last count stopped.
    int32_t countMp3Samples();
    int32_t fileRate() const { return m_fileRate; }
    int32_t dataStart() const { return m_dataStart; }
    double bufferTime() const { return m_bufferTime; }
    bool checkPolicyFile() const { return m_checkPolicyFile; }
    SoundURLStream* stream() const { return m_stream; }
    bool finalURLKnown() const { return m_finalURLKnown; }
    bool redirected() const { return m_redirected; }

    // ---- The stream's steps (each dispatches its event to this Sound)
    void onStreamOpen();
    // The announced length (-1 when none): "progress".
    void onStreamLength(int32_t length);
    // The final URL (queries and "mhtml:" already settled) beside the
    // requested one: the record's context and the redirect mark.
    void onStreamFinalUrl(const char* finalUrl, const char* requestedUrl);
    // receiveData, the count, then "progress".
    void onStreamData(const uint8_t* bytes, int32_t count);
    // "ioError" 2032 with the requested URL.
    void onStreamFailed(const char* requestedUrl);
    // A permission step or the transfer refused: "securityError" with the
    // error id and its two texts.
    void onStreamRefused(int32_t errorId, const char* rootUrl, const char* url);

    // ---- For the channels
    SoundDataRecord* record() { return &m_record; }
    bool loading() const { return m_loading; }
    SecurityContext* creatorContext() const { return m_creatorContext; }
    ScriptPlayer* creatorMovie() const { return m_creatorMovie; }
    // Whether the sound has data (an embedded sound, or bytes of a load).
    bool hasSoundData() const { return m_record.data != nullptr; }
    // The data object of the "sampleData" events (null until the Sound is
    // made dynamic).
    ByteArrayObject* sampleData() const { return m_sampleData; }
    bool isDynamic() const { return m_record.formatCode() == SoundDataRecord::kFormatScript; }
    // Clears the record's buffering flag (a block of samples arrived).
    void clearBuffering() { m_record.buffering = 0; }

private:
    friend class SoundURLStream;

    CorePlayer* corePlayer() const;
    // The running code's security context, null when no code runs.
    SecurityContext* runningContext() const;
    // True when an "id3" event is due (a whole ID3v2.3 or later tag was
    // found before the first frame header).
    bool detectFormat();
    // Closes the load's stream, if any, without an event.
    void closeStream();
    void fillId3v1(ScriptObject* info);
    void fillId3v2(ScriptObject* info);
    // The last 128 bytes received begin with the ID3v1 marker "TAG".
    bool hasId3v1Tag() const;

    SoundURLStream* m_stream = nullptr;
    SoundDataRecord m_record;
    std::unique_ptr<uint8_t[]> m_buffer;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
    int32_t m_scanOffset = 0;
    int32_t m_sampleCount = 0;
    int32_t m_bufferCountdown = kBufferCountdown;
    bool m_checkPolicyFile = false;
    int32_t m_fileRate = 0;
    int32_t m_dataStart = 0;
    int64_t m_extractPosition = 0;
    CSoundDecomp* m_extractDecoder = nullptr;
    // 2048 frames of 16-bit stereo, made on first use by a sound whose
    // samples do not go straight into the target (outside the object: a
    // collected object keeps its counted fields in its first page).
    std::unique_ptr<int16_t[]> m_extractBuffer;
    // The float words extract writes for one chunk (up to eight per sample
    // and side for a 5.5 kHz sound), made on first use.
    std::unique_ptr<uint32_t[]> m_extractWords;
    bool m_loading = false;
    uint32_t m_bytesLoaded = 0;
    int32_t m_bytesTotal = 0;
    double m_bufferTime = 1000.0;
    double m_bufferTarget = 1000.0;
    // The running code's context and movie when the Sound was made (null
    // when no code ran). Compared and handed on, never kept alive here.
    SecurityContext* m_creatorContext = nullptr;
    ScriptPlayer* m_creatorMovie = nullptr;
    Krgc::WriteBarrierRC<ByteArrayObject*> m_sampleData;
    Krgc::WriteBarrierRC<String*> m_url;
    bool m_finalURLKnown = false;
    bool m_redirected = false;
};

class SoundClass final : public ClassClosure {
public:
    explicit SoundClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
