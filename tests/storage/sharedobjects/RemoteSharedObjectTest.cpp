// Remote shared objects over a recording connection: the use, update and
// release messages, the events from the server applied to "data" with the
// sync list, the per-property states through change, success, reject and
// remove, the dispatch's drops, disconnect and a closed connection; two
// clients through a relaying server; and received messages as outside
// bytes (broken ones change nothing; a seeded fuzz with megabyte names and
// values and 100,000-deep values, each within a time bound).
#include "tests/storage/sharedobjects/SharedObjectTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "player/classic/model/ScriptVariable.h"
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "tests/storage/sharedobjects/SharedObjectNativeCall.h"

#include <cstring>
#include <map>
#include <random>

namespace remote_so_test {

// Drives remote shared objects over a connection that keeps what they send, with these codes as
// the byte in front of an event. Bytes builds the server's side of the talk, which the registry
// dispatches to an object, and parseSent takes apart what an object sent. Tests then read the
// script calls the services noted, the state bits of the properties and the flags of the object.
// An object applies server events once its use success has come, and holds back a further update
// until the last is acknowledged, so the order of sends and receives in a test matters.
constexpr uint8_t kUse = 1, kRelease = 2, kRequestChange = 3, kChange = 4, kSuccess = 5, kSend = 6, kStatus = 7,
                  kClear = 8, kRemove = 9, kRequestRemove = 10, kUseSuccess = 11;

// Big-endian bytes of a message under construction.
struct Bytes {
    // The appenders below return this same object so that calls chain. A chain begun on a
    // temporary is copied into a named Bytes or passed on within the same expression; a reference
    // kept to it would outlive the temporary.
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { u8(uint8_t(v >> 8)); return u8(uint8_t(v)); }
    Bytes& u32(uint32_t v) { u16(uint16_t(v >> 16)); return u16(uint16_t(v)); }
    // The length prefix has 16 bits, so 65535 bytes is the longest text it can describe: 65536
    // would be written as length 0 with the bytes still following.
    Bytes& text(const std::string& s) { u16(uint16_t(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
    Bytes& raw(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
    // Writes the type byte 0 and then the eight bytes of the double, high half first. The bits are
    // copied into an integer so that the shifts give the same order on any host: 1.0 becomes 00 3F
    // F0 and six zero bytes.
    Bytes& number(double x)
    {
        u8(0);
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        u32(uint32_t(bits >> 32));
        return u32(uint32_t(bits));
    }
    // A string as a value has the type byte 2 before its text, unlike property names, which are
    // bare text: "b" is 02 00 01 62.
    Bytes& string(const std::string& s) { u8(2); return text(s); }
    // The 32-bit length counts the payload alone, not the five bytes of type and length. A success
    // for "x" is 05, 00 00 00 03, 00 01 78; an empty payload, written {} by callers, gives length
    // 0.
    Bytes& event(uint8_t type, const Bytes& payload) { u8(type); u32(uint32_t(payload.b.size())); return raw(payload.b); }
};

// Name, version, flags and a last word of 0, to which the events are appended. For "game" this is
// 2 + 4 + 12 = 18 bytes. The flags must agree with the persistence of the object, or the dispatch
// drops the message.
Bytes header(const std::string& name, uint32_t version = 1, uint32_t flags = 0)
{
    Bytes h;
    h.text(name).u32(version).u32(flags).u32(0);
    return h;
}

// The payload of a change event: the bare name, then the typed value. For a one-letter name that
// is 3 + 9 = 12 bytes.
Bytes pair(const std::string& name, double value)
{
    Bytes p;
    p.text(name).number(value);
    return p;
}

// One event of a sent message.
struct SentEvent {
    uint8_t type;
    // A copy of the bytes, so a test can look at it after the send has returned.
    std::vector<uint8_t> payload;
};
struct Sent {
    uint8_t kind;
    // The name as sent, so for a use message with parameters it includes them, as in "room?a=1".
    std::string name;
    std::vector<SentEvent> events;
};

// Reverses the layout that header() and event() write, for messages an object under test has
// produced. The kind is needed because it decides where the name starts.
Sent parseSent(uint8_t kind, const uint8_t* body, uint32_t length)
{
    Sent out{kind, {}, {}};
    // An AMF3 message carries one format byte before the name; without this step the name's length
    // would be read one byte too early.
    uint32_t at = kind == SharedObjectConnection::kKindAmf3 ? 1 : 0;
    const uint32_t n = (uint32_t(body[at]) << 8) | body[at + 1];
    out.name.assign(reinterpret_cast<const char*>(body + at + 2), n);
    // Steps over the name's length and text and the three 32-bit words after it. For "game" in
    // AMF0 the first event is at 18.
    at += 2 + n + 12;
    // An event needs at least its five header bytes, so the loop ends at the end of the body. A
    // message without events gives an empty list.
    while (at + 5 <= length) {
        const uint32_t len = (uint32_t(body[at + 1]) << 24) | (uint32_t(body[at + 2]) << 16) |
                             (uint32_t(body[at + 3]) << 8) | body[at + 4];
        out.events.push_back({body[at], std::vector<uint8_t>(body + at + 5, body + at + 5 + len)});
        // A request to change "x" to a number has 12 payload bytes, so the next event starts 17
        // bytes on.
        at += 5 + len;
    }
    return out;
}

// Takes the place of the network: outgoing messages are parsed and kept, and tests set the clock
// and the encoding through the fields. It has one fixed URI, against which connect compares the
// URI of an object.
class RecordingConnection final : public SharedObjectConnection {
public:
    // A connection that goes tells the registry of its objects, as a
    // closing connection does.
    ~RecordingConnection() override
    {
        // The registry pointer is null until a fixture sets it. It must be null again if the
        // registry is destroyed first, because this destructor calls through it.
        if (registry)
            registry->connectionClosed(this);
    }
    std::string sharedObjectConnectionUri() override { return "rtmp://localhost/app"; }
    uint32_t sharedObjectConnectionEncoding() override { return encoding; }
    SecurityContext* sharedObjectConnectionContext() override { return nullptr; }
    // Time stands still unless a test moves it, which lets the pacing tests check an interval to
    // the millisecond.
    uint32_t sharedObjectNetworkTimer() override { return now; }
    void sendSharedObjectMessage(uint8_t kind, const uint8_t* body, uint32_t length) override
    {
        // The message is recorded before the hook runs, so a hook that answers at once already
        // finds it in the list.
        sent.push_back(parseSent(kind, body, length));
        if (onSend)
            onSend(kind, body, length);
    }
    std::vector<uint8_t> types(size_t i) const
    {
        // Gives the event codes of one message in order. The index is checked by at(), so asking
        // for a message that was not sent throws and fails the test instead of reading past the
        // list.
        std::vector<uint8_t> t;
        for (const auto& e : sent.at(i).events)
            t.push_back(e.type);
        return t;
    }

    SharedObjectRegistry* registry = nullptr;
    // With 0 the dispatch refuses AMF3 kinds; the tests set 3 to have them accepted.
    uint32_t encoding = 0;
    uint32_t now = 1000;
    std::vector<Sent> sent;
    // Runs inside the send call. Whatever it dispatches reaches the objects before the sender's
    // own update has returned.
    std::function<void(uint8_t, const uint8_t*, uint32_t)> onSend;
};

class RemoteSharedObjectTest : public SharedObjectTest {
protected:
    // A remote object of the name on the connection, in step after its use
    // success unless told otherwise.
    SharedObject* remote(const std::string& name, RecordingConnection& connection, bool synced = true)
    {
        auto* so = new SharedObject(services.get(), registry.get());
        // The fixture takes ownership at once, while the returned pointer merely refers to the
        // object; clearing the list leaves it dangling.
        owned.emplace_back(so);
        so->m_name = name;
        so->m_object = newObject();
        so->resetData();
        registry->add(so);
        connection.registry = registry.get();
        so->connectRemote(&connection, "");
        if (synced) {
            // This must be an EXPECT: an ASSERT returns without a value, which does not compile in
            // a function that returns a pointer.
            EXPECT_TRUE(receive(connection, header(name).event(kUseSuccess, {})));
        }
        return so;
    }
    // The result is true when an object took the message. It is false both when no object matches
    // and when the matching object finds the message broken.
    bool receive(RecordingConnection& connection, const Bytes& message, uint8_t kind = SharedObjectConnection::kKindAmf0)
    {
        return registry->dispatchRemoteMessage(kind, message.b.data(), uint32_t(message.b.size()), &connection);
    }
    // A local change of data.name, as the change hooks mark it.
    void change(SharedObject* so, const char* n, ScriptAtom value)
    {
        // A plain set() leaves the state of the property untouched, as if server and client agreed
        // on it. Marking the record and raising the pending flag are what make it a local change
        // that an update will pick up.
        ScriptVariable* record = set(so->dataObject(), n, value);
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_NE(record, nullptr);
        record->markState(gc);
        so->m_changesPending = true;
    }
    // Bit 0 means changed here and not yet sent, bit 1 sent and not yet confirmed, both together
    // changed again while waiting, and 0 in step. A missing property gives 0xFF, so it cannot be
    // mistaken for one in step.
    uint8_t state(SharedObject* so, const char* n)
    {
        ScriptVariable* record = so->dataObject()->findVariable(name(n));
        return record ? record->getStateByte() : 0xFF;
    }
    // The codes (and names) of the last onSync list.
    std::vector<std::string> lastSync()
    {
        std::vector<std::string> out;
        for (auto it = services->calls.rbegin(); it != services->calls.rend(); ++it) {
            if (it->name != "onSync")
                continue;
            ScriptObject* list = it->first.objectValue();
            for (int32_t i = 0; list && i < list->getLength(); ++i) {
                ScriptAtom info;
                list->getElement(i, &info);
                ScriptObject* o = info.objectValue();
                std::string entry = textOf(o, "code");
                if (o->findVariable(name("name")))
                    entry += ":" + textOf(o, "name");
                if (o->findVariable(name("oldValue")))
                    entry += ":" + textOf(o, "oldValue");
                out.push_back(entry);
            }
            return out;
        }
        return {"(no onSync)"};
    }
    int count(const char* method)
    {
        int n = 0;
        for (const auto& c : services->calls)
            n += c.name == method;
        return n;
    }
    void TearDown() override
    {
        // The objects hold plain pointers to the services and the registry, so they are destroyed
        // before the base fixture is torn down.
        owned.clear();
        SharedObjectTest::TearDown();
    }

    std::vector<std::unique_ptr<SharedObject>> owned;
};

// Follows one object from its use message through paced and forced updates to its release. The
// count of sent messages is the main check: 1 after connecting, 2 after the paced update, 4 after
// closing.
TEST_F(RemoteSharedObjectTest, UseUpdateAndReleaseMessages)
{
    RecordingConnection connection;
    // Left out of step, so that the flags can be seen while the object still waits for its use
    // success.
    SharedObject* so = remote("game", connection, false);
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].kind, SharedObjectConnection::kKindAmf0);
    EXPECT_EQ(connection.sent[0].name, "game");
    EXPECT_EQ(connection.types(0), std::vector<uint8_t>{kUse});
    EXPECT_TRUE(so->m_awaitingAck && so->m_awaitingInitialSync);
    // The parameters follow the name in the use message alone.
    RecordingConnection other;
    // Built by hand because remote() connects without parameters, and because the encoding has to
    // be set before the connect that chooses the message kind.
    auto* withParameters = new SharedObject(services.get(), registry.get());
    owned.emplace_back(withParameters);
    withParameters->m_name = "room";
    withParameters->m_object = newObject();
    withParameters->m_objectEncoding = 3;
    withParameters->resetData();
    registry->add(withParameters);
    other.registry = registry.get();
    withParameters->connectRemote(&other, "a=1");
    EXPECT_EQ(other.sent[0].name, "room?a=1");
    EXPECT_EQ(other.sent[0].kind, SharedObjectConnection::kKindAmf3);

    ASSERT_TRUE(receive(connection, header("game").event(kUseSuccess, {})));
    EXPECT_FALSE(so->m_awaitingAck || so->m_awaitingInitialSync);
    EXPECT_EQ(lastSync(), std::vector<std::string>{}) << "use success forces an empty sync";

    // Updates are paced by the interval unless forced; an infinite one
    // sends only forced updates.
    so->m_updateIntervalMs = 100;
    // Gives the interval a known start. After 99 ms nothing goes out and after 100 ms the update
    // does, so an elapsed time equal to the interval is enough.
    so->m_lastSendTime = connection.now;
    change(so, "x", num(1));
    connection.now += 99;
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_EQ(connection.sent.size(), 1u);
    connection.now += 1;
    registry->service(SharedObjectRegistry::kServiceFrame);
    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(connection.types(1), std::vector<uint8_t>{kRequestChange});
    EXPECT_EQ(state(so, "x"), ScriptVariable::kStateBit1);
    // The success ends the wait for the acknowledgement; while that wait lasts, not even a forced
    // update is sent.
    ASSERT_TRUE(receive(connection, header("game").event(kSuccess, Bytes().text("x"))));
    so->m_updateIntervalMs = INFINITY;
    change(so, "y", num(2));
    connection.now += 100000;
    so->sendUpdate(false);
    EXPECT_EQ(connection.sent.size(), 2u);
    // Closing forces out the pending change of y, which the infinite interval held back, and then
    // sends the release. In the other order the server would hear of the change after the object
    // had left.
    so->closeRemote();
    ASSERT_EQ(connection.sent.size(), 4u);
    EXPECT_EQ(connection.types(2), std::vector<uint8_t>{kRequestChange});
    EXPECT_EQ(connection.types(3), std::vector<uint8_t>{kRelease});
    EXPECT_FALSE(so->isConnected());
}

// Traces the state of x: bit 1 once sent, both bits after the second change, bit 0 after the first
// success, and 0 after the second. The success clears just the sent bit, so the newer value 2 is
// not lost.
TEST_F(RemoteSharedObjectTest, APropertyChangedTwiceBeforeItsConfirmationIsSentAgainAfterTheSuccess)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    change(so, "x", num(1));
    so->sendUpdate(true);
    ASSERT_EQ(connection.sent.size(), 2u);
    change(so, "x", num(2));
    EXPECT_EQ(state(so, "x"), ScriptVariable::kStateBit0 | ScriptVariable::kStateBit1);
    // Even a forced update has to wait, so one change request at most is unconfirmed here.
    so->sendUpdate(true);
    EXPECT_EQ(connection.sent.size(), 2u) << "awaiting the acknowledgement";
    ASSERT_TRUE(receive(connection, header("game").event(kSuccess, Bytes().text("x"))));
    EXPECT_EQ(state(so, "x"), ScriptVariable::kStateBit0);
    EXPECT_EQ(lastSync(), std::vector<std::string>{}) << "no success is reported for a property changed again";
    so->sendUpdate(true);
    ASSERT_EQ(connection.sent.size(), 3u);
    EXPECT_EQ(connection.types(2), std::vector<uint8_t>{kRequestChange});
    ASSERT_TRUE(receive(connection, header("game").event(kSuccess, Bytes().text("x"))));
    EXPECT_EQ(state(so, "x"), 0);
    EXPECT_EQ(lastSync(), std::vector<std::string>{"success:x"});
}

// The rows share one object and run in order, so they build on each other: "kept" goes from 5 to 6
// in the second row and is deleted in the fourth. A row added or moved has to respect that.
TEST_F(RemoteSharedObjectTest, ServerEventsChangeDataAndListTheirCodes)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    set(so->dataObject(), "kept", num(5));
    // "mine" is marked as a local change while "kept" is not. That difference alone makes the
    // server's change of one a reject and of the other a plain change.
    change(so, "mine", num(1));
    const struct {
        const char* label;
        Bytes events;
        std::vector<std::string> sync;
    } rows[] = {
        {"a new property", Bytes().event(kChange, pair("fresh", 3)), {"change:fresh"}},
        {"a property in step", Bytes().event(kChange, pair("kept", 6)), {"change:kept:5"}},
        {"an unconfirmed local change is rejected", Bytes().event(kChange, pair("mine", 9)), {"reject:mine:1"}},
        {"remove", Bytes().event(kRemove, Bytes().text("kept")), {"delete:kept"}},
        {"remove of a missing name lists nothing", Bytes().event(kRemove, Bytes().text("none")), {}},
        {"an unknown event is skipped", Bytes().event(42, Bytes().u32(7)).event(kChange, pair("z", 1)), {"change:z"}},
        {"clear", Bytes().event(kClear, {}), {"clear"}},
    };
    // The unknown event 42 has a length like any other, so its four bytes can be stepped over and
    // the change of z behind it is still read.
    for (const auto& row : rows) {
        Bytes message = header("game");
        message.raw(row.events.b);
        const int syncs = count("onSync");
        ASSERT_TRUE(receive(connection, message)) << row.label;
        // An empty list is not reported (nothing forces the call).
        EXPECT_EQ(count("onSync"), syncs + (row.sync.empty() ? 0 : 1)) << row.label;
        if (!row.sync.empty()) {
            EXPECT_EQ(lastSync(), row.sync) << row.label;
        }
    }
    // Clearing replaces the data object, so a test must ask dataObject() again instead of keeping
    // an older pointer.
    EXPECT_EQ(so->dataObject()->findVariable(name("fresh")), nullptr) << "clear made a new data object";
    EXPECT_TRUE(so->m_dirty);
    // The version and reserved word come from the message.
    ASSERT_TRUE(receive(connection, header("game", 77).event(kChange, pair("v", 1))));
    EXPECT_EQ(so->m_version, 77u);
}

// Every event of a message is read before any is applied, and the values
// wait outside the collected heap meanwhile: with every allocation running a
// full collection, the values read first must still be there to apply.
TEST_F(RemoteSharedObjectTest, ValuesReadBeforeAMessagesLaterEventsSurviveTheirCollections)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    // "held" is read first and "later3" last. The allocations for the events between them are what
    // could collect the early values before they are applied.
    Bytes message = header("game");
    message.event(kChange, Bytes().text("held").string("a short value"));
    message.event(kSend, Bytes().string("shout").string("an argument").string("a second"));
    const std::string longer(1000, 'm');
    for (int i = 0; i < 4; ++i)
        message.event(kChange, Bytes().text("later" + std::to_string(i)).string(longer));
    // Switched on after the object is built and connected, so the full collections fall on the
    // reading and applying of this message.
    gc->becomeGreedy();
    ASSERT_TRUE(receive(connection, message));
    ScriptVariable* held = so->dataObject()->findVariable(name("held"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(text(held->m_value.atom()), "a short value");
    ASSERT_EQ(count("shout"), 1);
    std::string argument;
    // The call is found by its name, since the changes in the same message can add calls of their
    // own.
    for (const auto& call : services->calls) {
        if (call.name == "shout")
            argument = call.firstText;
    }
    EXPECT_EQ(argument, "an argument");
    ScriptVariable* last = so->dataObject()->findVariable(name("later3"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(text(last->m_value.atom()), longer);
}

// An undefined value cannot be sent as a change, so the update asks for a removal instead. The
// property stays in the data until the server confirms, and the success then deletes it rather
// than just clearing its state.
TEST_F(RemoteSharedObjectTest, UndefinedSendsARequestRemoveWhoseSuccessDeletesTheProperty)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    change(so, "gone", ScriptAtom::undefined());
    so->sendUpdate(true);
    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(connection.types(1), std::vector<uint8_t>{kRequestRemove});
    ASSERT_TRUE(receive(connection, header("game").event(kSuccess, Bytes().text("gone"))));
    EXPECT_EQ(so->dataObject()->findVariable(name("gone")), nullptr);
    EXPECT_EQ(lastSync(), std::vector<std::string>{"success:gone"});
    EXPECT_FALSE(so->m_awaitingAck);
}

// The message is accepted, so the result is true, but its events are passed over while the object
// waits for its first sync.
TEST_F(RemoteSharedObjectTest, EventsBeforeTheUseSuccessHaveNoEffect)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection, false);
    ASSERT_TRUE(receive(connection, header("game")
                                        .event(kChange, pair("early", 1))
                                        .event(kClear, {})
                                        .event(kStatus, Bytes().text("X.Code").text("status"))));
    EXPECT_EQ(so->dataObject()->findVariable(name("early")), nullptr);
    EXPECT_EQ(count("onSync") + count("onStatus"), 0);
    EXPECT_TRUE(so->m_awaitingInitialSync);
    // Events take effect in their order: the use success opens the object, and the change after it
    // in the same message is applied. Both end in a single sync list.
    ASSERT_TRUE(receive(connection, header("game").event(kUseSuccess, {}).event(kChange, pair("late", 2))));
    EXPECT_EQ(lastSync(), std::vector<std::string>{"change:late"});
}

TEST_F(RemoteSharedObjectTest, ASendCallsTheHandlerWithItsArgumentsInACallback)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    std::vector<bool> inCallback;
    // The hook samples the flag while a handler runs, since it is already reset when the dispatch
    // returns. Its two entries also show that neither message led to a further call such as
    // onSync.
    services->onCall = [&] { inCallback.push_back(so->m_inCallback); };
    ASSERT_TRUE(receive(connection, header("game").event(kSend, Bytes().string("shout").number(42).string("b"))));
    ASSERT_EQ(count("shout"), 1);
    // The first value of the payload names the handler, so the first argument it receives is the
    // second value, 42.
    EXPECT_EQ(services->calls.back().firstText, "42");
    ASSERT_TRUE(receive(connection, header("game").event(kStatus, Bytes().text("SharedObject.X").text("status"))));
    EXPECT_EQ(count("onStatus"), 1);
    EXPECT_EQ(inCallback, (std::vector<bool>{true, true}));
    EXPECT_FALSE(so->m_inCallback);
}

