// The commands script sends on a stream to a server (method 202): play,
// play2 with the transitions the stream performs itself, publish, seek and
// pause with their effect on the stream, and every other name as it is.
#include "media/streams/NetStream.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/numeric/SaturatingConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

using rtmpwire::SectionScope;

namespace {

// The paused buffer's lower cap, the largest look-ahead of a negative
// "switch" offset, and the start and length play takes without numbers.
constexpr uint32_t kPausedBufferCapMs = 600000;
constexpr double kSwitchLookAheadSeconds = 3;
constexpr double kNoStart = -2;
constexpr double kNoLength = -1;

bool isBoolean(ScriptAtom value)
{
    return value.typeCode() == ScriptAtom::kTypeBoolean;
}

// A value that is not a boolean matches neither state, so an undefined or numeric argument is not
// taken for false.
bool isBooleanOf(ScriptAtom value, bool state)
{
    return isBoolean(value) && value.boolValue() == state;
}

// Null means either that the value is no object or that it has no such variable, so callers have a
// single case to test.
ScriptVariable* member(ScriptAtom object, const char* name)
{
    return object.isObject() ? object.objectValue()->findVariableByCString(name) : nullptr;
}

// On failure out keeps what the caller put there, so callers start it at a known value. A value of
// another type counts as absent and is not converted.
bool numberMember(ScriptAtom object, const char* name, double* out)
{
    ScriptVariable* record = member(object, name);
    if (!record || !record->m_value.atom().isNumberType())
        return false;
    *out = record->m_value.atom().numberValue();
    return true;
}

}  // namespace

