// Remoting of a script NetConnection on an "http:" URL, on the real core
// connection with the script binding: the connection's packets are the
// script packets, of the front end's object encoding; content's "call"
// goes into the newest packet with its Responder as the pending call; the
// gateway's answer (here the request's own argument echoed back, as a
// gateway writes it) reaches the Responder's result function with the
// object graph whole; status, failures and refusals become "netStatus"
// events on the connection; headers and target names without a number go
// to the client; hostile answers (a megabyte, 100,000-deep nesting, a
// megabyte of unfinished markers) end within a time bound.
#include "api/net/NetConnectionObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/ScriptBoundCore.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/BridgeFixture.h"
#include "tests/net/rtmp/RemotingBytes.h"

#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/ResponseObject.h"
#include "vm/objects/Multiname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace script_remoting_test {

using remotingbytes::Body;
using remotingbytes::Bytes;
using remotingbytes::firstArgument;
using remotingbytes::SentRequest;

constexpr const char* kGateway = "http://127.0.0.1:8765/gateway";

class ScriptRemotingTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        if (HasFatalFailure())
            return;
        useRealConnectionCore();
    }

    // A front end of the object encoding connected to the gateway, whose
    // "netStatus" events are heard as "code/level/description".
    NetConnectionObject* connectedFrontEnd(uint32_t encoding, std::vector<std::string>* heard)
    {
        NetConnectionObject* made = connection();
        if (!made)
            return nullptr;
        listen(made, "netStatus", listener([this, heard](EventObject* event) {
                   ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
                   std::string line = valueText(toplevel->getPublicProperty(info, "code")) + "/" +
                                      valueText(toplevel->getPublicProperty(info, "level"));
                   const Multiname description = toplevel->publicNameOn(info, "description");
                   if (toplevel->hasProperty(info->toAtom(), &description, info->vtable))
                       line += "/" + valueText(toplevel->getPublicProperty(info, "description"));
                   heard->push_back(line);
               }));
        const Thrown thrown = run([&] {
            made->set_objectEncoding(encoding);
            made->connect(str(kGateway), nullptr, 0);
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made;
    }

    // The newest packet of the front end's core connection.
    tolvane::FAPPacket* newestPacket(NetConnectionObject* frontEnd)
    {
        ::NetConnection* core = frontEnd ? frontEnd->connection() : nullptr;
        return core ? dynamic_cast<tolvane::FAPPacket*>(core->remotingPackets) : nullptr;
    }

    ResponderObject* responderOf(AnswerFunction* result, AnswerFunction* status)
    {
        ResponderObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
            Atom argv[] = {cls->toAtom(), result->toAtom(), status ? status->toAtom() : kNullObjectAtom};
            made = dynamic_cast<ResponderObject*>(atomToObject(cls->construct(2, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made ? keep(made) : nullptr;
    }

    // content: connection.call(command, responder, arguments...).
    void call(NetConnectionObject* frontEnd, const char* command, ResponderObject* responder,
              std::vector<Atom> arguments)
    {
        const Thrown thrown = run([&] {
            std::vector<Atom> argv{frontEnd->toAtom(), str(command)->toAtom(),
                                   responder ? responder->toAtom() : kNullObjectAtom};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            const Atom method = toplevel->getPublicProperty(frontEnd, "call");
            atomToObject(method)->call(static_cast<int32_t>(argv.size() - 1), argv.data());
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    }

    // The request body the packet would post now (its calls are used up).
    Bytes takeBody(::FAPPacket* packet)
    {
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> body(packet->takeRequestBody(&length));
        return Bytes(body.get(), body.get() + length);
    }

    // The packet reads a response as it reads a gateway's answer.
    void answer(::FAPPacket* packet, const Bytes& response)
    {
        const Thrown thrown = run([&] { packet->parseResponse(response.data(), static_cast<uint32_t>(response.size())); });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    }

    size_t pendingCount(NetConnectionObject* frontEnd)
    {
        size_t count = 0;
        for (ResponseObject* p = frontEnd->connection()->pendingCalls; p; p = p->next)
            ++count;
        return count;
    }

    Atom member(Atom object, const char* name)
    {
        return isNonNullObject(object) ? toplevel->getPublicProperty(atomToObject(object), name) : kUndefinedAtom;
    }
};

// The echo exchange in both encodings: the request's version and its
// argument's first byte follow the front end's objectEncoding (0x11, the
// switch to AMF3, for 3; 0x03, an AMF0 object, for 0), and the answer
// rebuilds the graph: members, an array, an object that refers to itself
// and one child reached twice. The answered call leaves the pending calls,
// so a second answer of the same number reaches nobody.
TEST_F(ScriptRemotingTest, AnEchoedObjectGraphReachesTheResponderInBothEncodings)
{
    struct Case {
        uint32_t encoding;
        uint8_t firstByte;
    };
    for (const Case& c : {Case{3, 0x11}, Case{0, 0x03}}) {
        SCOPED_TRACE(c.encoding);
        std::vector<std::string> status;
        NetConnectionObject* frontEnd = connectedFrontEnd(c.encoding, &status);
        ASSERT_NE(frontEnd, nullptr);
        tolvane::FAPPacket* packet = newestPacket(frontEnd);
        ASSERT_NE(packet, nullptr) << "the script connection's packet is the script packet";
        EXPECT_EQ(packet->frontEnd(), frontEnd);
        EXPECT_EQ(packet->version, c.encoding);

        ScriptObject* graph = plainObject();
        ScriptObject* child = plainObject();
        run([&] {
            toplevel->setPublicProperty(graph, "name", s("node"));
            toplevel->setPublicProperty(graph, "self", graph->toAtom());
            toplevel->setPublicProperty(graph, "left", child->toAtom());
            toplevel->setPublicProperty(graph, "right", child->toAtom());
            toplevel->setPublicProperty(child, "depth", core->intToAtom(2));
            toplevel->setPublicProperty(graph, "list", array({child, nullptr})->toAtom());
        });
        int results = 0;
        bool selfKept = false, childShared = false, listKept = false;
        std::string name;
        AnswerFunction* onResult = function([&](Atom, const std::vector<Atom>& values) {
            ++results;
            const Atom got = values.at(0);
            name = valueText(member(got, "name"));
            selfKept = member(got, "self") == got;
            childShared = isNonNullObject(member(got, "left")) && member(got, "left") == member(got, "right");
            const Atom list = member(got, "list");
            listKept = valueText(member(list, "length")) == "2" && valueText(member(member(got, "left"), "depth")) == "2";
            return kUndefinedAtom;
        });
        call(frontEnd, "echo", responderOf(onResult, nullptr), {graph->toAtom()});
        EXPECT_EQ(pendingCount(frontEnd), 1u);
        ASSERT_EQ(packet->callCount(), 1);

        SentRequest sent;
        const Bytes body = takeBody(packet);
        ASSERT_TRUE(remotingbytes::readRequest(body.data(), body.size(), &sent));
        EXPECT_EQ(sent.version, c.encoding);
        ASSERT_EQ(sent.calls.size(), 1u);
        EXPECT_EQ(sent.calls[0].target, "echo");
        EXPECT_EQ(sent.calls[0].response, "/1");
        const Bytes argument = firstArgument(sent.calls[0].body);
        ASSERT_FALSE(argument.empty());
        EXPECT_EQ(argument[0], c.firstByte);

        const Bytes reply = remotingbytes::response(static_cast<uint16_t>(c.encoding), {}, {{"/1/onResult", argument}});
        answer(packet, reply);
        EXPECT_EQ(results, 1);
        EXPECT_EQ(name, "node");
        EXPECT_TRUE(selfKept) << "the object that refers to itself still does";
        EXPECT_TRUE(childShared) << "the child reached twice is one object";
        EXPECT_TRUE(listKept);
        EXPECT_EQ(pendingCount(frontEnd), 0u);
        answer(packet, reply);
        EXPECT_EQ(results, 1) << "call 1 was answered already";
        EXPECT_TRUE(status.empty()) << status.front();
    }
}

// What each answer reaches: the Responders of pending calls 1 to 3, the
// client (for headers and target names without a number) and the
// connection's "netStatus".
TEST_F(ScriptRemotingTest, AnswersReachTheirResponderTheClientOrTheConnectionsStatus)
{
    const Bytes hello = {0x02, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
    // {level: "error", code: "Boom"} in AMF0.
    const Bytes failure = {0x03, 0x00, 0x05, 'l', 'e', 'v', 'e', 'l', 0x02, 0x00, 0x05, 'e', 'r', 'r', 'o', 'r',
                           0x00, 0x04, 'c', 'o', 'd', 'e', 0x02, 0x00, 0x04, 'B', 'o', 'o', 'm', 0x00, 0x00, 0x09};
    Bytes truncated = remotingbytes::response(3, {}, {{"/1/onResult", hello}});
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* what;
        Bytes response;
        std::vector<std::string> heard;
        size_t pendingLeft;
    };
    const Case cases[] = {
        {"result", remotingbytes::response(3, {}, {{"/1/onResult", hello}}), {"1 result hello"}, 2},
        {"status", remotingbytes::response(3, {}, {{"/2/onStatus", failure}}), {"2 status Boom"}, 2},
        {"another method marks the call answered", remotingbytes::response(3, {}, {{"/3/onOther", hello}}), {}, 2},
        {"number 0, a letter, no number", remotingbytes::response(3, {}, {{"/0/onResult", hello},
                                                                            {"/a1/onResult", hello},
                                                                            {"/onResult", hello}}), {}, 3},
        {"unknown call number", remotingbytes::response(3, {}, {{"/9/onResult", hello}}), {}, 3},
        {"two answers in order", remotingbytes::response(3, {}, {{"/3/onResult", hello}, {"/1/onStatus", hello}}),
         {"3 result hello", "1 status hello"}, 1},
        {"a target without a number goes to the client",
         remotingbytes::response(3, {}, {{"greet", hello}, {"absent", hello}}), {"client greet hello"}, 3},
        {"a header reaches the client's method of its name; an unknown must-understand one is forced and passes",
         remotingbytes::response(3, {{"Credentials", false, hello}, {"Unknown", true, hello}},
                                 {{"/2/onResult", hello}}),
         {"client Credentials hello", "2 result hello"}, 2},
        {"a newer version", remotingbytes::response(4, {}, {{"/1/onResult", hello}}),
         {"status NetConnection.Call.BadVersion/error/"}, 3},
        {"a body cut short", truncated, {"status Client.Data.UnderFlow/error/"}, 3},
    };
    // One client and three Responders serve every row.
    std::vector<std::string> heard;
    ScriptObject* client = plainObject();
    for (const char* method : {"greet", "Credentials"}) {
        const std::string name = method;
        AnswerFunction* f = function([&heard, name, this](Atom, const std::vector<Atom>& values) {
            heard.push_back("client " + name + " " + valueText(values.at(0)));
            return kUndefinedAtom;
        });
        run([&] { toplevel->setPublicProperty(client, method, f->toAtom()); });
    }
    ResponderObject* responders[3] = {};
    for (int id = 1; id <= 3; ++id) {
        const std::string prefix = std::to_string(id) + " ";
        AnswerFunction* result = function([&heard, prefix, this](Atom, const std::vector<Atom>& values) {
            heard.push_back(prefix + "result " + valueText(values.at(0)));
            return kUndefinedAtom;
        });
        AnswerFunction* onStatus = function([&heard, prefix, this](Atom, const std::vector<Atom>& values) {
            const Atom v = values.at(0);
            heard.push_back(prefix + "status " + valueText(isNonNullObject(v) ? member(v, "code") : v));
            return kUndefinedAtom;
        });
        responders[id - 1] = responderOf(result, onStatus);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        std::vector<std::string> status;
        NetConnectionObject* frontEnd = connectedFrontEnd(3, &status);
        ASSERT_NE(frontEnd, nullptr);
        run([&] { frontEnd->set_client(client->toAtom()); });
        for (ResponderObject* responder : responders)
            call(frontEnd, "m", responder, {});
        ASSERT_EQ(pendingCount(frontEnd), 3u);
        tolvane::FAPPacket* packet = newestPacket(frontEnd);
        ASSERT_NE(packet, nullptr);
        takeBody(packet);
        answer(packet, c.response);
        for (const std::string& line : status)
            heard.push_back("status " + line);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(pendingCount(frontEnd), c.pendingLeft);
    }
}

// The core's failures of a request and a packet's close are the
// connection's "netStatus"; a packet without a front end hears nothing.
TEST_F(ScriptRemotingTest, FailuresRefusalsAndCloseAreTheConnectionsNetStatus)
{
    std::vector<std::string> status;
    NetConnectionObject* frontEnd = connectedFrontEnd(3, &status);
    ASSERT_NE(frontEnd, nullptr);
    ::NetConnection* core = frontEnd->connection();
    tolvane::FAPPacket* packet = newestPacket(frontEnd);
    ASSERT_NE(packet, nullptr);
    run([&] {
        packet->requestsInFlight = 2;
        failRemotingPacket(core, packet, "NetConnection.Call.Failed", "HTTP: Status 500", kGateway);
        failRemotingPacket(core, packet, "NetConnection.Call.Prohibited", "", kGateway);
        packet->close();
    });
    const std::vector<std::string> expected = {"NetConnection.Call.Failed/error/HTTP: Status 500",
                                               "NetConnection.Call.Prohibited/error/", "/status/"};
    EXPECT_EQ(status, expected);
    EXPECT_TRUE(packet->closed);

    tolvane::FAPPacket unbound(kGateway, nullptr, nullptr, nullptr);
    run([&] { unbound.notifyStatus("error", "NetConnection.Call.Failed", "", ""); });
    EXPECT_EQ(status.size(), expected.size());
}

// Answers built to hurt: a megabyte string, arrays nested 100,000 deep,
// and a megabyte of array markers that never end. Each is read within the
// bound and its call is answered: with the value when it can be read,
// else with undefined.
TEST_F(ScriptRemotingTest, HostileAnswersEndWithinTheirBound)
{
    Bytes megabyteString = {0x11, 0x06};
    const uint32_t textLength = 1u << 20;
    const uint32_t header = textLength << 1 | 1;
    // The 29-bit length in four bytes.
    megabyteString.push_back(static_cast<uint8_t>(0x80 | (header >> 22)));
    megabyteString.push_back(static_cast<uint8_t>(0x80 | ((header >> 15) & 0x7F)));
    megabyteString.push_back(static_cast<uint8_t>(0x80 | ((header >> 8) & 0x7F)));
    megabyteString.push_back(static_cast<uint8_t>(header));
    megabyteString.insert(megabyteString.end(), textLength, 'x');
    // [[[...[null]...]]]: each level an AMF3 array of one dense element.
    auto nested = [](int depth) {
        Bytes out = {0x11};
        for (int i = 0; i < depth; ++i)
            out.insert(out.end(), {0x09, 0x03, 0x01});
        out.push_back(0x01);
        return out;
    };
    Bytes unfinished = {0x11};
    unfinished.insert(unfinished.end(), 1u << 20, 0x09);

    struct Case {
        const char* what;
        Bytes value;
        std::string heard;
    };
    const Case cases[] = {
        {"a megabyte string", megabyteString, "result length 1048576"},
        {"arrays 1,000 deep", nested(1000), "result array"},
        // Past the coder's nesting limit the value is refused (an uncaught
        // RangeError of the content) and the call hears undefined.
        {"arrays 100,000 deep", nested(100000), "result undefined"},
        {"a megabyte of unfinished arrays", unfinished, "result undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> status;
        NetConnectionObject* frontEnd = connectedFrontEnd(3, &status);
        ASSERT_NE(frontEnd, nullptr);
        std::vector<std::string> heard;
        AnswerFunction* onResult = function([&](Atom, const std::vector<Atom>& values) {
            const Atom v = values.at(0);
            if (isStringAtom(v))
                heard.push_back("result length " + std::to_string(core->atomToString(v)->length()));
            else
                heard.push_back(isNonNullObject(v) ? "result array" : "result " + valueText(v));
            return kUndefinedAtom;
        });
        call(frontEnd, "m", responderOf(onResult, nullptr), {});
        tolvane::FAPPacket* packet = newestPacket(frontEnd);
        ASSERT_NE(packet, nullptr);
        takeBody(packet);
        const auto start = std::chrono::steady_clock::now();
        answer(packet, remotingbytes::response(3, {}, {{"/1/onResult", c.value}}));
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_LT(spent, std::chrono::seconds(5));
        for (const std::string& line : status)
            heard.push_back("status " + line);
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
    }
}

}  // namespace script_remoting_test
}  // namespace tolvane