// Counts the calls before and after, so a dropped message is shown to make no report either, in
// contrast to a broken one for a matching object, which raises an error status.
TEST_F(RemoteSharedObjectTest, MessagesForOtherObjectsConnectionsOrFormatsAreDropped)
{
    RecordingConnection connection;
    RecordingConnection other;
    SharedObject* so = remote("game", connection);
    const size_t calls = services->calls.size();
    EXPECT_FALSE(receive(other, header("game").event(kChange, pair("x", 1))));
    EXPECT_FALSE(receive(connection, header("nothing").event(kChange, pair("x", 1))));
    EXPECT_FALSE(receive(connection, header("game", 1, 2).event(kChange, pair("x", 1)))) << "persistent differs";
    // AMF3 kinds: the format byte 0 and a connection of encoding 3.
    Bytes amf3 = Bytes().u8(0);
    amf3.raw(header("game").event(kChange, pair("x", 1)).b);
    // Refused because the connection's encoding is still 0. The same bytes are taken at the end,
    // as AMF3 data, once the encoding is 3.
    EXPECT_FALSE(receive(connection, amf3, SharedObjectConnection::kKindAmf3));
    connection.encoding = 3;
    Bytes badFormat = Bytes().u8(1);
    badFormat.raw(header("game").event(kChange, pair("x", 1)).b);
    EXPECT_FALSE(receive(connection, badFormat, SharedObjectConnection::kKindAmf3Data));
    EXPECT_EQ(services->calls.size(), calls);
    EXPECT_EQ(so->dataObject()->findVariable(name("x")), nullptr);
    EXPECT_TRUE(receive(connection, amf3, SharedObjectConnection::kKindAmf3Data));
    EXPECT_NE(so->dataObject()->findVariable(name("x")), nullptr);
}

