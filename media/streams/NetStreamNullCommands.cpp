// Method 202 on a stream whose connection was made to null: there is no
// server, so "play", "play2", "loadMetadata", "seek" and "pause" are done
// here. play of a name starts a file source (a local file or a progressive
// download); play(null) enters data generation mode, where script appends
// FLV bytes. No command message is ever sent.
#include "media/streams/FileStream.h"
#include "media/streams/FileStreamServices.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/security/UrlResolution.h"
#include "render/software/VideoDecompressor.h"

#include <cmath>
#include <cstring>
#include <strings.h>

using rtmpwire::SectionScope;

namespace {

// The request flags of a stream's download: 0x4000 for a play that resets,
// 0xC000 for one that does not.
constexpr uint32_t kRequestResets = 0x4000;
constexpr uint32_t kRequestKeeps = 0xC000;

ScriptVariable* memberOf(ScriptAtom object, const char* name)
{
    return object.isObject() ? object.objectValue()->findVariableByCString(name) : nullptr;
}

FileSourceServices* fileServicesOf(StreamPlayerServices* player)
{
    return dynamic_cast<FileSourceServices*>(player);
}

}  // namespace

bool NetStream::playOnNullConnection(NativeCallInfo* call, ScriptAtom* args, uint32_t argc)
{
    if (!connection || argc < 1 || !args[0].isStringType())
        return false;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    rtmpwire::OwnedText name(classic.atomToNewCString(args[0]));
    if (!name.get())
        return false;
    const char* command = name.get();
    if (strcasecmp(command, "play2") == 0 || strcasecmp(command, "loadMetadata") == 0) {
        // With an options object naming a stream, the call becomes a play.
        const ScriptAtom options = argc > 2 ? args[2] : ScriptAtom::undefined();
        ScriptVariable* streamName = memberOf(options, "streamName");
        if (!streamName || !streamName->m_value.atom().isStringType())
            return false;
        RCScriptAtom played[4];
        played[0].setCString(&classic, "play", classic.currentVersion());
        played[1] = ScriptAtom::undefined();
        played[2] = streamName->m_value.atom();
        uint32_t count = 3;
        if (ScriptVariable* start = memberOf(options, "start"); start && start->m_value.atom().isNumberType()) {
            played[3].setDouble(start->m_value.atom().numberValue() * 1000, &classic);
            count = 4;
        }
        ScriptAtom forwarded[4];
        for (uint32_t k = 0; k < count; ++k)
            forwarded[k] = played[k].atom();
        return playOnNullConnection(call, forwarded, count);
    }
    if (strcasecmp(command, "seek") == 0) {
        seekOnNullConnection(args, argc);
        return false;
    }
    if (strcasecmp(command, "pause") == 0) {
        pauseOnNullConnection(args, argc);
        return false;
    }
    if (strcasecmp(command, "play") != 0)
        return false;

    // ---- play: args[2] the name, args[3] the reset flag
    const ScriptAtom target = argc > 2 ? args[2] : ScriptAtom::undefined();
    const int32_t version = classic.currentVersion();
    const bool named = target.isStringType();
    if (!named && !(target.isNull() && version >= 10))
        return false;
    const bool reset = !(argc > 3 && args[3].isNumberType()) || args[3].numberValue() != 0;
    FileSourceServices* services = fileServicesOf(player);
    stopFileSource();
    CriticalSection* globals = services ? &services->fileSourceLock() : nullptr;
    filesource::FileStream* source = nullptr;
    if (named) {
        if (globals)
            globals->enter();
        source = new filesource::FileStream(this, version, services);
        {
            SectionScope hold(sourceLock);
            fileSource = source;
        }
        source->lock.enter();
    } else if (getScriptObject()) {
        {
            SectionScope hold(sourceLock);
            fileSource = nullptr;
        }
        byteInput.consumed = 0;
        dataGenerationMode = 1;
        byteInput.reset(true);
    }
    if (bufferTimeMs < localMinBufferTimeMs)
        bufferTimeMs = localMinBufferTimeMs;
    mode = kModePlaying;
    setBufferTime(bufferTimeMs, reset);
    publishQueue.clear();
    playback.reset(false, false);
    {
        SectionScope hold(playback.lock());
        playback.recordedContent = 1;
    }
    setClientSeekActive(0);
    receiveQueue.clear();
    if (source) {
        source->clearQueue();
        if (videoConsumerCount() > 0) {
            source->seekClockPending = 1;
            source->seekFramePending = 1;
        }
    }
    timeMayJump = 1;
    bool started = false;
    if (source) {
        rtmpwire::OwnedText text(classic.atomToNewCString(target));
        UrlResolution url;
        if (services && text.get())
            services->resolveStreamURL(text.get(), &url);
        const char* resolved = url.url();
        if (strncasecmp(resolved, "asfunction:", 11) == 0) {
            started = false;
        } else if (!services || !services->checkStreamRequest(url)) {
            playRequested = 1;
        } else {
            source->play(url);
            started = true;
            const int32_t kind = url.m_protocol;
            if (kind == UrlResolution::kProtocolFile || kind == UrlResolution::kProtocolShare ||
                kind == UrlResolution::kProtocolApp || kind == UrlResolution::kProtocolAppStorage) {
                source->securityContext = services->localStreamContext(url);
            } else {
                services->addStreamURLRequest(resolved, classicObject, reset ? kRequestResets : kRequestKeeps,
                                              checkPolicyFile != 0);
            }
            paused = 0;
        }
        source->lock.leave();
        if (globals)
            globals->leave();
    }
    if (decompressor)
        decompressor->gate.setActive(true);
    if (call)
        call->result = ScriptAtom::boolean(started);
    return started;
}

