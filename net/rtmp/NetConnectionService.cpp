// The connections' per-tick service pass, the stream queries the core
// player makes between passes, and the handlers named by a message.
#include "net/rtmp/NetConnection.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/RtmpPinList.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/GCRoot.h"

#include <memory>
#include <strings.h>

namespace {

// Caps the data messages one stream may deliver in a single pass, so a busy stream cannot hold up
// the streams and connections after it.
constexpr int kDeliveriesPerStream = 17;
constexpr int kSharedObjectMessagesPerPass = 16;
constexpr int8_t kTypeSharedObject = 19;
// The cap includes the method name, which is the first value, so a handler gets at most 63
// arguments.
constexpr int kMaxMessageValues = 64;
constexpr int32_t kTickLimit = 0x3FFFFFFF;

void destroyConnection(NetConnection** list, NetConnection* connection)
{
    unlinkConnection(list, connection);
    delete connection;
}

// Reports the end of a connection whose transport closed: "Closed" when it
// had connected, else "Failed".
void reportEnd(NetConnection* connection)
{
    if (!connection->scriptObject)
        return;
    if (connection->isConnected())
        NetConnection::notifyClosed(connection);
    else
        NetConnection::notifyConnectResult(connection, false);
}

// One connection's share of the pass; false when it was destroyed.
bool serviceOne(NetConnection** list, NetConnection* connection, bool* anyStreamWork, bool* hadConnections)
{
    // Queued input is handled before the transport checks below, so messages that arrived ahead of
    // a close are still processed in the pass that notices it.
    NetConnection::processCommands(connection);
    NetConnection::processStreamMessages(connection);
    NetConnection::processSharedObjectMessages(connection);
    NetConnection::deliverStatusCodes(connection);
    if (connection->isLocal) {
        for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream)
            stream->serviceFileSource();
        // A local connection is never tested for an open transport. It lives until it has neither
        // a stream nor a script object.
        if (!connection->streams && !connection->scriptObject) {
            destroyConnection(list, connection);
            return false;
        }
    } else if (!connection->keepsStreamsOnClose()) {
        if (!connection->io || !connection->io->isOpen()) {
            // Unlinking comes before the report because the report can run script: a callback that
            // walks the list no longer finds this connection. The delete comes last, since
            // reportEnd still reads the object.
            unlinkConnection(list, connection);
            reportEnd(connection);
            delete connection;
            return false;
        }
    } else if (!connection->io || !connection->io->isOpen()) {
        // This kind of connection outlives its transport while streams remain, so later passes
        // reach this point again. The flag, set before the report, keeps the end from being
        // reported twice.
        if (!connection->closeReported) {
            connection->closeReported = true;
            reportEnd(connection);
            if (connection->io)
                connection->io->writer().clearQueues();
        }
        // With the transport gone, the connection stays only while it has streams and no close was
        // requested. One with two streams left survives this pass and goes on to tick them.
        if (!connection->streams || connection->closeRequested) {
            destroyConnection(list, connection);
            return false;
        }
    }
    // A close that was put off is carried out here, after message delivery and before the streams
    // are ticked.
    for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream) {
        if (stream->takeClosePending())
            stream->close();
    }
    // Peer groups need a peer-to-peer session, which no transport makes.
    *anyStreamWork = NetConnection::tickStreams(connection) || *anyStreamWork;
    *hadConnections = true;
    return true;
}

}  // namespace

// Runs one pass over the list: pins the objects involved, services each connection that is not
// remoting, then drops the pins. hadConnections is reset here and becomes true once a connection
// survives its service. anyStreamWork is only ever raised, so the caller must set its starting
// value.
void NetConnection::serviceAll(RtmpPlayerServices* player, NetConnection** list, bool* anyStreamWork,
                               bool* hadConnections)
{
    bool ignoredWork = false;
    bool ignoredHad = false;
    // Either output may be null. A local then stands in, so the code below can write through both
    // pointers unconditionally.
    if (!anyStreamWork)
        anyStreamWork = &ignoredWork;
    if (!hadConnections)
        hadConnections = &ignoredHad;
    *hadConnections = false;
    RtmpPinList pins(player->rtmpCollector());
    player->setRtmpPinList(&pins);
    // Everything is pinned before the first connection is serviced, because script run for one
    // connection could release objects that belong to another.
    for (NetConnection* connection = *list; connection; connection = connection->next)
        pinForService(connection);
    for (NetConnection* connection = *list; connection;) {
        // Remoting connections are passed over and leave hadConnections alone, so a list holding
        // nothing else reports false.
        if (connection->isRemoting) {
            connection = connection->next;
            continue;
        }
        ScriptObject* object = connection->scriptObject;
        NetConnection* nextIfGone = nullptr;
        bool survived = true;
        player->inContentScope(object ? object->getPlayerSecurityContext() : nullptr, [&] {
            // The connection may go in its own service; the one after it
            // is read first (callbacks add new connections at the head).
            nextIfGone = connection->next;
            survived = serviceOne(list, connection, anyStreamWork, hadConnections);
        });
        // A surviving connection's link is read again after its service, so changes made to the
        // list meanwhile are seen. A destroyed one can't be read, hence the saved pointer.
        connection = survived ? connection->next : nextIfGone;
    }
    // The player must lose its pointer before pins, a local, goes out of scope.
    player->setRtmpPinList(nullptr);
    pins.clear();
}

void NetConnection::pinForService(NetConnection* connection)
{
    // The player has a pin list only while serviceAll runs; at other times this does nothing.
    RtmpPinList* pins = connection->player->rtmpPinList();
    if (!pins)
        return;
    pins->pin(connection->scriptObject);
    pins->pin(connection->scriptInstance());
    for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream) {
        pins->pin(stream->classicObject());
        pins->pin(stream->scriptInstanceObject());
    }
    // The player's shared objects pin themselves (pinSharedObject) when
    // they are built.
}