// Losing the connection leaves the fate of a sent change unknown, so bit 1 turns back into bit 0
// and the change is pending again. Both objects of the connection are disconnected by one call.
TEST_F(RemoteSharedObjectTest, DisconnectAndAClosedConnectionReturnSentPropertiesToChanged)
{
    RecordingConnection connection;
    SharedObject* a = remote("a", connection);
    SharedObject* b = remote("b", connection);
    change(a, "x", num(1));
    a->sendUpdate(true);
    EXPECT_EQ(state(a, "x"), ScriptVariable::kStateBit1);
    registry->connectionClosed(&connection);
    EXPECT_FALSE(a->isConnected() || b->isConnected());
    EXPECT_EQ(state(a, "x"), ScriptVariable::kStateBit0);
    EXPECT_TRUE(a->m_changesPending);
    EXPECT_FALSE(receive(connection, header("a").event(kChange, pair("y", 1))));
    // After the next connect they go out again.
    a->connectRemote(&connection, "");
    ASSERT_TRUE(receive(connection, header("a").event(kUseSuccess, {})));
    // Counted after the reconnect, whose use message would otherwise be taken for the update.
    const size_t before = connection.sent.size();
    a->sendUpdate(true);
    ASSERT_EQ(connection.sent.size(), before + 1);
    EXPECT_EQ(connection.types(before), std::vector<uint8_t>{kRequestChange});
}