// The tests run left to right and stop early: for an empty text the first character is already the
// terminator, so the second is not read.
bool NetStream::isGroupStream() const
{
    const char* text = peerIdentity.text.buffer();
    return text && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

// args[0] is the command's name, args[1] its responder and the rest its values. They are written
// as name, transaction id, null, values, the layout of an RTMP command. A name passed in replaces
// args[0].
void NetStream::sendScriptCommand(const ScriptAtom* args, uint32_t argc, const char* name)
{
    if (!connection || argc < 1)
        return;
    RtmpPlayerServices* rtmp = connection->player;
    ClassicPlayer& classic = rtmp->rtmpClassicPlayer();
    std::unique_ptr<WKScriptVariableParser> writer = rtmp->newRtmpCommandWriter(nullptr);
    if (!writer)
        return;
    RCScriptAtom value;
    if (name)
        value.setCString(&classic, name, classic.currentVersion());
    else
        value = args[0];
    writer->serializeAtomAndReset(&value, false);
    const bool withResponder = argc > 1 && args[1].isObject();
    // Id 0 asks for no reply. The connection's counter moves on only once the message exists, so a
    // command that fails to serialize uses up no id.
    const int32_t id = withResponder ? connection->nextTransactionId : 0;
    value.setDouble(id, &classic);
    writer->serializeAtomAndReset(&value, false);
    // The third field is the command object, which commands on a stream leave null.
    value = ScriptAtom::null();
    writer->serializeAtomAndReset(&value, false);
    for (uint32_t k = 2; k < argc; ++k) {
        value = args[k];
        writer->serializeAtomAndReset(&value, false);
        // Checked after each value, so an oversized command stops early instead of serializing all
        // that is left.
        if (writer->error() || writer->length() > RtmpStreamChannel::kLargestPayload)
            return;
    }
    // With one or two arguments the loop above does not run, and this is the only error check for
    // the name, id and null.
    if (writer->error())
        return;
    WKMessage* message = buildRtmpMessage(&channels[kChannelData], 20, writer->buffer(), writer->length(),
                                          getNetworkTimer(connection));
    if (!message)
        return;
    // The responder is registered before the message is queued, so the pending call is in place by
    // the time a reply can come.
    if (withResponder) {
        connection->nextTransactionId += 1;
        Krgc::RCObject* responder = args[1].objectValue();
        addPendingCall(&connection->pendingCalls, new ResponseObject(rtmp->rtmpCollector(), responder, id));
    }
    // A peer publisher builds its commands but serves its peers itself.
    if (peerPublisher) {
        // The message belongs to this method until it is queued, so this path has to delete it.
        deleteMessage(message);
        return;
    }
    channels[kChannelData].queueOutgoing(message);
}

// Gives each known name to the method that also changes the stream's state. Names are compared
// whole and without regard to case. Seek and pause are handled only in the modes tested here; a
// seek on an idle stream, for instance, goes to the server unchanged.
void NetStream::runCommand(ScriptAtom* args, uint32_t argc)
{
    if (argc < 1 || !connection)
        return;
    // A connection made to null plays files, not server commands.
    if (connection->isLocal)
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    // A command larger than a message can carry is refused like a call
    // without its name: nothing happens.
    if (argc > 2 + kMaxCommandValues)
        return;
    if (!args[0].isStringType()) {
        sendScriptCommand(args, argc);
        return;
    }
    rtmpwire::OwnedText name(classic.atomToNewCString(args[0]));
    if (!name.get() || std::strlen(name.get()) > kMaxCommandNameBytes)
        return;
    if (strcasecmp(name.get(), "play2") == 0)
        play2(args, argc);
    else if (strcasecmp(name.get(), "play") == 0)
        play(args, argc);
    else if (strcasecmp(name.get(), "publish") == 0)
        publish(args, argc);
    else if (strcasecmp(name.get(), "seek") == 0 && mode == kModePlaying)
        seek(args, argc);
    else if (strcasecmp(name.get(), "pause") == 0 && mode == kModePlaying)
        pause(args, argc);
    else if (strcasecmp(name.get(), "pause") == 0 && mode == kModeIdle) {
        // An explicit pause(false) starts an idle stream playing. A true or a missing state leaves
        // it idle, and the server gets the command either way.
        if (argc > 2 && isBooleanOf(args[2], false))
            mode = kModePlaying;
        sendScriptCommand(args, argc);
    } else {
        sendScriptCommand(args, argc);
    }
}

// Settles first whether playback starts over or continues, then resets only what that needs and
// sends the command. play2 also comes here with an argument list it has built, so the positions
// tested below must match that list.
void NetStream::play(ScriptAtom* args, uint32_t argc)
{
    playRequested = 1;
    if (peerPublisher) {
        postStatusEvent("NetStream.Play.Failed", "error", nullptr, nullptr);
        return;
    }
    // Closing has to come before the mode is read for restart and overwritten below; the stream
    // does not publish and play at once.
    if (mode == kModePublishingStream)
        close();
    if (closePending) {
        close();
        closePending = 0;
    }
    // Argument positions counted after the stream object: 2 the first of
    // the command's own (play's reset flag), 3 the start, 5 the reset.
    bool restart = mode != kModePlaying;
    // A boolean in place of a name is play(false) or play(true). False withdraws the play request
    // set above and forces a restart, while true only lifts the pause.
    if (argc > 2 && isBoolean(args[2])) {
        if (!args[2].boolValue()) {
            playRequested = 0;
            restart = true;
        } else {
            paused = 0;
        }
    }
    if (argc > 5 && isBooleanOf(args[5], true))
        restart = true;
    // The sum is below 7 when no reset argument was given. A plain play of a name has argc 3, and
    // 3 + 1 restarts buffered recorded content. The append list of play2 has six entries, and 6 +
    // 1 does not, so the current item plays on.
    if (!fileSource && playback.bufferTimeMs != 0 && playback.recordedContent && argc + 1 < 7)
        restart = true;
    if (restart) {
        streamTime = 0;
        SectionScope hold(receiveQueue.lock());
        receiveQueue.dataArrived = false;
    }
    // Set only now because restart was derived from the mode before this command.
    mode = kModePlaying;
    setClientSeekActive(0);
    setBufferTime(bufferTimeMs, restart);
    // A group stream gets its data from the group, so neither the server command nor the buffer
    // resets below apply to it.
    if (isGroupStream()) {
        playFromGroup(args, argc);
        return;
    }
    if (restart) {
        // The pause request reports lastReceivedTime, so it must go out before that is overwritten
        // below.
        if (!fileSource && playback.bufferTimeMs != 0 && playback.bufferInUse && paused)
            sendPauseRequest(false);
        playback.pausedInBuffer = 0;
        playback.resumeSent = 0;
        SectionScope hold(playback.lock());
        // The start is in milliseconds here: play2 hands on a start of 1.5 seconds as 1500.
        // Without a numeric start, counting begins at 0.
        playback.lastReceivedTime = argc > 3 && args[3].isNumberType()
                                        ? static_cast<int32_t>(saturatingTruncateToUint32(args[3].numberValue()))
                                        : 0;
    }
    playback.firstVideoTime = -1;
    setVideoActive(true);
    sendScriptCommand(args, argc);
}

// Takes one of two ways. Resume, switch and unknown transitions send the caller's own arguments,
// with the options object adjusted in place where needed. Reset, append and stop are turned into
// an argument list for play, which then does the state changes and the sending.
void NetStream::play2(ScriptAtom* args, uint32_t argc)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    const ScriptAtom options = argc > 2 ? args[2] : ScriptAtom::undefined();
    if (!options.isObject()) {
        sendScriptCommand(args, argc);
        return;
    }
    // A missing transition, or one that is not a string, means reset. The comparison is
    // case-sensitive, so "Reset" ends up as kOther and goes to the server untouched.
    enum Transition { kReset, kStop, kAppend, kResume, kSwitch, kOther } transition = kReset;
    if (ScriptVariable* record = member(options, "transition")) {
        const ScriptAtom value = record->m_value.atom();
        if (value.isStringType()) {
            rtmpwire::OwnedText text(classic.atomToNewCString(value));
            const char* t = text.get() ? text.get() : "";
            if (std::strcmp(t, "reset") == 0)
                transition = kReset;
            else if (std::strcmp(t, "stop") == 0)
                transition = kStop;
            else if (std::strcmp(t, "append") == 0)
                transition = kAppend;
            else if (std::strcmp(t, "resume") == 0)
                transition = kResume;
            else if (std::strcmp(t, "switch") == 0)
                transition = kSwitch;
            else
                transition = kOther;
        }
    }
    if (transition == kOther) {
        playRequested = 1;
        sendScriptCommand(args, argc);
        return;
    }
    // With nothing buffered and the clock still at zero there is no position to resume from, so
    // the stream starts as for a reset.
    if (transition == kResume && bufferLengthMs() == 0 && streamTime == 0)
        transition = kReset;
    if (transition == kResume) {
        RCScriptAtom offset;
        // Milliseconds become seconds, so 12500 is written as 12.5. It goes into the caller's
        // options object, which args still refers to, and is therefore serialized with the
        // command.
        offset.setDouble(playback.lastReceivedTime * 0.001, &classic);
        options.objectValue()->setVariableByCString("offset", offset.atom(), 0);
        {
            SectionScope hold(playback.lock());
            playback.pauseSent = 1;
        }
        playRequested = 1;
        sendScriptCommand(args, argc);
        return;
    }
    if (transition == kSwitch) {
        double offset = 0;
        const bool numeric = numberMember(options, "offset", &offset);
        // A negative offset asks for a switch as soon as possible. At stream time 10 with 5
        // seconds buffered the offset becomes 13; with only 1 second buffered it becomes 11. An
        // offset that is absent or later than the stream time is sent as given.
        if (numeric && offset < 0) {
            const double buffered = bufferLengthMs() / 1000.0;
            RCScriptAtom value;
            value.setDouble(streamTime + std::min(kSwitchLookAheadSeconds, buffered), &classic);
            options.objectValue()->setVariableByCString("offset", value.atom(), 0);
        } else if (numeric && !std::isnan(offset) && offset <= streamTime) {
            // An offset equal to the stream time is refused too. Returning here leaves
            // switchPending and playRequested as they were.
            postStatusEvent("NetStream.Play.Failed", "error", "Switch offset is earlier than current stream time",
                            nullptr);
            return;
        }
        playback.switchPending = 1;
        playRequested = 1;
        sendScriptCommand(args, argc);
        return;
    }
    // Reset, append and stop: the stream plays the rewritten command.
    ScriptVariable* nameRecord = member(options, "streamName");
    const bool named = nameRecord && nameRecord->m_value.atom().isStringType();
    RCScriptAtom playName;
    playName.setCString(&classic, "play", classic.currentVersion());
    // The list holds plain atoms. The RCScriptAtom values they are taken from are declared at
    // function level and so last until play has returned.
    std::vector<ScriptAtom> rewritten{playName.atom(), ScriptAtom::undefined()};
    // Stop becomes play(false), and so does any reset or append without a string for a name, since
    // there is nothing to play.
    if (transition == kStop || !named) {
        rewritten.push_back(ScriptAtom::boolean(false));
        play(rewritten.data(), static_cast<uint32_t>(rewritten.size()));
        return;
    }
    double start = 0, length = 0;
    const bool hasStart = numberMember(options, "start", &start);
    const bool hasLength = numberMember(options, "len", &length);
    RCScriptAtom startValue, lengthValue;
    startValue.setDouble(hasStart ? start * 1000 : kNoStart, &classic);
    lengthValue.setDouble(hasLength ? length * 1000 : kNoLength, &classic);
    rewritten.push_back(nameRecord->m_value.atom());
    // Append fills both start and length even when absent, so that the false lands at index 5,
    // where play looks for the reset flag.
    if (transition == kAppend) {
        rewritten.push_back(startValue.atom());
        rewritten.push_back(lengthValue.atom());
        rewritten.push_back(ScriptAtom::boolean(false));
    } else {
        // A length without a start still needs the start's place filled: len 10 alone gives name,
        // -2, 10000. Otherwise play would read the length as the start.
        if (hasStart || hasLength)
            rewritten.push_back(startValue.atom());
        if (hasLength)
            rewritten.push_back(lengthValue.atom());
    }
    play(rewritten.data(), static_cast<uint32_t>(rewritten.size()));
}