void NetStream::seekOnNullConnection(ScriptAtom* args, uint32_t argc)
{
    if (mode != kModePlaying || argc < 3 || !args[2].isNumberType())
        return;
    if (decompressor)
        decompressor->gate.setActive(true);
    const double requested = args[2].numberValue();
    const double rounded = std::nearbyint(requested);
    const bool valid = rounded >= 0 && rounded <= 2147483647.0;
    const int32_t targetMs = valid ? static_cast<int32_t>(rounded) : -1;
    if (fileSource) {
        FileSourceServices* services = fileServicesOf(player);
        CriticalSection* globals = services ? &services->fileSourceLock() : nullptr;
        if (globals)
            globals->enter();
        if (valid) {
            SectionScope hold(fileSource->lock);
            publishQueue.clear();
            playback.reset(false, false);
            receiveQueue.clear();
            fileSource->requestSeek(targetMs);
            timeMayJump = 1;
        }
        if (globals)
            globals->leave();
        return;
    }
    if (!dataGenerationMode)
        return;
    if (valid) {
        publishQueue.clear();
        playback.reset(false, false);
        receiveQueue.clear();
        timeMayJump = 1;
        byteInput.firstMessage = true;
        byteInput.timeOffset = 0;
        byteInput.baseTime = 0;
        byteInput.lastAdjustedTime = 0;
    }
    // Appended bytes wait for appendBytesAction from here on.
    byteInput.failed = true;
    byteInput.seekClockPending = 1;
    byteInput.seekFramePending = 1;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom point;
    point.setDouble(requested / 1000, &classic);
    const char* names[2] = {"seekPoint", nullptr};
    const ScriptAtom values[2] = {point.atom(), ScriptAtom::undefined()};
    statusEvent("NetStream.Seek.Notify", "status", names, values);
}

void NetStream::pauseOnNullConnection(ScriptAtom* args, uint32_t argc)
{
    if (mode != kModePlaying)
        return;
    const bool toggles = argc < 3 || args[2].typeCode() != ScriptAtom::kTypeBoolean ||
                         args[2].boolValue() != (paused != 0);
    if (toggles) {
        paused = paused ? 0 : 1;
        if (paused) {
            seekTimeMs = now();
        } else {
            SectionScope hold(playback.lock());
            if (!playback.buffering && !playback.clockFrozen)
                playback.clockStart += now() - seekTimeMs;
        }
        if (decompressor)
            decompressor->gate.setActive(!paused);
    }
    timeMayJump = 1;
    if (dataGenerationMode) {
        if (paused)
            postStatusEvent("NetStream.Pause.Notify", "status", "Pausing", nullptr);
        else
            postStatusEvent("NetStream.Unpause.Notify", "status", "Unpausing", nullptr);
    }
}

void NetStream::serviceFileSource()
{
    if (fileSource)
        fileSource->service();
}

void NetStream::pushFileSourceData(const uint8_t* bytes, uint32_t length, int64_t total)
{
    if (fileSource)
        fileSource->pushData(bytes, length, total);
}