TEST_F(RemoteSharedObjectTest, TwoClientsThroughARelayingServer)
{
    // The server confirms a change to its sender and relays it to the
    // other client as a change.
    RecordingConnection first;
    RecordingConnection second;
    SharedObject* one = remote("room", first);
    // Both objects have the same name in the same registry; the connection a message arrives on
    // tells them apart.
    SharedObject* two = remote("room", second);
    // Returns a hook that keeps references to the two connections and the fixture, which outlast
    // its use. It answers inside the send, so the sender must have marked its properties as sent
    // before it calls the connection.
    auto relay = [&](RecordingConnection& from, RecordingConnection& to) {
        return [&](uint8_t, const uint8_t* body, uint32_t length) {
            const Sent sent = parseSent(SharedObjectConnection::kKindAmf0, body, length);
            Bytes success = header(sent.name);
            Bytes change = header(sent.name);
            for (const auto& e : sent.events) {
                if (e.type != kRequestChange)
                    continue;
                const uint32_t n = (uint32_t(e.payload[0]) << 8) | e.payload[1];
                // A success needs just the name, which is the front of the change payload: for
                // "score" the first 2 + 5 = 7 bytes. The change for the other client is the
                // payload as it came.
                success.event(kSuccess, Bytes().raw(std::vector<uint8_t>(e.payload.begin(), e.payload.begin() + 2 + n)));
                change.event(kChange, Bytes().raw(e.payload));
            }
            // The other client is told first and the sender second. The checks on calls[0] and
            // calls[1] below depend on this order.
            ASSERT_TRUE(receive(to, change));
            ASSERT_TRUE(receive(from, success));
        };
    };
    // Installed after both objects have connected, so the use messages are not relayed.
    first.onSend = relay(first, second);
    second.onSend = relay(second, first);
    change(one, "score", num(10));
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_EQ(textOf(two->dataObject(), "score"), "10");
    services->calls.clear();
    change(two, "score", num(11));
    two->sendUpdate(true);
    EXPECT_EQ(textOf(one->dataObject(), "score"), "11");
    ASSERT_EQ(count("onSync"), 2);
    // The first client sees the change, the second its success.
    ScriptObject* firstList = services->calls[0].first.objectValue();
    ScriptObject* secondList = services->calls[1].first.objectValue();
    ASSERT_NE(firstList, nullptr);
    ASSERT_NE(secondList, nullptr);
    EXPECT_EQ(services->calls[0].receiver, one->m_object);
    EXPECT_EQ(services->calls[1].receiver, two->m_object);
    EXPECT_EQ(lastSync(), std::vector<std::string>{"success:score"});
    ScriptAtom info;
    firstList->getElement(0, &info);
    EXPECT_EQ(textOf(info.objectValue(), "code"), "change");
    EXPECT_EQ(state(one, "score"), 0);
    EXPECT_EQ(state(two, "score"), 0);
}