// Sets up mode, buffer and clock first, and then either serves peers directly or sends the command
// to the server.
void NetStream::publish(ScriptAtom* args, uint32_t argc)
{
    if (peerMarks[2]) {
        postStatusEvent("NetStream.Publish.Failed", "error", nullptr, nullptr);
        return;
    }
    if (mode == kModePlaying)
        close();
    // publish(false) ends publishing and leaves the stream idle, yet it runs through the rest of
    // the method so that peers or the server hear of it.
    mode = argc > 2 && isBooleanOf(args[2], false) ? kModeIdle : kModePublishingStream;
    setBufferTime(bufferTimeMs, true);
    {
        // Start time and stream time change together under the lock that the seek code also takes
        // to read the stream time.
        SectionScope hold(timeLock);
        publishStartTime = now() / 1000.0;
        streamTime = 0;
    }
    paused = 0;
    if (peerPublisher || isGroupStream()) {
        // Served by this stream or its group: no command goes out.
        publishToPeers(args, argc);
        return;
    }
    sendScriptCommand(args, argc);
}

// Tries the cheapest way first. Without a buffer the server does it all; a target within the
// buffer is handled locally; content that is not recorded only gets the command; recorded content
// has its queue reset before the server is asked.
void NetStream::seek(ScriptAtom* args, uint32_t argc)
{
    if (playback.bufferTimeMs == 0) {
        sendScriptCommand(args, argc);
        return;
    }
    setVideoActive(true);
    const bool hasTarget = argc > 2 && args[2].isNumberType();
    const uint32_t target = hasTarget ? saturatingTruncateToUint32(args[2].numberValue()) : 0;
    if (hasTarget)
        seekTimeMs = target;
    // True means the seek has been dealt with from the buffer. False falls through to a seek by
    // the server.
    if (hasTarget && seekWithinBufferFirst(target, args, argc))
        return;
    if (!playback.recordedContent) {
        sendSeekCommand(args, argc);
        return;
    }
    playback.pausedInBuffer = 0;
    // Must precede the reset and the new lastReceivedTime below, because the request reports the
    // old position.
    if (!fileSource && playback.bufferInUse && paused)
        sendPauseRequest(false);
    playback.reset(true, false);
    if (hasTarget) {
        SectionScope hold(playback.lock());
        // Later pause commands report this time, so it has to follow the seek instead of staying
        // at the old position.
        playback.lastReceivedTime = static_cast<int32_t>(target);
    }
    timeMayJump = 1;
    setClientSeekActive(0);
    mode = kModePlaying;
    sendScriptCommand(args, argc);
}