void NetConnection::pinSharedObject(NetConnection* connection, const void* classicObject, const void* scriptInstance)
{
    if (RtmpPinList* pins = connection->player->rtmpPinList()) {
        pins->pin(classicObject);
        pins->pin(scriptInstance);
    }
}

void NetConnection::processStreamMessages(NetConnection* connection)
{
    for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream) {
        // Delivery ends at the first call that returns false. With 20 messages waiting, 17 go out
        // now and 3 wait for the next pass.
        for (int k = 0; k < kDeliveriesPerStream && stream->deliverNextDataMessage(); ++k) {
        }
    }
}

void NetConnection::processSharedObjectMessages(NetConnection* connection)
{
    for (int k = 0; k < kSharedObjectMessagesPerPass; ++k) {
        // Taking a message passes ownership here, so it is deleted below whether or not it was
        // handed to the player. Empty messages are dropped without a call.
        WKMessage* message = connection->controlChannel.takeIncoming(kTypeSharedObject);
        if (!message)
            break;
        if (message->dataSize() != 0)
            connection->player->rtmpSharedObjectMessage(connection, message);
        deleteMessage(message);
    }
}

bool NetConnection::tickStreams(NetConnection* connection)
{
    bool work = false;
    // The call stands left of the || so that every stream is ticked. With the operands swapped,
    // the first stream reporting work would keep the later ones from running.
    for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream)
        work = stream->periodicWork(kTickLimit) || work;
    return work;
}

namespace {

// Every stream of the connections that are not remoting.
template <class Visit>
void forEachServedStream(NetConnection* list, Visit visit)
{
    for (NetConnection* connection = list; connection; connection = connection->next) {
        if (connection->isRemoting)
            continue;
        for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream)
            visit(stream);
    }
}

}  // namespace

double NetConnection::earliestStreamDeadline(NetConnection* list)
{
    // The largest unsigned 32-bit value doubles as the answer when no stream qualifies. With
    // streams due at 500 and 300, the result is 300.
    double earliest = 4294967295.0;
    forEachServedStream(list, [&](RtmpStreamServices* stream) {
        // A paused stream still counts when it has a hardware surface; a stream whose decoder is
        // not playing never does.
        if (!stream->videoDecoderPlaying() || (stream->isPaused() && !stream->hasHardwareSurface()))
            return;
        const double next = stream->nextServiceTime();
        if (next < earliest)
            earliest = next;
    });
    return earliest;
}

int NetConnection::countActiveVideoStreams(NetConnection* list)
{
    int count = 0;
    forEachServedStream(list, [&](RtmpStreamServices* stream) {
        // The condition adds 1 or 0. Unlike the deadline query, this one leaves out every paused
        // stream.
        count += stream->videoDecoderPlaying() && !stream->isPaused() && stream->hasHardwareSurface();
    });
    return count;
}

// The list must end with a null pointer. A null list or name matches nothing, and ASCII case is
// ignored.
bool nameInList(const char* const* list, const char* name)
{
    if (!list || !name)
        return false;
    for (; *list; ++list) {
        if (strcasecmp(*list, name) == 0)
            return true;
    }
    return false;
}

// Returns false without calling when the name is reserved. A null name counts as unlisted and is
// passed on to callMethod.
bool invokeUnlessListed(NetConnection* connection, ScriptObject* target, const char* name,
                        const ScriptAtom* arguments, int count, const char* const* reservedNames)
{
    if (!connection || nameInList(reservedNames, name))
        return false;
    return connection->callMethod(target, name, arguments, count);
}

// Decodes the payload as a run of values: the first names the method, the rest are its arguments.
// All of it runs in the target's security context, and nothing is called if the name is reserved.
void NetConnection::invokeFromMessage(NetConnection* connection, ScriptObject* target, const uint8_t* payload,
                                      uint32_t length, const char* const* reservedNames)
{
    if (!connection || !target)
        return;
    RtmpPlayerServices* player = connection->player;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    player->inContentScope(target->getPlayerSecurityContext(), [&] {
        std::unique_ptr<WKScriptVariableParser> reader =
            player->newRtmpCommandReader(connection->scriptInstance(), payload, length);
        if (!reader)
            return;
        // The values live outside the collected heap while later ones are
        // read (a long string or a large object can start a collection): a
        // root over the array keeps the earlier ones alive.
        auto values = std::make_unique<RCScriptAtom[]>(kMaxMessageValues);
        // Declared after values, so it is destroyed first and the root never covers freed memory.
        const Krgc::GCRoot held(player->rtmpCollector(), values.get(), sizeof(RCScriptAtom) * kMaxMessageValues);
        int count = 0;
        while (count < kMaxMessageValues && reader->remaining() > 0) {
            reader->serializeAtomAndReset(&values[count], false);
            // The value that failed is not counted, but those before it stay in use: a name, two
            // good arguments and a broken third still make a call with two arguments.
            if (reader->error())
                break;
            ++count;
        }
        if (count == 0 || !values[0].atom().isStringType())
            return;
        rtmpwire::OwnedText name(classic.atomToNewCString(values[0].atom()));
        if (!name.get() || nameInList(reservedNames, name.get()))
            return;
        ScriptAtom arguments[kMaxMessageValues];
        // Shifts the values down by one to leave out the name, so values[1] becomes arguments[0].
        // The rooted array must outlive the call, as it keeps these objects alive.
        for (int k = 1; k < count; ++k)
            arguments[k - 1] = values[k].atom();
        connection->callMethod(target, name.get(), arguments, count - 1);
    });
}