// Most rows put a valid change of "a" ahead of the damage, and the header carries version 99. If
// events were applied while being read, "a" or the version would show it; a message has to be
// whole before any part of it counts.
TEST_F(RemoteSharedObjectTest, ABrokenMessageChangesNothingAndReportsAnError)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    change(so, "mine", num(1));
    so->sendUpdate(true);
    // The last row confirms "mine" and then leaves one stray byte where a two-byte name length
    // should start. The property must stay in its sent state although its name was readable.
    const struct {
        const char* label;
        Bytes events;
    } rows[] = {
        {"event length past the end", Bytes().event(kChange, pair("a", 1)).u8(kChange).u32(1000).u8(0)},
        {"event header cut", Bytes().event(kChange, pair("a", 1)).u8(kChange).u8(0)},
        {"value cut", Bytes().event(kChange, pair("a", 1)).event(kChange, Bytes().text("b").u8(0).u32(0))},
        {"name longer than its payload", Bytes().event(kChange, pair("a", 1)).event(kRemove, Bytes().u16(9).u8('x'))},
        {"status text cut", Bytes().event(kChange, pair("a", 1)).event(kStatus, Bytes().text("code").u16(50))},
        {"success name cut", Bytes().event(kSuccess, Bytes().text("mine").u8(0))},
    };
    for (const auto& row : rows) {
        services->calls.clear();
        Bytes message = header("game", 99);
        message.raw(row.events.b);
        EXPECT_FALSE(receive(connection, message)) << row.label;
        EXPECT_EQ(so->dataObject()->findVariable(name("a")), nullptr) << row.label;
        EXPECT_EQ(state(so, "mine"), ScriptVariable::kStateBit1) << row.label;
        EXPECT_NE(so->m_version, 99u) << row.label;
        EXPECT_EQ(count("onSync"), 0) << row.label;
        // A broken message is reported once, to the object it was addressed to, with the level
        // "error".
        ASSERT_EQ(count("onStatus"), 1) << row.label;
        EXPECT_EQ(textOf(services->calls.back().first.objectValue(), "level"), "error") << row.label;
    }
    // A header cut short finds no object at all.
    for (size_t cut : {size_t(0), size_t(1), size_t(5), size_t(15)}) {
        Bytes message = header("game");
        message.b.resize(cut);
        EXPECT_FALSE(receive(connection, message)) << cut;
    }
}

// Large and damaged input must end in bounded time and leave the object connected. What a mutated
// message does to the data is not checked, as it may still be valid.
TEST_F(RemoteSharedObjectTest, FuzzedMessagesEachWithinATimeBound)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    // Measured in processor time of this thread, so a busy machine does not fail the test, and
    // stretched for sanitizer builds.
    const double limit = 1.0 * testsupport::kSanitizerSlowdown;
    auto timed = [&](const Bytes& message, const char* label) {
        const double start = testsupport::threadCpuSeconds();
        receive(connection, message);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, limit) << label;
    };
    // A megabyte name and a megabyte string value.
    const std::string big(1 << 20, 'n');
    Bytes bigValue;
    // Type 12 is the AMF0 long string with a 32-bit length. text() could not describe a megabyte
    // with its 16 bits.
    bigValue.text("v").u8(12).u32(1 << 20).raw(std::vector<uint8_t>(1 << 20, 'v'));
    timed(header("game").event(kChange, bigValue), "megabyte value");
    EXPECT_EQ(text(get(so->dataObject(), "v")).size(), size_t(1) << 20);
    Bytes bigName;
    // 65535 is the longest name a 16-bit length allows. The removal of the same name follows in
    // the same message.
    bigName.text(std::string(65535, 'k')).number(1);
    timed(header("game").event(kChange, bigName).event(kRemove, Bytes().text(std::string(65535, 'k'))),
          "longest names");
    Bytes manyNames;
    for (int i = 0; i < 100000; ++i)
        manyNames.text("n" + std::to_string(i % 1000));
    timed(header("game").event(kSuccess, manyNames), "100,000 success names");
    timed(header(big.substr(0, 65535)).event(kChange, pair("x", 1)), "a long object name");
    // 100,000 nested objects, whole and cut.
    Bytes deep;
    // A level opens with type 3 and the name "c", four bytes, and closes with an empty name and 9,
    // three bytes. A reader that called itself for each level could run out of stack here.
    deep.text("deep");
    for (int i = 0; i < 100000; ++i)
        deep.u8(3).text("c");
    deep.number(1);
    for (int i = 0; i < 100000; ++i)
        deep.u16(0).u8(9);
    timed(header("game").event(kChange, deep), "100,000-deep value");
    Bytes cutDeep = deep;
    // Half of the 700,015 bytes is 350,007, which lies within the 400,006 bytes that open the
    // levels, so no object is ever closed. The event is framed after the cut, so its length is
    // right and just the value breaks off.
    cutDeep.b.resize(cutDeep.b.size() / 2);
    timed(header("game").event(kChange, cutDeep), "100,000-deep value cut");
    // Seeded mutations of a valid message.
    Bytes valid = header("game")
                      .event(kChange, pair("x", 1))
                      .event(kSuccess, Bytes().text("x").text("y"))
                      .event(kSend, Bytes().string("h").number(2))
                      .event(kStatus, Bytes().text("c").text("status"))
                      .event(kRemove, Bytes().text("x"))
                      .event(kClear, {});
    // The fixed seed gives the same 3000 messages on each run, so a failure can be repeated.
    std::mt19937 random(173);
    for (int i = 0; i < 3000; ++i) {
        Bytes mutated = valid;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a message that is not empty. The cut below keeps at least one
            // byte by resizing to at + 1, so a later edit of the same message can still choose a
            // position.
            const size_t at = random() % mutated.b.size();
            switch (random() % 3) {
            case 0: mutated.b[at] = uint8_t(random()); break;
            case 1: mutated.b.resize(at + 1); break;
            default: mutated.b.insert(mutated.b.begin() + long(at), uint8_t(random())); break;
            }
        }
        timed(mutated, "mutation");
    }
    EXPECT_TRUE(so->isConnected());
}

// The pending change goes out before the release without any wait for the interval, which gives
// three messages with the use message.
TEST_F(RemoteSharedObjectTest, ClosingAConnectedObjectSendsItsLastUpdateAndItsRelease)
{
    RecordingConnection connection;
    SharedObject* so = remote("game", connection);
    change(so, "x", num(1));
    so->close();
    ASSERT_EQ(connection.sent.size(), 3u);
    EXPECT_EQ(connection.types(1), std::vector<uint8_t>{kRequestChange});
    EXPECT_EQ(connection.types(2), std::vector<uint8_t>{kRelease});
    EXPECT_FALSE(so->isConnected());
    // Destroyed unconnected: nothing more is sent.
    owned.clear();
    EXPECT_EQ(connection.sent.size(), 3u);
}