// Returns false without touching the stream when the target lies outside the buffer. With the
// clock at 10000, 4000 buffered and the oldest message at 7000, targets 12000 and 8000 are inside,
// while 14000 and 6000 are not: the upper end is exclusive, the lower inclusive.
bool NetStream::seekWithinBufferFirst(uint32_t target, ScriptAtom* args, uint32_t argc)
{
    double now;
    {
        SectionScope hold(timeLock);
        now = streamTime * 1000.0;
    }
    const double buffered = playback.bufferedDuration();
    // The oldest message the queue holds: the back buffer's first, else the
    // smallest forward head.
    const WKMessage* oldest = playback.firstBackBufferMessage();
    // kNone stands for an empty queue. It has to compare above real time stamps, since the list
    // heads are merged into it with std::min.
    uint32_t oldestStamp = StreamPlaybackQueue::kNone;
    {
        SectionScope hold(playback.lock());
        if (oldest)
            oldestStamp = oldest->timestamp();
        for (const StreamMessageList& list : playback.lists) {
            if (list.head)
                oldestStamp = std::min(oldestStamp, list.head->timestamp());
        }
    }
    const double wanted = target;
    const bool ahead = wanted > now && wanted < now + buffered;
    const bool behind = wanted < now && oldestStamp != StreamPlaybackQueue::kNone && target >= oldestStamp;
    // A target equal to the current time is accepted even with nothing buffered, and counts as a
    // forward seek below.
    if (!ahead && !behind && wanted != now)
        return false;
    mode = kModePlaying;
    return seekInBuffer(target, args, argc, wanted >= now, false);
}

