// The answers the core hands the script-bound connection and packet: a
// remoting reply's body by its target (a client method, or the Responder of
// a numbered pending call, marking the number answered), and a pending
// call's answer to its Responder's result or status function. Responders are
// made by content; a pending call is a classic object backed by one.
#include "api/net/ResponderObject.h"
#include "api/net/ScriptBoundCalls.h"
#include "tests/api/net/BridgeFixture.h"

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace script_bound_calls_test {

class ScriptBoundCallsTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto record = [this](const char* which) {
            return function([this, which](Atom, const std::vector<Atom>& arguments) {
                heard.push_back(std::string(which) + " " + valueText(arguments.empty() ? kUndefinedAtom : arguments[0]));
                return kUndefinedAtom;
            });
        };
        ResponderObject* made = nullptr;
        AnswerFunction* onResult = record("result");
        AnswerFunction* onStatus = record("status");
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
            Atom argv[] = {cls->toAtom(), onResult->toAtom(), onStatus->toAtom()};
            made = dynamic_cast<ResponderObject*>(atomToObject(cls->construct(2, argv)));
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        responder = keep(made);
        // The pending calls are held where the collector looks, as the
        // core holds them. Call 3 carries the Responder; call 4 none.
        m_pending = std::make_unique<Pending>();
        m_pendingRoot = std::make_unique<Krgc::GCRoot>(gc, m_pending.get(), sizeof(Pending));
        pending(3).setNewObject(player.get());
        pending(3).atom().toScriptObject()->attachNativeObject(responder->toAtom());
        pending(4).setNewObject(player.get());
        calls.findPendingCallById = [this](int32_t id) { return pendingCall(id); };
        calls.answered = &answered;
    }
    void TearDown() override
    {
        m_pending.reset();
        m_pendingRoot.reset();
        BridgeFixture::TearDown();
    }
    // The pending call of an id below kPendingIds (its classic object, or
    // null).
    static constexpr int32_t kPendingIds = 10;
    RCScriptAtom& pending(int32_t id) { return m_pending->byId[id]; }
    ::ScriptObject* pendingCall(int32_t id)
    {
        return id >= 0 && id < kPendingIds ? pending(id).atom().toScriptObject() : nullptr;
    }
    ::ScriptAtom text(const char* t)
    {
        ::ScriptAtom value;
        value.setCString(player.get(), t, player->currentVersion());
        return value;
    }

    ResponderObject* responder = nullptr;
    RemotingCalls calls;
    std::vector<int32_t> answered;
    std::vector<std::string> heard;

private:
    struct Pending {
        RCScriptAtom byId[kPendingIds];
    };
    std::unique_ptr<Pending> m_pending;
    std::unique_ptr<Krgc::GCRoot> m_pendingRoot;
};

