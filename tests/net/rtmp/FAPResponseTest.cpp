// Remoting responses as they are read: the name split into path and method,
// the call id of a path, the version check, headers that must be understood,
// bodies that cannot be decoded, answered calls leaving the pending list,
// a closed packet finished by its last response, and hostile responses
// (megabyte values, many entries, deep nesting) read within a time bound.
#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/ResponseObject.h"
#include "tests/net/rtmp/ConnectionFixture.h"
#include "tests/net/rtmp/RemotingBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace rtmpfapresponsetest {
namespace {

using remotingbytes::Bytes;
using remotingbytes::put16;
using remotingbytes::put32;
using remotingbytes::putName;
using remotingbytes::amfString;
using remotingbytes::Header;
using remotingbytes::Body;
using remotingbytes::response;

// Holds one call of deliver() as plain data, so a test can compare names and values in order after
// the response has been read.
struct Delivery {
    std::string name;
    bool isBody;
    bool mustUnderstand;
    // The value as text, or the "code" of a status object.
    std::string value;
};

// Stands in for the receiver of a packet's deliveries. parseResponse calls deliver() for a header,
// a body or a status of its own, and the answer comes from handles, so a test can play a receiver
// that refuses a name.
class RecordingPacket final : public FAPPacket {
public:
    RecordingPacket(TestClassicPlayer* player, std::function<std::string(ScriptAtom)> describe)
        : m_describe(std::move(describe))
    {
        classicPlayer = player;
    }
    bool deliver(const char* name, ScriptAtom value, bool isBody, bool mustUnderstand) override
    {
        // The atom is turned into text during the call, so no recorded delivery holds on to a
        // script value. Recording comes before handles is asked, which is why a refused header
        // still appears in the list.
        deliveries.push_back({name, isBody, mustUnderstand, m_describe(value)});
        return handles(name);
    }
    // Accepts any name until a test replaces it. Returning false for a header marked as
    // must-understand makes parseResponse stop with Client.Header.MustUnderstand.
    std::function<bool(const std::string&)> handles = [](const std::string&) { return true; };
    std::vector<Delivery> deliveries;

private:
    std::function<std::string(ScriptAtom)> m_describe;
};

class FAPResponseTest : public rtmpconnectiontest::ConnectionFixture {
protected:
    // Builds a packet on the fixture's player. The describe function captures the fixture, so a
    // packet must not outlive the test that made it. Any value that is an object is recorded as
    // "status:" plus its "code", and other values as their text, which lets a test tell a
    // generated status from a delivered string.
    std::unique_ptr<RecordingPacket> packet()
    {
        return std::make_unique<RecordingPacket>(classic.get(), [this](ScriptAtom value) {
            ScriptObject* object = classic->atomToObject(value);
            return object ? "status:" + property(object, "code") : classic->text(value);
        });
    }
};

// The part after the last slash is the method and the rest is the path. "/onStatus" keeps "/" as
// its path, and "echo" has no path at all. The call id is read from the last segment of the path:
// "/a/b/12" gives 12, while "/x1" gives 0 because it is not a number and "/99999999999" gives 0
// because it does not fit in 32 bits.
TEST(FAPDeliveryNameTest, NamesSplitAtTheirLastSlash)
{
    struct Case {
        const char* name;
        bool split;
        bool hasPath;
        const char* path;
        const char* method;
        int32_t callId;
    } cases[] = {
        {"/1/onResult", true, true, "/1", "onResult", 1},
        {"/27/onStatus", true, true, "/27", "onStatus", 27},
        {"/onStatus", true, true, "/", "onStatus", 0},
        {"echo", true, false, "", "echo", 0},
        {"_root.clip/run", true, true, "_root.clip", "run", 0},
        {"/a/b/12/onResult", true, true, "/a/b/12", "onResult", 12},
        {"/x1/onResult", true, true, "/x1", "onResult", 0},
        {"/99999999999/onResult", true, true, "/99999999999", "onResult", 0},
        {"/5/", true, true, "/5", "", 5},
        {"", false, false, "", "", 0},
    };
    for (const Case& c : cases) {
        // The outputs start with values no row expects, so the "echo" row passes only if the
        // function itself writes an empty path and clears hasPath. For an empty name only the
        // false return is checked, and the outputs are not looked at.
        std::string path = "unchanged";
        std::string method = "unchanged";
        bool hasPath = true;
        ASSERT_EQ(splitDeliveryName(c.name, &path, &hasPath, &method), c.split) << c.name;
        if (!c.split)
            continue;
        EXPECT_EQ(hasPath, c.hasPath) << c.name;
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(method, c.method) << c.name;
        EXPECT_EQ(callIdOfPath(path), c.callId) << c.name;
    }
}

// Matching is case-sensitive: "onresult" is an ordinary call. The flag decides the kind of
// "onStatus", which is an error with true and a plain status with false.
TEST(FAPDeliveryNameTest, MethodsHaveTheirKinds)
{
    EXPECT_EQ(deliveryKindOf("onResult", true), FAPDeliveryKind::kResult);
    EXPECT_EQ(deliveryKindOf("onError", false), FAPDeliveryKind::kError);
    EXPECT_EQ(deliveryKindOf("onStatus", true), FAPDeliveryKind::kError);
    EXPECT_EQ(deliveryKindOf("onStatus", false), FAPDeliveryKind::kStatus);
    EXPECT_EQ(deliveryKindOf("onresult", false), FAPDeliveryKind::kCall);
    EXPECT_EQ(deliveryKindOf("echo", false), FAPDeliveryKind::kCall);
}

// Headers are delivered before bodies, each group in the order it has on the wire. The return is
// false although the whole response was read, because the result tells whether the packet is
// finished, and this one is still open.
TEST_F(FAPResponseTest, HeadersAndBodiesAreDeliveredInOrder)
{
    auto p = packet();
    const Bytes bytes = response(0, {{"Credits", false, amfString("ten")}},
                                 {{"/1/onResult", amfString("one")}, {"/2/onStatus", amfString("two")}});
    EXPECT_FALSE(p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(p->deliveries.size(), 3u);
    EXPECT_EQ(p->deliveries[0].name, "Credits");
    EXPECT_FALSE(p->deliveries[0].isBody);
    EXPECT_EQ(p->deliveries[0].value, "ten");
    EXPECT_EQ(p->deliveries[1].name, "/1/onResult");
    EXPECT_TRUE(p->deliveries[1].isBody);
    EXPECT_EQ(p->deliveries[1].value, "one");
    EXPECT_EQ(p->deliveries[2].name, "/2/onStatus");
    EXPECT_EQ(p->deliveries[2].value, "two");
}

// Each row gives the deliveries that still happen before the response is given up. A failure in a
// body or in a required header ends with a generated "onStatus", whereas a response that is too
// short, an undecodable header value, or counts larger than the data end without one.
TEST_F(FAPResponseTest, FailuresStopTheResponseWithTheirStatus)
{
    struct Case {
        const char* what;
        uint16_t packetVersion;
        Bytes bytes;
        // For the undecodable body the list is "/1/onResult" and then "onStatus": the second body
        // promises 0xFFF0 = 65520 characters that do not follow, so reading stops there and
        // "/3/onResult" is never delivered.
        std::vector<std::string> names;  // delivered, in order
        std::vector<std::string> values;
    } cases[] = {
        {"shorter than 7 bytes", 0, {0, 0, 0, 0, 0, 1}, {}, {}},
        {"version above the packet's", 0, response(3, {}, {{"/1/onResult", amfString("x")}}), {"onStatus"},
         {"status:NetConnection.Call.BadVersion"}},
        {"a version the packet has", 3, response(3, {}, {{"/1/onResult", amfString("x")}}), {"/1/onResult"}, {"x"}},
        {"an unhandled must-understand header", 0,
         response(0, {{"Unknown", true, amfString("h")}}, {{"/1/onResult", amfString("x")}}),
         {"Unknown", "onStatus"}, {"h", "status:Client.Header.MustUnderstand"}},
        {"a header value that cannot be decoded", 0,
         response(0, {{"Cut", false, {2, 0xFF, 0xFF, 'a'}}}, {{"/1/onResult", amfString("x")}}), {}, {}},
        {"a body value that cannot be decoded", 0,
         response(0, {}, {{"/1/onResult", amfString("x")}, {"/2/onResult", {2, 0xFF, 0xF0}}, {"/3/onResult", amfString("z")}}),
         {"/1/onResult", "onStatus"}, {"x", "status:Client.Data.UnderFlow"}},
        {"fewer bodies than declared", 0, response(0, {}, {{"/1/onResult", amfString("x")}}, -1, 5), {"/1/onResult"},
         {"x"}},
        {"more headers declared than present", 0, response(0, {{"A", false, amfString("a")}}, {}, 40, 0), {"A"},
         {"a"}},
    };
    for (const Case& c : cases) {
        auto p = packet();
        // The same version-3 response is refused by a packet of version 0 and read by one of
        // version 3, so the limit comes from the packet and not from a constant.
        p->version = c.packetVersion;
        // Only the header named "Unknown" is refused, so in the other rows a missing delivery
        // cannot come from the receiver.
        p->handles = [](const std::string& name) { return name != "Unknown"; };
        p->parseResponse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        std::vector<std::string> names;
        std::vector<std::string> values;
        for (const Delivery& d : p->deliveries) {
            names.push_back(d.name);
            values.push_back(d.value);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(values, c.values) << c.what;
    }
}

// A pending call is matched by the id in the path of the body. Calls 1 and 3 are answered, one
// with onResult and one with onStatus, and both leave the list, so either method counts as an
// answer.
TEST_F(FAPResponseTest, AnsweredCallsLeaveThePendingList)
{
    ResponseObject* head = nullptr;
    for (int32_t id : {1, 2, 3})
        addPendingCall(&head, new ResponseObject(gc, nullptr, id));
    auto p = packet();
    // The packet gets the address of the head pointer, not the head itself. Call 1 may be first or
    // last in the list, and removing the first entry has to change the caller's head.
    p->pendingCalls = &head;
    const Bytes bytes = response(0, {}, {{"/1/onResult", amfString("a")}, {"/3/onStatus", amfString("c")}});
    p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<int32_t> left;
    for (ResponseObject* r = head; r; r = r->next)
        left.push_back(r->transactionId);
    EXPECT_EQ(left, std::vector<int32_t>{2});
    // A second answer to call 1 finds nothing to remove and leaves call 2.
    p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->transactionId, 2);
    EXPECT_EQ(head->next, nullptr);
    // Call 2 was never answered and the list belongs to this test, so it is cleared here.
    clearPendingCalls(&head);
}

// A closed packet stays alive until the responses it waits for have arrived. The count of requests
// in flight goes from 2 to 1 with the first full response, which returns false, and to 0 with the
// second, which returns true.
TEST_F(FAPResponseTest, AClosedPacketIsFinishedByItsLastResponse)
{
    auto p = packet();
    p->requestsInFlight = 2;
    p->close();
    const Bytes bytes = response(0, {}, {{"/1/onResult", amfString("a")}});
    // A short response is no response: nothing in flight is counted off.
    EXPECT_FALSE(p->parseResponse(bytes.data(), 6));
    // This false also proves that the 6-byte response was not counted. Had it been, the count
    // would already be 1 here, and this response would bring it to 0 and return true.
    EXPECT_FALSE(p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The second response takes the buffered path: appendResponse collects the bytes and
    // processResponse reads them as a whole. The buffer must be empty afterwards, or the next
    // response would be read behind the old one.
    p->appendResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(p->processResponse());
    EXPECT_EQ(p->responseLength(), 0u);
    EXPECT_EQ(p->requestsInFlight, 0);
    // An open packet is never finished by a response.
    auto open = packet();
    open->requestsInFlight = 1;
    EXPECT_FALSE(open->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Each block builds an input whose size or shape is extreme and checks that reading it still ends
// with the expected deliveries. The time limit at the end covers all the blocks together,
// including the building of their inputs.
TEST_F(FAPResponseTest, HostileResponsesAreReadWithinATimeBound)
{
    const auto started = std::chrono::steady_clock::now();
    // A megabyte string value.
    {
        // The length has 32 bits here because 1 << 20 = 1048576 is beyond the 65535 that the
        // 16-bit length of a short string can express.
        Bytes big{12};
        put32(big, 1 << 20);
        big.insert(big.end(), 1 << 20, 'q');
        auto p = packet();
        const Bytes bytes = response(0, {}, {{"/1/onResult", big}});
        p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(p->deliveries.size(), 1u);
        EXPECT_EQ(p->deliveries[0].value.size(), size_t{1} << 20);
    }
    // 65535 headers and 65535 bodies, the most the counts can name.
    {
        // Each value is a single byte, so the cost lies in the number of entries and not in their
        // size. All the bodies use call id 7, and each is still delivered: 65535 + 65535 = 131070.
        std::vector<Header> headers(65535, Header{"h", false, {5}});
        std::vector<Body> bodies(65535, Body{"/7/onResult", {5}});
        auto p = packet();
        const Bytes bytes = response(0, headers, bodies);
        p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(p->deliveries.size(), 131070u);
    }
    // 100,000 nested arrays, closed and cut short: both read without the
    // native stack growing with the depth.
    for (bool complete : {true, false}) {
        // A level takes 5 bytes, the array marker and a 32-bit count of 1, so the value is about
        // 500,000 bytes long. The single byte 5 gives the innermost array its element; without it
        // that array is cut short.
        Bytes deep;
        for (int i = 0; i < 100000; ++i) {
            deep.push_back(10);
            put32(deep, 1);
        }
        if (complete)
            deep.push_back(5);
        auto p = packet();
        const Bytes bytes = response(0, {}, {{"/1/onResult", deep}});
        p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // One delivery is expected either way. The complete value arrives under its own name, and
        // the cut one is replaced by the status, so a partly read array is never handed over.
        ASSERT_EQ(p->deliveries.size(), 1u);
        EXPECT_EQ(p->deliveries[0].name, complete ? "/1/onResult" : "onStatus");
    }
    // Random bytes after a valid head never read past the end.
    {
        // Nine headers are declared but none is written, so the parser takes the following bytes
        // for headers.
        Bytes noise = response(0, {}, {}, 9, 0);
        uint32_t seed = 12345;
        for (int i = 0; i < (1 << 20); ++i) {
            // The unsigned arithmetic wraps by definition and the seed is fixed, so the noise is
            // the same in each run. The byte is taken from bits 16 to 23, because the low bits of
            // such a generator repeat after a short period.
            seed = seed * 1103515245u + 12345u;
            noise.push_back(static_cast<uint8_t>(seed >> 16));
        }
        auto p = packet();
        p->parseResponse(noise.data(), static_cast<uint32_t>(noise.size()));
        // The bound is the declared 9 headers, at most 65535 bodies since their count has 16 bits,
        // and one closing status.
        EXPECT_LE(p->deliveries.size(), 9u + 65535u + 1u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

Bytes amfNumber(double x)
{
    Bytes out{0};
    uint64_t bits = 0;
    memcpy(&bits, &x, 8);
    // Shifting from the top byte down gives big-endian output on any host. The counter must be
    // signed, because the loop ends when it reaches -8.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
    return out;
}

// The number of pushed arguments must follow from the elements really decoded, not from a count or
// a "length" that the sender chose. A value that is no object pushes nothing.
TEST_F(FAPResponseTest, ACallPushesNoMoreArgumentsThanItsValueCarries)
{
    struct Case {
        const char* what;
        Bytes value;
        std::vector<std::string> arguments;  // from the top of the stack
    } cases[] = {
        {"a strict array", {}, {"1", "2", "3"}},
        {"a strict array claiming 4,000,000,000 elements", {}, std::vector<std::string>(10, "9")},
        {"an ECMA array whose length claims 2^31 - 1", {}, {"7", "8"}},
        {"no object", amfNumber(4), {}},
    };
    for (double x : {1.0, 2.0, 3.0}) {
        // The marker and the count of 3 are written on the first pass only; each pass then appends
        // one nine-byte number.
        if (cases[0].value.empty()) {
            cases[0].value = {10};
            put32(cases[0].value, 3);
        }
        const Bytes n = amfNumber(x);
        cases[0].value.insert(cases[0].value.end(), n.begin(), n.end());
    }
    // A 100-byte body of a strict array declaring 4,000,000,000 elements.
    cases[1].value = {10};
    // This count does not fit in a signed 32-bit integer, where it would become -294967296, so the
    // row covers both a huge and a sign-changing count.
    put32(cases[1].value, 4000000000u);
    // The marker and count take 5 bytes, and ten numbers of 9 bytes bring the value to 95. An
    // eleventh would make 104, so the loop stops, and the padding to 100 leaves only 5 of its 9
    // bytes.
    while (cases[1].value.size() + 9 <= 100) {
        const Bytes n = amfNumber(9);
        cases[1].value.insert(cases[1].value.end(), n.begin(), n.end());
    }
    // The eleventh element is cut short.
    cases[1].value.resize(100, 0);
    cases[2].value = {8};
    put32(cases[2].value, 3);
    // The property "length" is ordinary data from the sender. Trusting it would push 2147483647
    // arguments where only "0" and "1" exist.
    for (const auto& [name, x] : std::vector<std::pair<std::string, double>>{{"0", 7}, {"1", 8}, {"length", 2147483647.0}}) {
        putName(cases[2].value, name);
        const Bytes n = amfNumber(x);
        cases[2].value.insert(cases[2].value.end(), n.begin(), n.end());
    }
    putName(cases[2].value, "");
    cases[2].value.push_back(9);

    for (const Case& c : cases) {
        WKScriptVariableParser reader(c.value.data(), static_cast<uint32_t>(c.value.size()), classic.get(), false);
        SerializedVariable decoded;
        reader.serializeAtom(&decoded, false);
        ActionScriptStack& stack = classic->argumentStack();
        // The stack may already hold entries, so the count is compared as a difference.
        const int32_t before = stack.m_iCount;
        const auto started = std::chrono::steady_clock::now();
        const int32_t pushed = pushCallArguments(classic.get(), decoded.value.atom());
        // A loop over the claimed billions of elements could not end within this limit, so the
        // check catches it even if the surplus were dropped later.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10)) << c.what;
        EXPECT_EQ(stack.m_iCount - before, pushed) << c.what;
        std::vector<std::string> arguments;
        // Popping exactly what was pushed restores the stack for the next row. The first pop gives
        // the first element, so the arguments were pushed last to first.
        for (int32_t i = 0; i < pushed; ++i)
            arguments.push_back(classic->text(stack.pop()));
        EXPECT_EQ(arguments, c.arguments) << c.what;
    }
}

// The core player's side of the requests: records each request and makes
// the following packets.
class RecordingQueue final : public FAPRequestQueue {
public:
    // The body is copied, so it can be compared after flush() has returned, whatever the packet
    // does with its own buffer.
    struct Request {
        std::string url;
        uint32_t flags;
        Bytes body;
    };
    explicit RecordingQueue(std::function<std::unique_ptr<RecordingPacket>()> make) : m_make(std::move(make)) {}
    bool queueRemotingRequest(FAPPacket&, const char* url, uint32_t flags, const uint8_t* body,
                              uint32_t length) override
    {
        // A refused request is not recorded, and the false return tells the packet that nothing
        // went out.
        if (!accept)
            return false;
        requests.push_back({url, flags, Bytes(body, body + length)});
        return true;
    }
    FAPPacket* createFollowingPacket(FAPPacket&) override
    {
        // The queue owns the packets it makes and returns a plain pointer. That pointer stays
        // valid when the vector grows, because only the unique_ptr elements move. The new packet
        // gets the same queue, so its own flush is recorded too.
        made.push_back(m_make());
        made.back()->requestQueue = this;
        return made.back().get();
    }
    bool accept = true;
    std::vector<Request> requests;
    std::vector<std::unique_ptr<RecordingPacket>> made;

private:
    std::function<std::unique_ptr<RecordingPacket>()> m_make;
};

// A flush with calls sends one request, empties the call list, counts the request as in flight and
// asks the queue for a following packet. The header added once is carried over, so later requests
// send it again.
TEST_F(FAPResponseTest, AFlushSendsTheCallsAndTheNextPacketKeepsTheHeaders)
{
    RecordingQueue queue([this] { return packet(); });
    auto first = packet();
    first->requestQueue = &queue;
    first->setUrl("http://127.0.0.1:8080/gateway");
    const Bytes token = amfString("t");
    first->addHeader("Token", true, token.data(), static_cast<uint32_t>(token.size()));
    // Nothing to send: no request.
    first->flush();
    EXPECT_TRUE(queue.requests.empty());
    const uint8_t emptyArray[5] = {0x0A, 0, 0, 0, 0};
    first->addCall("echo", "/1", emptyArray, sizeof emptyArray);
    first->flush();
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_EQ(queue.requests[0].url, "http://127.0.0.1:8080/gateway");
    EXPECT_EQ(queue.requests[0].flags, 0x282u);
    // The expected bytes reuse the response builder for the head. Without bodies its output ends
    // in a two-byte body count of 0; those two bytes are cut off and replaced by a count of 1,
    // then come the method, the response path, the 32-bit length and the value.
    Bytes expected = response(0, {{"Token", true, token}}, {});
    expected.resize(expected.size() - 2);
    put16(expected, 1);
    putName(expected, "echo");
    putName(expected, "/1");
    put32(expected, 5);
    expected.insert(expected.end(), emptyArray, emptyArray + 5);
    EXPECT_EQ(queue.requests[0].body, expected);
    EXPECT_EQ(first->requestsInFlight, 1);
    EXPECT_EQ(first->callCount(), 0);
    ASSERT_EQ(queue.made.size(), 1u);
    RecordingPacket& next = *queue.made[0];
    // This must stop the test on failure, because the next line reads the first header.
    ASSERT_EQ(next.headerCount(), 1);
    EXPECT_STREQ(next.headers()->name, "Token");

    // A refused request counts nothing in flight and makes no packet.
    queue.accept = false;
    next.addCall("echo", "/2", emptyArray, sizeof emptyArray);
    next.flush();
    EXPECT_EQ(next.requestsInFlight, 0);
    EXPECT_EQ(queue.made.size(), 1u);
}

// Closing first sends the waiting call, then delivers one "onStatus" and marks the packet closed.
// A call added later is dropped, so the count stays 0.
TEST_F(FAPResponseTest, CloseSendsNotifiesAndTakesNoMoreCalls)
{
    RecordingQueue queue([this] { return packet(); });
    auto p = packet();
    p->requestQueue = &queue;
    const uint8_t one[1] = {5};
    p->addCall("m", "/1", one, 1);
    p->close();
    EXPECT_EQ(queue.requests.size(), 1u);
    ASSERT_EQ(p->deliveries.size(), 1u);
    EXPECT_EQ(p->deliveries[0].name, "onStatus");
    EXPECT_TRUE(p->closed);
    p->addCall("m", "/2", one, 1);
    EXPECT_EQ(p->callCount(), 0);
    // The response to the request in flight finishes the closed packet.
    const Bytes bytes = response(0, {}, {{"/1/onResult", amfString("a")}});
    // The request sent by close() is the only one in flight, so a single response finishes the
    // packet.
    EXPECT_TRUE(p->parseResponse(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Following packets made on the heap and handed to their connection.
class ListingQueue final : public FAPRequestQueue {
public:
    explicit ListingQueue(std::function<RecordingPacket*()> make) : m_make(std::move(make)) {}
    bool queueRemotingRequest(FAPPacket&, const char* url, uint32_t, const uint8_t*, uint32_t) override
    {
        urls.push_back(url);
        return true;
    }
    FAPPacket* createFollowingPacket(FAPPacket& from) override
    {
        // The packet is returned without an owner on this side. It takes the connection and
        // address of the sending packet, so calls added to it go to the same place.
        RecordingPacket* made = m_make();
        made->requestQueue = this;
        made->connection = from.connection;
        made->setUrl(from.url());
        return made;
    }
    std::vector<std::string> urls;

private:
    std::function<RecordingPacket*()> m_make;
};

// Follows a packet from its registration to its deletion. The newest packet stands first in its
// connection's list and collects new calls, while older ones remain listed only to receive their
// responses.
TEST_F(FAPResponseTest, ThePlayerFlushesTheNewestPacketsAndFeedsOnlyListedOnes)
{
    ListingQueue queue([this] { return packet().release(); });
    NetConnection* connections = nullptr;
    std::vector<NetConnection*> owned;
    for (const char* url : {"http://127.0.0.1/a", "http://127.0.0.1/b"}) {
        auto* connection = new NetConnection(rtmp.get());
        // Connections are linked at the front, so the player's list runs b, a, while owned keeps
        // the order a, b. The packet of owned[0] is therefore the one for "/a".
        connection->next = connections;
        connections = connection;
        owned.push_back(connection);
        RecordingPacket* first = packet().release();
        first->requestQueue = &queue;
        first->connection = connection;
        first->setUrl(url);
        registerPacket(connection, first);
    }
    const uint8_t one[1] = {5};
    FAPPacket* sent = owned[0]->remotingPackets;
    sent->addCall("m", "/1", one, 1);
    flushRemotingPackets(connections);
    // Only the packet with calls sent; its connection now lists a new
    // packet ahead of it, which the next frame flushes with nothing to send.
    EXPECT_EQ(queue.urls, std::vector<std::string>{"http://127.0.0.1/a"});
    ASSERT_NE(owned[0]->remotingPackets, sent);
    EXPECT_EQ(owned[0]->remotingPackets->nextPacket, sent);
    flushRemotingPackets(connections);
    EXPECT_EQ(queue.urls.size(), 1u);

    // Data for a packet another connection lists is dropped.
    const Bytes bytes = response(0, {}, {{"/1/onResult", amfString("a")}});
    EXPECT_FALSE(feedRemotingPacket(owned[1], sent, bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(feedRemotingPacket(owned[0], sent, bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The length equals one response, which shows that the refused feed above added nothing.
    EXPECT_EQ(sent->responseLength(), bytes.size());
    // A closed packet is finished by its response, unregistered and deleted.
    sent->close();
    // After this call sent no longer points to a live packet and must not be dereferenced. The
    // following packet stays listed, so the connection can still make calls.
    EXPECT_TRUE(finishRemotingPacket(owned[0], sent));
    EXPECT_FALSE(isObjectStillRegistered(owned[0], sent));
    EXPECT_NE(owned[0]->remotingPackets, nullptr);
    for (NetConnection* connection : owned)
        delete connection;
}

}  // namespace
}  // namespace rtmpfapresponsetest