// The fixed name replaces script's own spelling in args[0]; the other values go out unchanged.
void NetStream::sendSeekCommand(const ScriptAtom* args, uint32_t argc, bool raw)
{
    // "seekRaw" serves the seek inside the buffer: the server goes on from
    // where the buffer ends.
    sendScriptCommand(args, argc, raw ? "seekRaw" : "seek");
}

void NetStream::pause(ScriptAtom* args, uint32_t argc)
{
    // Without a boolean the call toggles: a playing stream pauses and a paused one resumes.
    const bool explicitState = argc > 2 && isBoolean(args[2]);
    const bool wanted = explicitState ? args[2].boolValue() : !paused;
    // In the simple case no buffer is carried across the pause. The queue is reset, and script's
    // command goes to the server even when the state does not change.
    const bool simple = receiveQueue.dataArrived || (playback.bufferTimeMs != 0 && !playback.recordedContent);
    // The stream's sound channel is made by the playback queue when it
    // plays audio; until then there is no sound to pause or resume.
    if (simple) {
        if (wanted && !paused) {
            playback.reset(true, false);
            paused = 1;
        } else if (!wanted && paused) {
            if (peerMarks[2])
                playback.reset(false, false);
            paused = 0;
        }
        setVideoActive(!paused);
        timeMayJump = 1;
        setClientSeekActive(0);
        sendScriptCommand(args, argc);
        return;
    }
    bool becamePaused = false;
    bool resumeCounted = false;
    if (!paused) {
        if (wanted) {
            SectionScope hold(timeLock);
            // Notes the position of the pause in milliseconds, 12.5 seconds as 12500, while the
            // time lock keeps the clock still.
            seekTimeMs = saturatingTruncateToUint32(streamTime * 1000.0);
            playback.reset(true, true);
            paused = 1;
            becamePaused = true;
        } else {
            playback.pausedInBuffer = 1;
            SectionScope hold(playback.lock());
            playback.pauseSent = 1;
            // A pause(false) on a stream that is already playing has just set pausedInBuffer
            // itself. The flag keeps the end of the method from taking that for a real resume and
            // marking a play start.
            resumeCounted = true;
        }
    } else if (explicitState) {
        paused = wanted ? 1 : 0;
    } else {
        paused = 0;
    }
    setVideoActive(!paused);
    if (becamePaused) {
        playback.pausedInBuffer = 1;
        playback.bufferInUse = 1;
    }
    if (paused && !fileSource) {
        playback.pauseNotifyPending = 1;
        // The cap is twice the buffer time but at least 600000: a buffer time of 400000 gives
        // 800000, one of 10000 gives 600000. Above it the queue is reset and script's own pause
        // command is sent; otherwise the data stays and pauseRaw is sent.
        const uint32_t cap = std::max(kPausedBufferCapMs, 2 * playback.bufferTimeMs);
        if (playback.bufferedDuration() > cap) {
            playback.reset(true, false);
            sendScriptCommand(args, argc);
            ++playback.pauseRequestsInFlight;
        } else {
            sendPauseRawCommand(true);
        }
        return;
    }
    // Resuming over H.264 whose configuration must be given again: the
    // video restarts from its key frame.
    if (playback.seekFlags())
        playback.rewindToKeyFrame();
    // Recorded server content still held in the buffer resumes from there with pauseRaw. Other
    // content goes on to the plain pause command at the end.
    if (playback.bufferInUse && playback.recordedContent && !fileSource) {
        const bool keep = playback.pausedInBuffer != 0;
        playback.reset(false, keep);
        if (keep) {
            SectionScope hold(playback.lock());
            playback.pauseSent = 0;
        }
        playback.unpauseNotifyPending = 1;
        playback.playStartPending = 1;
        sendPauseRawCommand(false);
        return;
    }
    playback.unpauseNotifyPending = 1;
    if (playback.pausedInBuffer && !resumeCounted)
        playback.playStartPending = 1;
    sendPauseCommand(false);
    playback.resumeSent = 1;
}

