// Publishing on a peer publisher (the stream serves its subscribers itself)
// and on a group stream (the peer layer carries the media), unpublishing
// both, and playing a group stream. A peer publisher's name is unique on
// its connection: the newest publisher of a name wins and the older one
// gives it up and closes. Its subscribers move between the peer layer's
// unconnected list and its peerStreams as names come and go.
#include "media/streams/NetStream.h"
#include "media/streams/StreamPeerLayer.h"
#include "media/streams/StreamPeerNames.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"

#include <string>

namespace publishgroups {

// The publish name argument as text; empty when it is not a non-empty
// string.
std::string nameArgument(NetConnection* connection, const ScriptAtom* args, uint32_t argc)
{
    if (argc < 3 || !args[2].isStringType() || !connection || !connection->player)
        return {};
    rtmpwire::OwnedText text(connection->player->rtmpClassicPlayer().atomToNewCString(args[2]));
    return text.get() ? std::string(text.get()) : std::string();
}

}  // namespace publishgroups

// Subscribers keep their peerPlayName and so go on waiting for that name. Slots are set to null
// and the list keeps its length, so every loop over peerStreams has to skip null entries.
void NetStream::returnPeerSubscribers(const char* description)
{
    rtmpwire::SectionScope hold(peerLock);
    for (NetStream*& subscriber : peerStreams) {
        if (!subscriber)
            continue;
        // Told inside the lock: the list changes in the same step.
        subscriber->sendStatus("status", "NetStream.Play.UnpublishNotify", description);
        if (peerLayer)
            peerLayer->unconnectedPeerStreams.push_back(subscriber);
        subscriber = nullptr;
    }
}