TEST_F(ScriptBoundCallsTest, ANumberedTargetReachesThatPendingCallsResponder)
{
    NetConnectionObject* connection = this->connection();
    struct Case {
        const char* target;
        std::vector<std::string> heard;
        std::vector<int32_t> answered;
    };
    const Case cases[] = {
        {"/3/onResult", {"result answer"}, {3}},
        {"3/onResult", {"result answer"}, {3}},
        {"/3/onStatus", {"status answer"}, {3}},
        {"/3/onOther", {}, {3}},
        {"/4/onResult", {}, {4}},   // a pending call without a Responder
        {"/9/onResult", {}, {9}},   // no such pending call: answered anyway
        {"/0/onResult", {}, {}},
        {"/a3/onResult", {}, {}},
        {"/3a/onResult", {}, {}},
        {"/onResult", {}, {}},      // an empty number part
        {"//onResult", {}, {}},
        {"/99999999999/onResult", {}, {}},  // beyond every call number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        heard.clear();
        answered.clear();
        bool handled = false;
        const Thrown thrown =
            run([&] { handled = handleRemotingResponse(connection, c.target, text("answer"), false, calls); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_TRUE(handled);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(answered, c.answered);
    }
}

TEST_F(ScriptBoundCallsTest, ATargetWithoutSlashGoesToTheClientMethodWhenThereIsOneOrWhenForced)
{
    NetConnectionObject* connection = this->connection();
    ScriptObject* client = plainObject();
    AnswerFunction* onNotice = function([&](Atom receiver, const std::vector<Atom>& arguments) {
        heard.push_back((atomToObject(receiver) == client ? "client " : "other ") + valueText(arguments.at(0)));
        return kUndefinedAtom;
    });
    run([&] {
        toplevel->setPublicProperty(client, "notice", onNotice->toAtom());
        connection->set_client(client->toAtom());
    });
    struct Case {
        const char* target;
        bool force;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"notice", false, {"client hello"}},
        {"notice", true, {"client hello"}},
        {"missing", false, {}},
        // Forced: the call is made, finds no method and raises nothing.
        {"missing", true, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.force ? " forced" : ""));
        heard.clear();
        answered.clear();
        const Thrown thrown = run([&] { handleRemotingResponse(connection, c.target, text("hello"), c.force, calls); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(heard, c.heard);
        EXPECT_TRUE(answered.empty()) << "no call number is involved";
    }
}

TEST_F(ScriptBoundCallsTest, APendingCallsAnswerGoesToItsResponder)
{
    struct Case {
        int32_t id;
        bool isResult;
        bool called;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {3, true, true, {"result 12"}},
        {3, false, true, {"status 12"}},
        {4, true, false, {}},  // no Responder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.isResult ? " result" : " status"));
        heard.clear();
        bool called = !c.called;
        const Thrown thrown = run(
            [&] { called = invokeResponder(pendingCall(c.id), c.isResult, ::ScriptAtom::integer(12)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(called, c.called);
        EXPECT_EQ(heard, c.heard);
    }
    EXPECT_EQ(responderOfPendingCall(nullptr), nullptr);
}

// The whole exchange of a remoting call, the core's part played by the
// recording core: content calls NetConnection.call with a Responder, the
// core keeps the pending call (the Responder arrives wrapped in a classic
// object), the reply body "/1/onResult" comes back and the Responder's
// result function receives the decoded object.
TEST_F(ScriptBoundCallsTest, AContentCallReachesItsResponderWhenTheReplyArrives)
{
    NetConnectionObject* connection = this->connection();
    std::string greeting;
    std::string count;
    AnswerFunction* onResult = function([&](Atom, const std::vector<Atom>& values) {
        ScriptObject* object = isNonNullObject(values.at(0)) ? atomToObject(values[0]) : nullptr;
        greeting = object ? valueText(toplevel->getPublicProperty(object, "greeting")) : "no object";
        count = object ? valueText(toplevel->getPublicProperty(object, "count")) : "";
        return kUndefinedAtom;
    });
    // The core's pending call 1 (slot 1 of the rooted table).
    pending(1).setUndefined();
    recording->reply(testsupport::RecordingNetCore::kConnectionGroup, NetConnectionObject::kConnectFromScript,
                     ::ScriptAtom::boolean(true));
    recording->script(testsupport::RecordingNetCore::kConnectionGroup, 2, [&](NativeCallInfo* call) {
        // name, responder, arguments: the responder becomes pending call 1.
        if (call->argc >= 2)
            pending(1) = call->argv[1];
    });
    ResponderObject* reading = nullptr;
    const Thrown thrown = run([&] {
        ClassClosure* cls = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
        Atom argv[] = {cls->toAtom(), onResult->toAtom()};
        reading = keep(dynamic_cast<ResponderObject*>(atomToObject(cls->construct(1, argv))));
        connection->connect(nullptr, nullptr, 0);
        toplevel->callMethodWithSignature(connection, "call", "soi", "echo", reading, 7);
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    ASSERT_NE(pendingCall(1), nullptr);
    EXPECT_EQ(responderOfPendingCall(pendingCall(1)), reading);

    // The reply's body: an object {greeting: "hello", count: 2}.
    RCScriptAtom body;
    body.setNewObject(player.get());
    body.atom().toScriptObject()->setVariableByCString("greeting", text("hello"), 0);
    body.atom().toScriptObject()->setVariableByCString("count", ::ScriptAtom::integer(2), 0);
    const Thrown replied = run([&] { handleRemotingResponse(connection, "/1/onResult", body.atom(), false, calls); });
    EXPECT_FALSE(replied.raised) << replied.message;
    EXPECT_EQ(greeting, "hello");
    EXPECT_EQ(count, "2");
    EXPECT_EQ(answered, std::vector<int32_t>{1});
}

}  // namespace script_bound_calls_test
}  // namespace tolvane