// Reports the time of the last data received, not the time being played. The lock covers just the
// read and the flag and is released before the command is built. The caller must have made sure of
// a connection.
void NetStream::sendPauseCommand(bool pausing)
{
    int32_t lastReceived;
    {
        SectionScope hold(playback.lock());
        lastReceived = playback.lastReceivedTime;
        playback.pauseSent = 1;
    }
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom time;
    time.setDouble(lastReceived, &classic);
    const ScriptAtom values[] = {ScriptAtom::boolean(pausing), time.atom()};
    sendCommand("pause", 0, values, 2);
}

void NetStream::sendPauseRawCommand(bool pausing)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom time;
    time.setDouble(std::floor(streamTime * 1000.0), &classic);
    const ScriptAtom values[] = {ScriptAtom::boolean(pausing), time.atom()};
    sendCommand("pauseRaw", 0, values, 2);
}

// force skips only the test for buffered recorded content; file playback and a missing connection
// still send nothing.
void NetStream::sendPauseRequest(bool force)
{
    if (fileSource || !connection)
        return;
    if (!force && !(playback.bufferTimeMs != 0 && playback.bufferInUse && playback.recordedContent))
        return;
    ++playback.pauseRequestsInFlight;
    sendPauseCommand(true);
    // Cleared after sending, so another unforced request does nothing until the buffer is in use
    // again.
    playback.bufferInUse = 0;
}

// Tells the server to start or stop sending, along with the current pause state and the last
// received time. The flag and the time are handled under one lock, so both belong to the same
// moment.
void NetStream::sendTransmit(bool start)
{
    if (!connection)
        return;
    int32_t lastReceived;
    {
        SectionScope hold(playback.lock());
        transmitStopped = start ? 0 : 1;
        playback.pauseSent = 1;
        lastReceived = playback.lastReceivedTime;
    }
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom time;
    time.setDouble(lastReceived, &classic);
    const ScriptAtom values[] = {ScriptAtom::boolean(paused != 0), time.atom()};
    sendCommand(start ? "startTransmit" : "stopTransmit", 0, values, 2);
}