// ---- getRemote, connect, send and setFps through the native entry.

class RemoteNativeTest : public RemoteSharedObjectTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines after it use the services and create script
        // objects.
        RemoteSharedObjectTest::SetUp();
        services->global = newObject();
        services->context = web("http://example.com/games/game.swf", "example.com");
        connectionObject = newObject();
        // The services look a script object up in this map; an object without an entry, such as a
        // fresh one, is no connection to the native connect.
        services->connections[connectionObject] = &connection;
        connection.registry = registry.get();
    }
    void TearDown() override
    {
        // The registry goes first here: the connection must not tell it.
        connection.registry = nullptr;
        RemoteSharedObjectTest::TearDown();
    }
    // Enters through the same dispatching function as script calls do, with the method given by
    // number, so checks of arguments and receiver are part of what is tested.
    ScriptAtom call(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args)
    {
        using namespace sharedobjectnative;
        return callSharedObjectHandler([this](NativeCallInfo* info) { sharedObjectNative(*registry, info); },
                                       player.get(), method, self, std::move(args));
    }
    // getRemote as classic content does it: find, else a new object and create.
    ScriptAtom getRemote(const char* name, ScriptAtom uri, ScriptAtom persistence = ScriptAtom::boolean(false),
                         ScriptAtom secure = ScriptAtom::undefined())
    {
        using namespace sharedobjectnative;
        // The find step has no receiver and yields the existing object or undefined. The create
        // step turns the new object passed as its first argument into the shared object; if it
        // refuses, the caller gets undefined.
        const ScriptAtom found = call(kGetRemoteFind, ScriptAtom::undefined(), {str(name), uri, persistence, secure});
        if (found.isObject())
            return found;
        ScriptObject* object = newObject();
        if (call(kGetRemoteCreate, ScriptAtom::undefined(), {atomOf(object), str(name), uri, persistence, secure}) !=
            ScriptAtom::boolean(true))
            return ScriptAtom::undefined();
        return atomOf(object);
    }
    SharedObject* recordOf(ScriptAtom so) { return sharedObjectOf(so.toScriptObject()); }
    // The codes of the status reports the object's onStatus heard.
    std::vector<std::string> statuses(ScriptAtom so)
    {
        std::vector<std::string> codes;
        for (const auto& c : services->calls) {
            if (c.receiver == so.toScriptObject() && c.name == "onStatus" && c.first.isObject())
                codes.push_back(textOf(c.first.objectValue(), "code") + "/" + textOf(c.first.objectValue(), "level"));
        }
        return codes;
    }

    RecordingConnection connection;
    ScriptObject* connectionObject = nullptr;
};

// The first two rows share name and URI and differ in persistence alone, yet make two objects;
// with the third row the registry holds three. Asking again with matching persistence finds the
// same object without a status.
TEST_F(RemoteNativeTest, GetRemoteMakesOneObjectPerNameUriAndPersistence)
{
    const struct {
        const char* what;
        const char* name;
        // A local path, else the Boolean.
        const char* localPath;
        bool persistent;
        int flags;
    } rows[] = {
            {"not persistent", "room", nullptr, false, 0},
            {"persistent on the server", "room", nullptr, true, SharedObject::kServerPersistent},
            {"with a local copy", "hall", "/", false, SharedObject::kServerPersistent | SharedObject::kLocalCopy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ScriptAtom persistence = row.localPath ? str(row.localPath) : ScriptAtom::boolean(row.persistent);
        // The query is dropped before the URI is stored, so the later lookup without it matches.
        const ScriptAtom so = getRemote(row.name, str("rtmp://localhost/app?token=1"), persistence);
        ASSERT_TRUE(so.isObject());
        SharedObject* record = recordOf(so);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_flags, row.flags);
        EXPECT_EQ(record->m_remoteUri, "rtmp://localhost/app") << "reduced: no query";
        EXPECT_EQ(record->m_name, row.name);
        EXPECT_EQ(so.toScriptObject()->kind(), sharedobjectnative::kKindSharedObject);
        EXPECT_NE(get(so.toScriptObject(), "data").toScriptObject(), nullptr);
        EXPECT_EQ(record->m_updateIntervalMs, services->frameIntervalMs);
        EXPECT_EQ(record->m_file.empty(), row.localPath == nullptr) << "storage strings only with a local copy";
        EXPECT_EQ(getRemote(row.name, str("rtmp://localhost/app"), persistence), so) << "found again";
        EXPECT_EQ(statuses(so), std::vector<std::string>{});
    }
    EXPECT_EQ(registry->size(), 3u) << "persistence tells the objects apart";
    // A persistent lookup finds the persistent object with or without a
    // local copy, and says so when the copy differs from the one asked for.
    const ScriptAtom serverOnly = getRemote("room", str("rtmp://localhost/app"), ScriptAtom::boolean(true));
    // A path asks for a local copy that this object lacks. It is returned all the same, and the
    // mismatch is reported to the object itself.
    EXPECT_EQ(getRemote("room", str("rtmp://localhost/app"), str("/")), serverOnly);
    EXPECT_EQ(statuses(serverOnly), std::vector<std::string>{"SharedObject.BadPersistence/error"});
    const ScriptAtom withCopy = getRemote("hall", str("rtmp://localhost/app"), str("/"));
    EXPECT_EQ(getRemote("hall", str("rtmp://localhost/app"), ScriptAtom::boolean(true)), withCopy);
    EXPECT_EQ(statuses(withCopy), std::vector<std::string>{"SharedObject.BadPersistence/error"});
    EXPECT_EQ(registry->size(), 3u);
    // Another URI is another object.
    EXPECT_NE(getRemote("room", str("rtmp://localhost/lobby"), ScriptAtom::boolean(true)), serverOnly);
}

