// NetStream's compiled members over a recording core in place of the
// player's connection and stream: a server stream asks its connection for
// exactly one "createStream" whose answer reaches onResult (and whose
// failure arrives as a "status" event), other identifiers ask nothing, the
// constructor's refusals, attach, and every command and named call with its
// arguments and conversions ("pause" at the stream's time in milliseconds,
// "seek", "publish" with its type only when given, "receiveVideo" for the
// frame rate).
#include "tests/library/api/MovieContentFixture.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundCalls.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/net/RecordingNetCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace netstream_class_test {

using testsupport::RecordingNetCore;
// Connection and stream have separate dispatcher groups. Their command numbers are independent, so
// a selector means something only together with its group.
constexpr int32_t kConnectionGroup = RecordingNetCore::kConnectionGroup;
constexpr int32_t kStreamGroup = RecordingNetCore::kStreamGroup;
// The connection command that carries a named call. Its recorded arguments start with the name,
// followed by the responder.
constexpr int32_t kConnectionCall = 2;
// The stream command that carries a named call. Its arguments start with the stream, then the name
// and the responder, and after those the call's own arguments.
constexpr int32_t kStreamCall = 202;

// Puts the recording core in place of both the connection and the stream, and supplies helpers
// that make a connection in a chosen state and construct streams on it.
class NetStreamClassTest : public MovieContentFixture {
protected:
    const char* movieUrl() const override { return "http://one.test/video.swf"; }
    void SetUp() override
    {
        MovieContentFixture::SetUp();
        if (HasFatalFailure())
            return;
        AvmBridgeObject::installCoreDispatcher(kConnectionGroup, RecordingNetCore::connectionDispatcher);
        AvmBridgeObject::installCoreDispatcher(kStreamGroup, RecordingNetCore::streamDispatcher);
        // The core's classic stream constructor stands in as a plain classic
        // object's, in the globals of the movie's context.
        SecurityContextScope scope(*player);
        // The context has to be entered before the globals are fetched, so that the name is
        // planted in the movie's own globals.
        scope.enter(movieContext());
        ::ScriptObject* global = player->getGlobalObject(true);
        // A fatal assertion is used because the lines after it dereference the pointer.
        ASSERT_NE(global, nullptr);
        ::ScriptVariable* object = global->findVariableByCString("Object");
        ASSERT_NE(object, nullptr);
        // The classic "Object" constructor is stored a second time under the name "NetStream",
        // which is why core streams can be made without the player's real class.
        global->setVariableByCString("NetStream", object->m_value.atom(), 0);
    }
    void TearDown() override
    {
        // Both registrations were made through a static function and would outlast this fixture,
        // so each is cleared before the base is torn down.
        AvmBridgeObject::installCoreDispatcher(kConnectionGroup, nullptr);
        AvmBridgeObject::installCoreDispatcher(kStreamGroup, nullptr);
        MovieContentFixture::TearDown();
    }
    // A connection the core reports connected, to the URI given.
    NetConnectionObject* connection(bool connected, const char* uri)
    {
        NetConnectionObject* made = nullptr;
        const Raised r = asMovie([&] {
            // The constructor gets no arguments: the array holds the class in slot 0 and the count
            // passed is 0.
            ClassClosure* cls = toplevel->resolveClassById(NetConnectionObject::kNetConnectionClassIndex);
            Atom argv[] = {cls->toAtom()};
            made = dynamic_cast<NetConnectionObject*>(atomToObject(cls->construct(0, argv)));
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        if (!made)
            return nullptr;
        keep(made);
        ::ScriptObject* classic = classicCoreObject(made);
        EXPECT_NE(classic, nullptr);
        // The expectation has already recorded the failure; returning here avoids writing the two
        // variables through a null pointer.
        if (!classic)
            return made;
        // The connected state and the URI are written straight onto the classic object, since no
        // real connection is opened. The stream constructor's refusals in the identifier test
        // depend on these two values.
        classic->setVariableByCString("isConnected", ::ScriptAtom::boolean(connected), 7 | 0x40);
        ::ScriptAtom text;
        text.setCString(classic->player(), uri, 10);
        classic->setVariableByCString("uri", text, 7 | 0x40);
        return made;
    }
    // new NetStream(connection[, identifier]) as the movie.
    Raised stream(NetConnectionObject* c, const std::vector<Atom>& identifier, NetStreamObject** made)
    {
        // An empty identifier list leaves the argument out, which is not the same as passing null:
        // on a connected server connection the first asks for a stream number and the second asks
        // for nothing.
        return asMovie([&] {
            ClassClosure* cls = apiClassNamed("zinth.net.NetStream");
            // Slot 0 is the class, so the count given to construct is one less than the size: a
            // connection and an identifier make three entries and a count of 2. If the constructor
            // raises, the assignment to the caller's pointer never happens and it keeps its
            // starting value.
            std::vector<Atom> argv{cls->toAtom(), c ? c->toAtom() : kNullObjectAtom};
            argv.insert(argv.end(), identifier.begin(), identifier.end());
            *made = keep(dynamic_cast<NetStreamObject*>(
                atomToObject(cls->construct(static_cast<int32_t>(argv.size() - 1), argv.data()))));
        });
    }
    NetStreamObject* serverStream()
    {
        NetConnectionObject* c = connection(true, "rtmp://media.test/live");
        NetStreamObject* made = nullptr;
        const Raised r = stream(c, {}, &made);
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        // Drops what the construction itself recorded, so tests that use this helper count only
        // the calls they cause.
        recording->clear();
        return made;
    }
    // Returns copies, in the order recorded, so a result kept in a variable stays valid after the
    // recording is cleared.
    std::vector<RecordingNetCore::Call> callsOf(int32_t group) const
    {
        std::vector<RecordingNetCore::Call> out;
        for (const auto& call : recording->calls()) {
            if (call.group == group)
                out.push_back(call);
        }
        return out;
    }
};

TEST_F(NetStreamClassTest, AServerStreamAsksForItsNumberOnceAndTheAnswerReachesOnResult)
{
    NetConnectionObject* c = connection(true, "rtmp://media.test/live");
    ASSERT_NE(c, nullptr);
    // The connection's core answers "createStream" with the number 1.
    bool answered = false;
    // The answer must be scripted before the stream is made, because the constructor itself sends
    // "createStream".
    recording->script(kConnectionGroup, kConnectionCall, [&](NativeCallInfo* call) {
        ASSERT_GE(call->argc, 2u);
        // The responder is invoked while the call is still running, so the number has reached the
        // stream by the time the constructor returns. The second argument selects success; the
        // failure case below passes false.
        answered = invokeResponder(call->argv[1].toScriptObject(), true, ::ScriptAtom::integer(1));
    });
    NetStreamObject* s = nullptr;
    const Raised r = stream(c, {}, &s);
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(classicCoreObject(s), nullptr) << "the core stream is made";
    // Taken after construction and before attach is called, so it holds only what the constructor
    // asked for.
    const auto asked = callsOf(kConnectionGroup);
    ASSERT_EQ(asked.size(), 1u) << "exactly one call";
    EXPECT_EQ(asked[0].selector, kConnectionCall);
    EXPECT_EQ(asked[0].texts, (std::vector<std::string>{"createStream", "[type Object]"})) << "with a responder";
    EXPECT_TRUE(answered);
    // The stream core first hears the construction for this front end (the
    // bridge, the core object, the connection, no peer), then the number.
    const auto handed = callsOf(kStreamGroup);
    // The order is part of the contract: the core stream has to be constructed before a number can
    // be given to it.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].selector, NetStreamObject::kScriptConstructor);
    EXPECT_EQ(handed[0].receiver, classicCoreObject(s));
    EXPECT_EQ(handed[0].texts.size(), 4u);
    EXPECT_EQ(handed[1].selector, static_cast<int32_t>(NetStreamObject::kStreamCreated));
    ASSERT_EQ(handed[1].texts.size(), 2u) << "the stream, then its number";
    // Identity is compared on the value itself, since the text of an object would not tell one
    // stream from another.
    EXPECT_EQ(handed[1].values[0].toScriptObject(), classicCoreObject(s));
    EXPECT_EQ(handed[1].texts[1], "1");
    EXPECT_EQ(handed[1].receiver, classicCoreObject(s));

    // A failure reaches onStatus, dispatched as "status" (not "netStatus").
    std::vector<std::string> seen;
    // The code is read from the event's info object, so the test covers the payload and not just
    // the event's arrival.
    listen(s, "status", [&](EventObject* event) {
        const Atom info = toplevel->getPublicProperty(event, "info");
        seen.push_back(printed(toplevel->getPublicProperty(atomToObject(info), "code")));
    });
    // This listener exists to be silent. If the failure were also dispatched under this name, a
    // second entry would break the comparison at the end.
    listen(s, "netStatus", [&](EventObject*) { seen.push_back("netStatus"); });
    // The same command now answers with a failure, an object whose "code" names the problem, as
    // the status responder receives it.
    recording->script(kConnectionGroup, kConnectionCall, [&](NativeCallInfo* call) {
        ::ScriptObject* info = call->player->newScriptObject(4);
        ::ScriptAtom code;
        code.setCString(call->player, "NetConnection.Call.Failed", 10);
        info->setVariableByCString("code", code, 0);
        ::ScriptAtom value;
        value.setObject(info);
        invokeResponder(call->argv[1].toScriptObject(), false, value);
    });
    // Attaching sends "createStream" once more on the given connection, which is what triggers the
    // failing answer.
    ASSERT_FALSE(member(s, "attach", {c->toAtom()}).raised);
    EXPECT_EQ(seen, std::vector<std::string>{"NetConnection.Call.Failed"});
}

// Each row constructs one stream and states both whether it is refused and how many "createStream"
// calls leave the connection. Refusals must happen before anything is asked, so their count is 0.
TEST_F(NetStreamClassTest, TheIdentifierDecidesWhatIsAskedAndWhatIsRefused)
{
    // A null errorClass marks a row that must succeed. The same identifier can go either way:
    // "directConnections" is accepted on "rtmfp:" and refused with 2129 on "rtmp:", while a null
    // identifier passes on "rtmp:" and is refused on "rtmfp:".
    const struct Row {
        const char* what;
        bool withConnection;
        bool connected;
        const char* uri;
        std::vector<Atom> identifier;
        const char* errorClass;
        int32_t errorId;
        size_t createCalls;
    } rows[] = {
        {"server stream", true, true, "rtmp://m.test/a", {}, nullptr, 0, 1},
        {"server stream named", true, true, "rtmp://m.test/a", {str("connectToQVS")}, nullptr, 0, 1},
        {"null identifier: no match", true, true, "rtmp://m.test/a", {kNullStringAtom}, nullptr, 0, 0},
        {"direct connections on a peer connection", true, true, "rtmfp:", {str("directConnections")}, nullptr, 0, 0},
        {"a peer's identifier", true, true, "RTMFP://p.test", {str("0a1b2c")}, nullptr, 0, 0},
        {"a group on a peer connection", true, true, "rtmfp:", {str("G:040e61626300")}, nullptr, 0, 0},
        {"server stream on a peer connection", true, true, "rtmfp:", {}, nullptr, 0, 1},
        {"null connection", false, false, "", {}, "TypeError", 2007, 0},
        {"not connected", true, false, "rtmp://m.test/a", {}, "ArgumentError", 2126, 0},
        {"a group on a server connection", true, true, "rtmp://m.test/a", {str("G:040e61626300")}, "ArgumentError",
         2129, 0},
        {"direct connections on a server connection", true, true, "rtmp://m.test/a", {str("directConnections")},
         "ArgumentError", 2129, 0},
        {"null on a peer connection", true, true, "rtmfp:", {kNullStringAtom}, "ArgumentError", 2129, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NetConnectionObject* c = row.withConnection ? connection(row.connected, row.uri) : nullptr;
        // Cleared once the connection exists, so that only calls made by the stream's constructor
        // are counted.
        recording->clear();
        NetStreamObject* s = nullptr;
        const Raised r = stream(c, row.identifier, &s);
        // Compares both directions: an expected error that is missing fails just as an unexpected
        // one does.
        EXPECT_EQ(r.raised, row.errorClass != nullptr) << r.className << " " << r.id;
        if (row.errorClass) {
            EXPECT_EQ(r.className, row.errorClass);
            EXPECT_EQ(r.id, row.errorId);
        }
        size_t creates = 0;
        // Each comparison adds 0 or 1. The check for empty texts must stand before the access to
        // the first one, because a call may carry no arguments.
        for (const auto& call : callsOf(kConnectionGroup))
            creates += call.selector == kConnectionCall && !call.texts.empty() && call.texts[0] == "createStream";
        EXPECT_EQ(creates, row.createCalls);
    }
}

// Checks the named calls from the text after the stream onwards, including the times converted
// from seconds to milliseconds: 12.5 becomes 12500 and a seek to 2.25 becomes 2250.
TEST_F(NetStreamClassTest, NamedCallsCarryTheirNamesAndArguments)
{
    NetStreamObject* s = serverStream();
    ASSERT_NE(s, nullptr);
    // The stream's time is 12.5 s: pause and its kin send 12500 ms.
    recording->script(
        kStreamGroup, 300, [](NativeCallInfo* call) { call->result.setDouble(12.5, call->player); }, true);
    // The publish rows show when the type is dropped: an empty text and null both send the name
    // alone, while "record" is appended. Without any argument the name itself is sent as null. The
    // member receiveVideoFPS goes out under the name "receiveVideo", with the rate in place of the
    // flag.
    const struct Row {
        const char* member;
        std::vector<Atom> args;
        std::vector<std::string> texts;  // after the stream, the name, the responder
    } rows[] = {
        {"pause", {}, {"pause", "null", "true", "12500"}},
        {"resume", {}, {"pause", "null", "false", "12500"}},
        // undefined prints as the empty text in the classic model.
        {"togglePause", {}, {"pause", "null", "", "12500"}},
        {"seek", {num(2.25)}, {"seek", "null", "2250"}},
        {"publish", {str("a")}, {"publish", "null", "a"}},
        {"publish", {str("a"), str("")}, {"publish", "null", "a"}},
        {"publish", {str("a"), kNullStringAtom}, {"publish", "null", "a"}},
        {"publish", {str("a"), str("record")}, {"publish", "null", "a", "record"}},
        {"publish", {}, {"publish", "null", "null"}},
        {"receiveAudio", {kFalseAtom}, {"receiveAudio", "null", "false"}},
        {"receiveVideo", {kTrueAtom}, {"receiveVideo", "null", "true"}},
        {"receiveVideoFPS", {num(15)}, {"receiveVideo", "null", "15"}},
    };
    for (const Row& row : rows) {
        // The argument count is part of the trace because several rows share the member publish.
        SCOPED_TRACE(std::string(row.member) + " " + std::to_string(row.args.size()));
        recording->clear();
        std::vector<bool> undefinedArguments;
        // An undefined argument and an empty text print alike, so the texts cannot tell them
        // apart. This records for each argument whether it really is undefined.
        recording->script(kStreamGroup, kStreamCall, [&](NativeCallInfo* call) {
            for (uint32_t i = 0; i < call->argc; ++i)
                undefinedArguments.push_back(call->argv[i].isUndefined());
        });
        const Raised r = member(s, row.member, row.args);
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        // One more than the row's texts, for the stream in front: pause has four texts and
        // therefore five arguments.
        ASSERT_EQ(undefinedArguments.size(), row.texts.size() + 1);
        // Index 3 is the first argument after the stream, the name and the responder. It exists in
        // every row, as each lists at least three texts.
        EXPECT_EQ(undefinedArguments[3], std::string(row.member) == "togglePause") << "only togglePause sends undefined";
        const auto calls = callsOf(kStreamGroup);
        ASSERT_FALSE(calls.empty());
        // The last call is examined, not the only one, because pause and its kin first read the
        // stream's time through command 300.
        const RecordingNetCore::Call& sent = calls.back();
        EXPECT_EQ(sent.selector, kStreamCall);
        ASSERT_GE(sent.texts.size(), 1u);
        // The first text belongs to the stream and is skipped; the receiver check below covers its
        // identity.
        EXPECT_EQ(std::vector<std::string>(sent.texts.begin() + 1, sent.texts.end()), row.texts);
        EXPECT_EQ(sent.receiver, classicCoreObject(s));
    }
}

// Goes through the members that have a command of their own: actions, setters, then getters, first
// without answers and then with them.
TEST_F(NetStreamClassTest, CommandsRunWithTheirArgumentsAndConvertTheirAnswers)
{
    NetStreamObject* s = serverStream();
    ASSERT_NE(s, nullptr);
    // argc is the number of arguments the core receives, which can exceed those the script passed:
    // attachCamera is called with one and sends two, and step turns one into four.
    const struct Action {
        const char* member;
        std::vector<Atom> args;
        int32_t command;
        size_t argc;
    } actions[] = {
        {"close", {}, 0, 0},
        {"attachAudio", {kNullObjectAtom}, 1, 1},
        {"attachCamera", {kNullObjectAtom}, 2, 2},
        {"send", {str("onText"), integer(1), str("b")}, 3, 3},
        {"step", {integer(-4)}, 453, 4},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.member);
        recording->clear();
        ASSERT_FALSE(member(s, a.member, a.args).raised);
        const auto calls = callsOf(kStreamGroup);
        // A single recorded call means that none of these members reads the time or any other
        // property on the way.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].selector, a.command);
        EXPECT_EQ(calls[0].texts.size(), a.argc);
    }
    recording->clear();
    ASSERT_FALSE(member(s, "attachCamera", {kNullObjectAtom}).raised);
    // The script gave only the camera, so the second argument is filled in by the member.
    EXPECT_EQ(callsOf(kStreamGroup)[0].texts[1], "-1") << "the snapshot interval's default";
    recording->clear();
    ASSERT_FALSE(member(s, "send", {str("onText"), integer(1), str("b")}).raised);
    EXPECT_EQ(callsOf(kStreamGroup)[0].texts, (std::vector<std::string>{"onText", "1", "b"}));
    recording->clear();
    ASSERT_FALSE(member(s, "step", {integer(-4)}).raised);
    // Copied into a variable because callsOf returns a new list each time, and the two iterators
    // below must come from the same one.
    const std::vector<std::string> stepTexts = callsOf(kStreamGroup)[0].texts;
    EXPECT_EQ(std::vector<std::string>(stepTexts.begin() + 1, stepTexts.end()),
              (std::vector<std::string>{"step", "null", "-4"}));

    // Setters run their command with the value.
    const struct Setter {
        const char* name;
        Atom value;
        int32_t command;
        const char* text;
    } setters[] = {
        {"bufferTime", num(2.5), 4, "2.5"},           {"maxPauseBufferTime", num(60), 401, "60"},
        {"bufferTimeMax", num(-1), 411, "-1"},        {"backBufferTime", num(30), 451, "30"},
        {"inBufferSeek", kTrueAtom, 455, "true"},
    };
    for (const Setter& set : setters) {
        recording->clear();
        ASSERT_FALSE(asMovie([&] { toplevel->setPublicProperty(s, set.name, set.value); }).raised) << set.name;
        const auto calls = callsOf(kStreamGroup);
        ASSERT_EQ(calls.size(), 1u) << set.name;
        EXPECT_EQ(calls[0].selector, set.command) << set.name;
        EXPECT_EQ(calls[0].texts, std::vector<std::string>{set.text}) << set.name;
    }

    // Getters without an answer (undefined): NaN, 0, false.
    const struct Getter {
        const char* name;
        int32_t command;
        const char* undefinedGives;
    } getters[] = {
        {"bufferTime", 302, "NaN"},     {"maxPauseBufferTime", 400, "NaN"}, {"backBufferTime", 450, "NaN"},
        {"bufferTimeMax", 410, "NaN"},  {"backBufferLength", 452, "NaN"},   {"time", 300, "NaN"},
        {"currentFPS", 301, "NaN"},     {"bufferLength", 303, "NaN"},       {"liveDelay", 304, "NaN"},
        {"bytesLoaded", 305, "0"},      {"bytesTotal", 306, "0"},           {"decodedFrames", 307, "0"},
        {"videoCodec", 311, "0"},       {"audioCodec", 313, "0"},           {"inBufferSeek", 454, "false"},
    };
    for (const Getter& get : getters) {
        recording->clear();
        Atom value = kUndefinedAtom;
        ASSERT_FALSE(asMovie([&] { value = toplevel->getPublicProperty(s, get.name); }).raised) << get.name;
        EXPECT_EQ(printed(value), get.undefinedGives) << get.name;
        const auto calls = callsOf(kStreamGroup);
        ASSERT_EQ(calls.size(), 1u) << get.name;
        EXPECT_EQ(calls[0].selector, get.command) << get.name;
        // A getter's command takes no arguments, unlike the setter commands above, which carry the
        // value.
        EXPECT_TRUE(calls[0].texts.empty()) << get.name;
    }
    // With answers: the conversions of the declared types.
    recording->script(kStreamGroup, 305, [](NativeCallInfo* call) { call->result.setDouble(4294967301.0, call->player); });
    recording->script(kStreamGroup, 303, [](NativeCallInfo* call) { call->result = ::ScriptAtom::integer(7); });
    recording->script(kStreamGroup, 454, [](NativeCallInfo* call) { call->result = ::ScriptAtom::integer(2); });
    Atom value = kUndefinedAtom;
    ASSERT_FALSE(asMovie([&] { value = toplevel->getPublicProperty(s, "bytesLoaded"); }).raised);
    // The scripted 4294967301 is 2^32 + 5. Conversion to a 32-bit integer keeps the remainder
    // after 2^32, which leaves 5.
    EXPECT_EQ(printed(value), "5") << "through the int conversion";
    ASSERT_FALSE(asMovie([&] { value = toplevel->getPublicProperty(s, "bufferLength"); }).raised);
    EXPECT_EQ(printed(value), "7");
    ASSERT_FALSE(asMovie([&] { value = toplevel->getPublicProperty(s, "inBufferSeek"); }).raised);
    // The answer was the integer 2, so any conversion that accepted only 1 as true would fail
    // here.
    EXPECT_EQ(value, kTrueAtom);

    // onPeerConnect accepts anyone, nobody included.
    Atom accepted = kFalseAtom;
    // The result starts as false, so the true expected below has to be written by the member.
    ASSERT_FALSE(member(s, "onPeerConnect", {kNullObjectAtom}, &accepted).raised);
    EXPECT_EQ(accepted, kTrueAtom);
}

// Attaches a second connection and then null, to pin down the order of the two steps: the stream's
// own command first, the request to the connection after it.
TEST_F(NetStreamClassTest, AttachRunsItsCommandBeforeANullConnectionFails)
{
    NetStreamObject* s = serverStream();
    ASSERT_NE(s, nullptr);
    NetConnectionObject* other = connection(true, "rtmp://other.test/app");
    // Making the second connection must not count, so the recording starts again just before
    // attach.
    recording->clear();
    ASSERT_FALSE(member(s, "attach", {other->toAtom()}).raised);
    ASSERT_EQ(callsOf(kStreamGroup).size(), 1u);
    // This is command 345 of the stream group; the NetGroup tests use the same number for an
    // unrelated command in their own group.
    EXPECT_EQ(callsOf(kStreamGroup)[0].selector, 345);
    EXPECT_EQ(callsOf(kStreamGroup)[0].texts.size(), 2u) << "the stream, then the connection";
    ASSERT_EQ(callsOf(kConnectionGroup).size(), 1u);
    // The receiver matters here, since the stream was built on another connection and a request
    // sent there would carry the same text.
    EXPECT_EQ(callsOf(kConnectionGroup)[0].receiver, classicCoreObject(other)) << "the new connection is asked";
    EXPECT_EQ(callsOf(kConnectionGroup)[0].texts[0], "createStream");

    recording->clear();
    // With null, the attach command is still recorded, with "null" as its second argument. The
    // error comes only afterwards, when the connection is needed, so no "createStream" is sent.
    const Raised r = member(s, "attach", {kNullObjectAtom});
    EXPECT_EQ(r.className, "TypeError");
    EXPECT_EQ(r.id, 1009);
    ASSERT_EQ(callsOf(kStreamGroup).size(), 1u) << "the attach command ran first";
    EXPECT_EQ(callsOf(kStreamGroup)[0].texts[1], "null");
    EXPECT_TRUE(callsOf(kConnectionGroup).empty());

}

// The connection's idle time-out setter: below 0 is refused with RangeError
// 2006 and changes nothing; NaN and negative zero are not below 0 and are
// stored.
TEST_F(NetStreamClassTest, TheConnectionsIdleTimeoutRefusesOnlyNegativeNumbers)
{
    // The setter is tried on a connection that is not connected and has an empty URI, as the
    // time-out does not depend on either.
    NetConnectionObject* c = connection(false, "");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_httpIdleTimeout(), 0.0) << "0 before any write";
    const double nan = std::nan("");
    const struct Row {
        double value;
        bool refused;
    } rows[] = {{2.5, false}, {-0.5, true}, {-0.0, false}, {nan, false}, {-1e300, true}, {0, false}};
    // The last accepted value, carried from row to row. After 2.5 the refused -0.5 must leave 2.5
    // in place, and after NaN the refused -1e300 must leave NaN. Starting at 0 matches the value
    // read before any write.
    double stored = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const Raised r = asMovie([&] { toplevel->setPublicProperty(c, "httpIdleTimeout", num(row.value)); });
        EXPECT_EQ(r.raised, row.refused);
        if (row.refused) {
            EXPECT_EQ(r.className, "RangeError");
            EXPECT_EQ(r.id, 2006);
        } else {
            stored = row.value;
        }
        const double now = c->get_httpIdleTimeout();
        // NaN never equals itself, so it needs its own check both in its own row and in the
        // refused row after it.
        if (std::isnan(stored)) {
            EXPECT_TRUE(std::isnan(now));
        } else {
            EXPECT_EQ(now, stored);
            // Equality alone treats -0.0 and 0 as the same, so the sign bit is compared to show
            // that the setter stored the number without normalising it.
            EXPECT_EQ(std::signbit(now), std::signbit(stored)) << "negative zero kept";
        }
    }
}

}  // namespace netstream_class_test
}  // namespace tolvane