// The mode decides what is done, so it must be set before the call: idle means unpublish, anything
// else publish. A group stream hands both to the peer layer; a peer publisher does the work here.
void NetStream::publishToPeers(const ScriptAtom* args, uint32_t argc)
{
    using publishpeer::describedName;
    using publishpeer::sameName;
    const std::string given = publishgroups::nameArgument(connection, args, argc);
    if (isGroupStream() && !peerPublisher) {
        if (mode == kModeIdle) {
            const std::string description = describedName(publishName) + " is now unpublished.";
            if (peerLayer)
                peerLayer->unpublishGroupStream(this);
            publishName.clear();
            postStatusEvent("NetStream.Unpublish.Success", "status", description.c_str(), nullptr);
            return;
        }
        // An empty name is refused before the layer is asked. On failure publishName stays as it
        // was.
        if (given.empty() || !peerLayer || !peerLayer->publishGroupStream(this, given.c_str())) {
            postStatusEvent("NetStream.Publish.BadName", "error", nullptr, nullptr);
            return;
        }
        publishName = ("/" + given).c_str();
        postStatusEvent("NetStream.Publish.Start", "status", (given + " is now published.").c_str(), nullptr);
        return;
    }
    if (mode == kModeIdle) {
        // Built before the name is cleared, since the events below still need it.
        const std::string description = describedName(publishName) + " is now unpublished.";
        bool anyone = false;
        // Walks the connection's streams instead of peerStreams, so that subscribers which asked
        // for the name but are still waiting are told too.
        for (NetStream* subscriber : publishpeer::streamsOf(connection)) {
            if (subscriber == this || !sameName(subscriber->peerPlayName, publishName))
                continue;
            {
                rtmpwire::SectionScope hold(peerLock);
                // Only a subscriber that was really on this list is moved, so one already waiting
                // is not entered a second time.
                if (publishpeer::removeFrom(&peerStreams, subscriber, true) && peerLayer)
                    peerLayer->unconnectedPeerStreams.push_back(subscriber);
            }
            subscriber->sendStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
            anyone = true;
        }
        if (anyone)
            sendStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
        publishName.clear();
        postStatusEvent("NetStream.Unpublish.Success", "status", description.c_str(), nullptr);
        return;
    }
    if (given.empty()) {
        postStatusEvent("NetStream.Publish.BadName", "error", nullptr, nullptr);
        return;
    }
    ZinthString name(given[0] == '/' ? "" : "/");
    name.append(given.c_str());
    const std::string shown = describedName(name);
    // The name's older publisher on this connection gives it up.
    for (NetStream* other : publishpeer::streamsOf(connection)) {
        if (other == this || !other->peerPublisher || other->mode == kModeIdle || !sameName(other->publishName, name) ||
            !publishpeer::isListed(connection, other))
            continue;
        const std::string description = shown + " is now unpublished.";
        // The older publisher's subscribers must be back on the waiting list before the loop
        // further down, which takes them over by name for this stream.
        other->returnPeerSubscribers(description.c_str());
        other->postStatusEvent("NetStream.Unpublish.Success", "status", description.c_str(), nullptr);
        other->close();
    }
    const std::string oldDescription = describedName(publishName) + " is now unpublished.";
    if (publishName.length() > 0)
        postStatusEvent("NetStream.Unpublish.Success", "status", oldDescription.c_str(), nullptr);
    publishName = name;
    // Also releases subscribers when the stream changes its name. Going from "/a" to "/b" leaves
    // those of "/a" waiting; if the name is the same, the loop below takes them back.
    returnPeerSubscribers(oldDescription.c_str());
    const std::string published = shown + " is now published.";
    bool accepted = false;
    for (NetStream* subscriber : publishpeer::streamsOf(connection)) {
        if (subscriber == this || !sameName(subscriber->peerPlayName, name) ||
            !publishpeer::isListed(connection, subscriber))
            continue;
        // A refused subscriber stays on the waiting list and keeps its name.
        if (!onPeerConnect(subscriber)) {
            subscriber->sendStatus("error", "NetStream.Play.Failed", nullptr);
            continue;
        }
        {
            rtmpwire::SectionScope hold(peerLock);
            // The removal doubles as the test: only a stream that was waiting is added, which
            // keeps duplicates out of peerStreams.
            if (peerLayer && publishpeer::removeFrom(&peerLayer->unconnectedPeerStreams, subscriber, false)) {
                const double now = publishClock.timeNow() / 1000.0;
                rtmpwire::SectionScope time(subscriber->timeLock);
                // Moves the start forward by the time spent waiting. With publishStartTime 2.0,
                // peerStartTime 10.0 and a clock at 14.0, the new start is 6.0. The subscriber's
                // time lock is taken inside the publisher's peerLock.
                subscriber->publishStartTime += now - subscriber->peerStartTime;
                peerStreams.push_back(subscriber);
            }
        }
        subscriber->beginPeerStream();
        subscriber->sendStatus("status", "NetStream.Play.PublishNotify", published.c_str());
        accepted = true;
    }
    if (accepted)
        sendStatus("status", "NetStream.Play.PublishNotify", published.c_str());
    // Posted even when no subscriber was waiting or accepted, as publishing does not depend on
    // having an audience.
    postStatusEvent("NetStream.Publish.Start", "status", published.c_str(), nullptr);
}

void NetStream::playFromGroup(const ScriptAtom* args, uint32_t argc)
{
    if (argc < 3)
        return;
    // Either boolean stops group playback, unlike handlePeerPlay, where only false does. Other
    // types that are not strings are ignored.
    if (args[2].typeCode() == ScriptAtom::kTypeBoolean) {
        if (peerLayer)
            peerLayer->stopGroupPlay(this);
        return;
    }
    if (!args[2].isStringType())
        return;
    const std::string given = publishgroups::nameArgument(connection, args, argc);
    // An empty name is not refused here but passed on, and the layer's answer decides.
    if (!peerLayer || !peerLayer->playGroupStream(this, given.c_str())) {
        postStatusEvent("NetStream.Play.Failed", "error", nullptr, nullptr);
        return;
    }
    postStatusEvent("NetStream.Play.Reset", "status", nullptr, nullptr);
    postStatusEvent("NetStream.Play.Start", "status", nullptr, nullptr);
    // Read before the reset, because the reset takes it as an argument and the step after it
    // depends on the earlier state.
    const bool keep = playback.pausedInBuffer != 0;
    playback.reset(false, keep);
    if (keep) {
        rtmpwire::SectionScope hold(playback.lock());
        // With the mark gone, the next updateTime that sets the time directly also ends the
        // permission to jump.
        playback.pauseSent = 0;
    }
}