// Both steps have to refuse on their own, because script can call the create step without the find
// step. A refusal leaves the registry empty and the passed object without a record.
TEST_F(RemoteNativeTest, GetRemoteRefusals)
{
    using namespace sharedobjectnative;
    const std::string failed = "SharedObject.Failed";
    const struct {
        const char* what;
        std::function<void(TestSharedObjectServices&)> setUp;
        const char* name;
        const char* uri;
        bool stringPersistence;
        bool secure;
    } rows[] = {
            {"networking none", [](TestSharedObjectServices& s) { s.allowNetworking = 2; }, "room",
             "rtmp://localhost/app", false, false},
            {"networking none, privileged",
             [](TestSharedObjectServices& s) {
                 s.allowNetworking = 2;
                 s.context.privileged = true;
             },
             "room", "rtmp://localhost/app", false, false},
            {"a local copy without storage", [](TestSharedObjectServices& s) { s.storageAllowed = false; }, "room",
             "rtmp://localhost/app", true, false},
            {"secure from http", [](TestSharedObjectServices&) {}, "room", "rtmp://localhost/app", true, true},
            {"not an rtmp URI", [](TestSharedObjectServices&) {}, "room", "http://localhost/app", false, false},
            {"no URI", [](TestSharedObjectServices&) {}, "room", nullptr, false, false},
            {"a bad name", [](TestSharedObjectServices&) {}, "a b~%", "rtmp://localhost/app", false, false},
            {"no context", [](TestSharedObjectServices& s) { s.hasContext = false; }, "room", "rtmp://localhost/app",
             false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The services are put back to permissive values before a row changes them, so that one
        // refusal cannot hide behind the setting of an earlier row.
        services->allowNetworking = 0;
        services->storageAllowed = true;
        services->hasContext = true;
        services->context = web("http://example.com/games/game.swf", "example.com");
        services->calls.clear();
        row.setUp(*services);
        ScriptObject* object = newObject();
        const ScriptAtom uri = row.uri ? str(row.uri) : ScriptAtom::undefined();
        // A path asks for a local copy and brings the storage rules into play; the Boolean asks
        // for persistence on the server alone.
        const ScriptAtom persistence = row.stringPersistence ? str("/") : ScriptAtom::boolean(true);
        const ScriptAtom secure = row.secure ? ScriptAtom::boolean(true) : ScriptAtom::undefined();
        EXPECT_TRUE(call(kGetRemoteFind, ScriptAtom::undefined(), {str(row.name), uri, persistence, secure})
                            .isUndefined());
        EXPECT_EQ(call(kGetRemoteCreate, ScriptAtom::undefined(), {atomOf(object), str(row.name), uri, persistence, secure}),
                  ScriptAtom::boolean(false));
        EXPECT_EQ(registry->size(), 0u);
        EXPECT_EQ(sharedObjectOf(object), nullptr);
        ASSERT_FALSE(services->calls.empty());
        EXPECT_EQ(textOf(services->calls.back().first.objectValue(), "code"), failed);
    }
    // The secure flag counts only with a local copy, and then from https.
    services->hasContext = true;
    services->context = web("https://example.com/games/game.swf", "example.com");
    EXPECT_TRUE(getRemote("room", str("rtmp://localhost/app"), str("/"), ScriptAtom::boolean(true)).isObject());
    services->context = web("http://example.com/games/game.swf", "example.com");
    services->hasContext = true;
    // From http the secure argument is refused with a local copy but ignored without one, so the
    // object is made and its flag stays clear.
    const ScriptAtom plain = getRemote("room", str("rtmp://localhost/app"), ScriptAtom::boolean(true),
                                       ScriptAtom::boolean(true));
    ASSERT_TRUE(plain.isObject());
    EXPECT_EQ(recordOf(plain)->m_flags & SharedObject::kSecure, 0);
}

// Failed attempts come first and must send nothing, which the empty list confirms before the real
// connect.
TEST_F(RemoteNativeTest, ConnectSendsTheUseMessageToTheConnectionObject)
{
    using namespace sharedobjectnative;
    const ScriptAtom so = getRemote("room", str("rtmp://localhost/app"));
    ASSERT_TRUE(so.isObject());
    SharedObject* record = recordOf(so);
    // Not a connection, or a local object: nothing connects.
    EXPECT_EQ(call(kConnect, so, {atomOf(newObject())}), ScriptAtom::boolean(false));
    EXPECT_EQ(call(kConnect, so, {}), ScriptAtom::boolean(false));
    ScriptObject* local = newObject();
    ASSERT_EQ(call(kGetLocalCreate, ScriptAtom::undefined(), {atomOf(local), str("local")}), ScriptAtom::boolean(true));
    EXPECT_EQ(call(kConnect, atomOf(local), {atomOf(connectionObject)}), ScriptAtom::boolean(false));
    EXPECT_TRUE(connection.sent.empty());

    EXPECT_EQ(call(kConnect, so, {atomOf(connectionObject), str("seat=2")}), ScriptAtom::boolean(true));
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].name, "room?seat=2");
    EXPECT_EQ(connection.types(0), std::vector<uint8_t>{kUse});
    EXPECT_TRUE(record->isConnected() && record->m_awaitingAck && record->m_awaitingInitialSync);
    // The flags word 0 fits this object, which was asked for without persistence; the change then
    // shows up in the data that script sees.
    ASSERT_TRUE(receive(connection, header("room", 1, 0).event(kUseSuccess, {}).event(kChange, pair("score", 4))));
    EXPECT_EQ(textOf(get(so.toScriptObject(), "data").toScriptObject(), "score"), "4");

    // A second connect closes first: the release, then a new use with no
    // parameters for null.
    EXPECT_EQ(call(kConnect, so, {atomOf(connectionObject), ScriptAtom::null()}), ScriptAtom::boolean(true));
    // The use, the release and the second use. The release has to come before the new use, or the
    // server would take it as leaving the fresh session.
    ASSERT_EQ(connection.sent.size(), 3u);
    EXPECT_EQ(connection.types(1), std::vector<uint8_t>{kRelease});
    EXPECT_EQ(connection.sent[2].name, "room");
}

TEST_F(RemoteNativeTest, ConnectToAConnectionOfAnotherPathIsAMismatch)
{
    using namespace sharedobjectnative;
    const ScriptAtom so = getRemote("room", str("rtmp://localhost/other"));
    ASSERT_TRUE(so.isObject());
    EXPECT_EQ(call(kConnect, so, {atomOf(connectionObject)}), ScriptAtom::boolean(false));
    EXPECT_EQ(statuses(so), std::vector<std::string>{"SharedObject.UriMismatch/error"});
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_FALSE(recordOf(so)->isConnected());
    // The same path in another case, with a query, is no mismatch.
    const ScriptAtom same = getRemote("hall", str("rtmp://LOCALHOST/APP?x=1"));
    ASSERT_TRUE(same.isObject());
    EXPECT_EQ(call(kConnect, same, {atomOf(connectionObject)}), ScriptAtom::boolean(true));
}

TEST_F(RemoteNativeTest, SendCarriesTheHandlerAndItsArguments)
{
    using namespace sharedobjectnative;
    const ScriptAtom so = getRemote("room", str("rtmp://localhost/app"));
    // Qualified because the plain kSend in this namespace is the event code, not the number of the
    // native method.
    EXPECT_TRUE(call(sharedobjectnative::kSend, so, {str("chat"), num(1)}).isUndefined());
    EXPECT_TRUE(connection.sent.empty()) << "not connected";
    ASSERT_EQ(call(kConnect, so, {atomOf(connectionObject)}), ScriptAtom::boolean(true));
    call(sharedobjectnative::kSend, so, {});
    EXPECT_EQ(connection.sent.size(), 1u) << "nothing to send without a handler name";
    // Sent while the use success is still outstanding: a send goes out at once and does not wait
    // for the first sync as received events do.
    call(sharedobjectnative::kSend, so, {str("chat"), num(1), str("hi")});
    ASSERT_EQ(connection.sent.size(), 2u);
    ASSERT_EQ(connection.sent[1].events.size(), 1u);
    EXPECT_EQ(connection.sent[1].events[0].type, kSend);
    // The payload is the plain run of typed values with the handler's name as the first, without a
    // count or an untyped name in front.
    EXPECT_EQ(connection.sent[1].events[0].payload, Bytes().string("chat").number(1).string("hi").b);

    // The other client's server relays it back: its handler is called with
    // the arguments.
    ASSERT_TRUE(receive(connection, header("room").event(kUseSuccess, {})));
    Bytes relayed = header("room");
    relayed.u8(kSend).u32(uint32_t(connection.sent[1].events[0].payload.size())).raw(connection.sent[1].events[0].payload);
    services->calls.clear();
    ASSERT_TRUE(receive(connection, relayed));
    ASSERT_EQ(count("chat"), 1);
    EXPECT_EQ(services->calls[0].firstText, "1");
}

// An error status nobody takes on a connected object goes to "System"; a
// plain status, or an error of an unconnected object, does not.
TEST_F(RemoteNativeTest, AnUnhandledErrorOfAConnectedObjectReachesSystem)
{
    using namespace sharedobjectnative;
    ScriptObject* system = newObject();
    set(services->global, "System", atomOf(system));
    // Just the system object handles calls here, so the shared object's own onStatus counts as not
    // taken.
    services->handles = [system](ScriptObject* receiver, const std::string&) { return receiver == system; };
    const ScriptAtom so = getRemote("room", str("rtmp://localhost/app"));
    SharedObject* record = recordOf(so);
    auto systemCodes = [&] {
        std::vector<std::string> codes;
        for (const auto& c : services->calls) {
            if (c.receiver == system && c.name == "onStatus")
                codes.push_back(textOf(c.first.objectValue(), "code"));
        }
        return codes;
    };
    record->raiseStatus("Before.Connect", "error", nullptr, nullptr);
    EXPECT_EQ(systemCodes(), std::vector<std::string>{});
    ASSERT_EQ(call(kConnect, so, {atomOf(connectionObject)}), ScriptAtom::boolean(true));
    // The use success has to lead, or both statuses would be passed over. The level is written
    // "ERROR" on purpose: case does not matter when it is judged.
    ASSERT_TRUE(receive(connection, header("room")
                                            .event(kUseSuccess, {})
                                            .event(kStatus, Bytes().text("Plain.Status").text("status"))
                                            .event(kStatus, Bytes().text("Server.Refused").text("ERROR"))));
    EXPECT_EQ(systemCodes(), std::vector<std::string>{"Server.Refused"});
}

// A store on a shared object's data marks the property and the object: a
// remote object has changes to send, a local copy becomes dirty; stores the
// store makes itself, and stores on other objects, mark nothing.
TEST_F(RemoteNativeTest, StoresOnDataMarkTheirObject)
{
    using namespace sharedobjectnative;
    const ScriptAtom remoteSo = getRemote("room", str("rtmp://localhost/app"));
    SharedObject* record = recordOf(remoteSo);
    ScriptObject* data = record->dataObject();
    set(data, "score", num(1));
    record->m_changesPending = false;
    // While this flag is set, writes to the data come from the store itself. Marking them would
    // send values back to the server that had just come from it.
    record->m_storing = true;
    noteSharedDataSet(*registry, data, name("score"));
    EXPECT_FALSE(record->m_changesPending) << "the store's own writes";
    EXPECT_EQ(state(record, "score"), 0);
    record->m_storing = false;
    noteSharedDataSet(*registry, data, name("score"));
    EXPECT_TRUE(record->m_changesPending);
    EXPECT_EQ(state(record, "score"), ScriptVariable::kStateBit0);
    EXPECT_FALSE(record->m_dirty) << "no local copy";

    ScriptObject* local = newObject();
    ASSERT_EQ(call(kGetLocalCreate, ScriptAtom::undefined(), {atomOf(local), str("local")}), ScriptAtom::boolean(true));
    SharedObject* localRecord = sharedObjectOf(local);
    localRecord->m_dirty = false;
    // Marks the object that owns the data without naming a property. A local object becomes dirty
    // but has nothing pending to send.
    propagateSharedDataChange(*registry, localRecord->dataObject());
    EXPECT_TRUE(localRecord->m_dirty);
    EXPECT_FALSE(localRecord->m_changesPending);

    ScriptObject* stranger = newObject();
    set(stranger, "score", num(1));
    record->m_changesPending = false;
    noteSharedDataSet(*registry, stranger, name("score"));
    EXPECT_FALSE(record->m_changesPending);
    // Deleting from remote data keeps the property as undefined, marked.
    record->m_changesPending = false;
    // The undefined value left behind is what makes the next update send a request for removal;
    // had the property gone at once, no record would be left to carry the mark.
    EXPECT_TRUE(deleteSharedDataProperty(registry.get(), data, name("score")));
    ASSERT_NE(data->findVariableByCString("score"), nullptr);
    EXPECT_TRUE(data->findVariableByCString("score")->m_value.atom().isUndefined());
    EXPECT_TRUE(record->m_changesPending);
    EXPECT_TRUE(deleteSharedDataProperty(registry.get(), localRecord->dataObject(), name("absent")) == false);
}

// The interval is 1000 divided by the rate: 4 gives 250 ms and 0.001 gives 1,000,000 ms. A
// negative rate falls back to the frame interval, while 0 and NaN turn timed updates off.
TEST_F(RemoteNativeTest, SetFpsPacesUpdatesAndSendsOneAtOnce)
{
    using namespace sharedobjectnative;
    const ScriptAtom so = getRemote("room", str("rtmp://localhost/app"));
    SharedObject* record = recordOf(so);
    ASSERT_EQ(call(kConnect, so, {atomOf(connectionObject)}), ScriptAtom::boolean(true));
    ASSERT_TRUE(receive(connection, header("room").event(kUseSuccess, {})));
    const struct {
        double fps;
        double interval;
    } rows[] = {{4, 250}, {-1, services->frameIntervalMs}, {1e-3, 1e6}, {NAN, INFINITY}, {0, INFINITY}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fps);
        const size_t before = connection.sent.size();
        // Gives the call something to send, since the check below counts on exactly one new
        // message.
        change(record, "x", num(row.fps));
        call(kSetFps, so, {num(row.fps)});
        EXPECT_EQ(record->m_updateIntervalMs, row.interval);
        ASSERT_EQ(connection.sent.size(), before + 1) << "an update at once, whatever the rate";
        // Without this success the object would still be waiting, and the next row's update would
        // be held back.
        ASSERT_TRUE(receive(connection, header("room").event(kSuccess, Bytes().text("x"))));
    }
    // With no timed updates, a frame's service sends nothing.
    change(record, "y", num(1));
    // The last row left the interval infinite, so no lapse of time is long enough for the frame
    // service to send the pending change.
    connection.now += 1000000;
    const size_t before = connection.sent.size();
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_EQ(connection.sent.size(), before);
}

}  // namespace remote_so_test
