// Classic LocalConnection objects of two players: the natives' edge table
// (names, reserved methods, bare sends, refused posts, strict receivers,
// sandbox pairs, application senders, the per-user flag), the header forms
// the receiver reads, and a chat of a thousand calls.
#include "tests/platform/localconnection/ClassicLcFixture.h"

#include "player/security/SandboxType.h"

namespace classic_lc_test {

using lctest::ClassicLcTest;
using lctest::ClassicSide;
using Calls = std::vector<std::vector<std::string>>;

// A raw message posted by b's manager as another player's writer would.
void postRaw(ClassicSide& side, const std::vector<uint8_t>& bytes, std::vector<int>* results)
{
    // The new item is not kept here. Its outcome shows up after a frame in results, which is
    // passed by pointer and so has to outlive the item.
    new lctest::RecordingItem(side.services.gc, getLocalConnectionManager(&side.services, false, true), bytes,
                              results);
}

// The shortest header: three AMF strings, with no flags, sandbox number or version. The reader
// still reports a sandbox for it: HeaderFormsAreReadByShape expects form 6 and sandbox 1 for a
// sender at "a.test". No arguments follow, so the header is the whole message.
std::vector<uint8_t> form6(const std::string& target, const std::string& domain, const std::string& method)
{
    std::vector<uint8_t> out;
    lctest::amfString(out, target);
    lctest::amfString(out, domain);
    lctest::amfString(out, method);
    return out;
}

// The reader tells forms apart by the order and type of the values, so the order here is fixed:
// target, domain, two booleans, the sandbox number, the number 9, the path if given, the method.
// The method has to stay last, since HeaderFormsAreReadByShape cuts it off the end to build other
// shapes.
std::vector<uint8_t> form8(const std::string& target, const std::string& domain, double sandbox,
                           const std::string& method, const char* path = nullptr)
{
    std::vector<uint8_t> out;
    lctest::amfString(out, target);
    lctest::amfString(out, domain);
    lctest::amfBoolean(out, false);
    lctest::amfBoolean(out, false);
    lctest::amfNumber(out, sandbox);
    lctest::amfNumber(out, 9);
    if (path)
        lctest::amfString(out, path);
    lctest::amfString(out, method);
    return out;
}

// A receiver listening as "_chat" in the context, recording "say" calls,
// whose "allowDomain" answers true for every domain it is asked about.
bool listenAllowingEveryDomain(ClassicSide& side, SecurityContext* context, Calls* said, Calls* asked)
{
    // Both lists are filled through the pointers while frames run, so the caller keeps them alive
    // as long as the receiver can be called.
    ScriptObject* receiver = side.newConnection(context);
    side.method(receiver, "say", said);
    side.method(receiver, "allowDomain", asked, ScriptAtom::boolean(true));
    // The handler exists: the call asks for its queued actions.
    side.classic.queuedActions = true;
    // The result is that of the connect, so a caller asserts it before posting; otherwise an empty
    // said could mean that nobody was listening.
    return side.connect(receiver, "_chat");
}

// The label becomes part of the gtest name, so it has to be unique and made of letters, digits and
// underscores. The function is a plain pointer, so the lambdas in the table can't capture anything
// and get the fixture and both players as parameters. It returns void because the ASSERT macros
// need that.
struct EdgeCase {
    const char* label;
    void (*run)(ClassicLcTest& test, ClassicSide& a, ClassicSide& b);
};

class ClassicLcEdgeTest : public ClassicLcTest, public ::testing::WithParamInterface<EdgeCase> {
public:
    // Gives the case functions, which are not members of the fixture, a public way to run a frame.
    void step() { frame(); }
};

TEST_P(ClassicLcEdgeTest, Case)
{
    GetParam().run(*this, *a, *b);
}

// The cast holds only because Case passes its own fixture, which is a ClassicLcEdgeTest. Calling
// this with another fixture derived from ClassicLcTest would be undefined behaviour.
void frameOf(ClassicLcTest& test)
{
    static_cast<ClassicLcEdgeTest&>(test).step();
}

// Sends and raw posts only queue an item; its effects are checked after frameOf has run a frame. A
// failed ASSERT leaves just the lambda it stands in, which ends the case because Case does nothing
// after it.
const EdgeCase kEdgeCases[] = {
    {"ConnectNames",
     [](ClassicLcTest&, ClassicSide& a, ClassicSide&) {
         SecurityContext* context = a.context("http://www.a.test/chat.swf");
         ScriptObject* first = a.newConnection(context);
         // A colon separates the domain from the name in the registry, so a name that brings its
         // own is refused, as is the empty one.
         EXPECT_FALSE(a.connect(first, "a:b"));
         EXPECT_FALSE(a.connect(first, ""));
         EXPECT_TRUE(a.connect(first, "_shared"));
         ScriptObject* second = a.newConnection(context);
         EXPECT_TRUE(a.connect(second, "chat"));
         LocalConnectionManager* manager = a.manager();
         EXPECT_EQ(manager->findVersionLocked("_shared", kSandboxRemote), 3);
         EXPECT_EQ(manager->findVersionLocked("a.test:chat", kSandboxRemote), 3);
         EXPECT_EQ(manager->findVersionLocked("www.a.test:chat", kSandboxRemote), 0);
         // One name per object.
         EXPECT_FALSE(a.connect(second, "other"));
     }},
    {"ReservedMethodsInAnyCase",
     [](ClassicLcTest&, ClassicSide&, ClassicSide& b) {
         ScriptObject* sender = b.newConnection(b.context("http://www.b.test/send.swf"));
         for (const char* method : {"CONNECT", "Send", "close", "DOMAIN", "allowdomain", "ALLOWINSECUREDOMAIN",
                                    "onstatus"})
             EXPECT_FALSE(b.send(sender, {b.str("chat"), b.str(method)})) << method;
         // An empty target and a method that is not a string are refused at the call as well.
         EXPECT_FALSE(b.send(sender, {b.str(""), b.str("say")}));
         EXPECT_FALSE(b.send(sender, {b.str("chat"), b.num(3)}));
         // Nobody listens as "chat", yet the send answers true: the result says that the arguments
         // were acceptable, not that a receiver exists. This also shows that the refusals above
         // came from the method names and not from the target.
         EXPECT_TRUE(b.send(sender, {b.str("chat"), b.str("say")}));
     }},
    {"TwoArgumentsCallWithNone",
     [](ClassicLcTest& test, ClassicSide& a, ClassicSide& b) {
         ScriptObject* receiver = a.newConnection(a.context("http://www.a.test/chat.swf"));
         Calls said;
         a.method(receiver, "say", &said);
         ASSERT_TRUE(a.connect(receiver, "chat"));
         // Sender and receiver share a host, so the bare "chat" means the same registered name on
         // both sides.
         ScriptObject* sender = b.newConnection(b.context("http://www.a.test/send.swf"));
         ASSERT_TRUE(b.send(sender, {b.str("chat"), b.str("say")}));
         frameOf(test);
         // The size is asserted first because said[0] would be read out of range if no call had
         // arrived.
         ASSERT_EQ(said.size(), 1u);
         EXPECT_TRUE(said[0].empty());
     }},
    {"UnregisteredNameHearsError",
     [](ClassicLcTest& test, ClassicSide&, ClassicSide& b) {
         ScriptObject* sender = b.newConnection(b.context("http://www.b.test/send.swf"));
         Calls status;
         b.method(sender, "onStatus", &status);
         ASSERT_TRUE(b.send(sender, {b.str("nobody"), b.str("say"), b.num(1)}));
         // The item is looked at before the frame, while it is still queued. It was built for
         // version 0, the answer for a name that isn't registered; the frame then reports the
         // error and takes the item off the queue.
         const MsgQueueItem* item = b.manager()->firstQueued();
         ASSERT_NE(item, nullptr);
         EXPECT_EQ(item->builtFor(), 0);
         frameOf(test);
         EXPECT_EQ(status, (Calls{{"{level=error}"}}));
         EXPECT_EQ(b.manager()->firstQueued(), nullptr);
     }},
    {"Form6ToAStrictReceiverIsRefusedUnlessLocal",
     [](ClassicLcTest& test, ClassicSide& a, ClassicSide& b) {
         SecurityContext* context = a.context("http://www.a.test/chat.swf", 8);
         // The whole case rests on strict domains, so the context is checked first.
         ASSERT_TRUE(context->usesStrictDomains());
         ScriptObject* receiver = a.newConnection(context);
         Calls said;
         a.method(receiver, "say", &said);
         ASSERT_TRUE(a.connect(receiver, "_chat"));
         std::vector<int> results;
         postRaw(b, form6("_chat", "www.a.test", "say"), &results);
         frameOf(test);
         EXPECT_TRUE(said.empty());
         postRaw(b, form6("_chat", "localhost", "say"), &results);
         frameOf(test);
         EXPECT_EQ(said.size(), 1u);
         // The refused call and the delivered one both record 1, so results can't tell them apart;
         // only said shows what the receiver did.
         EXPECT_EQ(results, (std::vector<int>{1, 1}));
     }},
    {"AllowDomainCannotJoinTheTwoLocalSandboxes",
     [](ClassicLcTest& test, ClassicSide& a, ClassicSide& b) {
         SecurityContext* context = a.localContext("file:///movies/chat.swf", kSandboxLocalWithNetwork);
         ASSERT_EQ(context->sandboxType(), kSandboxLocalWithNetwork);
         Calls said;
         Calls asked;
         ASSERT_TRUE(listenAllowingEveryDomain(a, context, &said, &asked));
         std::vector<int> results;
         // The receiver's allowDomain is asked about "localhost" and answers true, but the call is
         // still dropped: consent does not bridge local-with-file and local-with-network. The
         // second post changes only the sandbox, and needs no path for it, and gets through.
         postRaw(b, form8("_chat", "localhost", kSandboxLocalWithFile, "say", "/movies/send.swf"), &results);
         frameOf(test);
         EXPECT_EQ(asked, (Calls{{"localhost"}}));
         EXPECT_TRUE(said.empty());
         postRaw(b, form8("_chat", "localhost", kSandboxLocalWithNetwork, "say"), &results);
         frameOf(test);
         EXPECT_EQ(said.size(), 1u);
     }},
    {"LocalWithFileToRemoteFilesANoticeAndIsRefused",
     [](ClassicLcTest& test, ClassicSide& a, ClassicSide& b) {
         Calls said;
         Calls asked;
         ASSERT_TRUE(listenAllowingEveryDomain(a, a.context("http://www.a.test/chat.swf", 8), &said, &asked));
         std::vector<int> results;
         postRaw(b, form8("_chat", "localhost", kSandboxLocalWithFile, "say", "/movies/send.swf"), &results);
         frameOf(test);
         EXPECT_EQ(asked.size(), 1u);
         EXPECT_TRUE(said.empty());
         // One notice is expected, with the path and the 9 that form8 put in the message, the
         // receiver's host, and the 8 given to its context.
         EXPECT_EQ(a.services.notices, std::vector<std::string>{"/movies/send.swf|www.a.test|0|9|8"});
     }},
    {"AppSendersAreApplicationContent",
     [](ClassicLcTest&, ClassicSide& a, ClassicSide&) {
         LocalConnectionHeader header;
         // The message says local-with-file and has no path, which is refused when the domain is
         // "localhost". With an "app#" domain the reader reports the application sandbox instead,
         // expects no path and takes the string after the numbers as the method.
         const std::vector<uint8_t> message = form8("_x", "app#com.example.game", kSandboxLocalWithFile, "say");
         ASSERT_EQ(parseLocalConnectionHeader(a.classic, message.data(), uint32_t(message.size()), &header),
                   message.size());
         EXPECT_EQ(header.sandboxType, kSandboxApplication);
         EXPECT_EQ(header.form, 8);
         EXPECT_EQ(header.method, "say");
         EXPECT_TRUE(header.path.empty());
     }},
    {"PerUserFlagOnlyBeforeUse",
     [](ClassicLcTest&, ClassicSide& a, ClassicSide&) {
         ScriptObject* object = a.newConnection(a.context("http://www.a.test/chat.swf"));
         a.call(object, classiclc::kSetPerUser, {ScriptAtom::boolean(true)});
         EXPECT_EQ(a.call(object, classiclc::kGetPerUser, {}), ScriptAtom::boolean(true));
         ASSERT_TRUE(a.connect(object, "_mine"));
         // The connect went to the per-user manager alone, so asking for the other one still gives
         // null.
         EXPECT_NE(a.manager(true), nullptr);
         EXPECT_EQ(a.manager(false), nullptr);
         // Once the object is connected the setter leaves the flag at true and reports one
         // diagnostic. The earlier call, made before the connect, reported none.
         a.call(object, classiclc::kSetPerUser, {ScriptAtom::boolean(false)});
         EXPECT_EQ(a.call(object, classiclc::kGetPerUser, {}), ScriptAtom::boolean(true));
         EXPECT_EQ(a.services.diagnostics, std::vector<int32_t>{classiclc::kPerUserChangeMessage});
     }},
};

// gtest runs each table row as a test of its own, named by its label.
INSTANTIATE_TEST_SUITE_P(Natives, ClassicLcEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.label); });

TEST_F(ClassicLcTest, HeaderFormsAreReadByShape)
{
    struct HeaderCase {
        const char* label;
        std::vector<uint8_t> message;
        int32_t form;  // 0: refused
        int32_t sandbox;
    };
    std::vector<uint8_t> form7;
    lctest::amfString(form7, "_x");
    lctest::amfString(form7, "a.test");
    lctest::amfBoolean(form7, true);
    lctest::amfBoolean(form7, false);
    lctest::amfString(form7, "say");
    // Form 9 has one more number before the method. It is made from form 8 by cutting the trailing
    // "say", which takes 6 bytes (marker, two length bytes, three letters), and writing a third
    // number and the method again.
    std::vector<uint8_t> form9 = form8("_x", "a.test", 0, "say");
    form9.resize(form9.size() - 6);
    lctest::amfNumber(form9, 0);
    lctest::amfString(form9, "say");
    std::vector<uint8_t> withPath = form8("_x", "localhost", 1, "say", "/m/a.swf");
    std::vector<uint8_t> pathMissing = form8("_x", "localhost", 1, "say");
    std::vector<uint8_t> numberTarget;
    lctest::amfNumber(numberTarget, 1);
    lctest::amfString(numberTarget, "a.test");
    lctest::amfString(numberTarget, "say");
    // The second flag is missing, so a number stands where the reader needs a boolean.
    std::vector<uint8_t> halfFlags;
    lctest::amfString(halfFlags, "_x");
    lctest::amfString(halfFlags, "a.test");
    lctest::amfBoolean(halfFlags, true);
    lctest::amfNumber(halfFlags, 1);
    // The same 6-byte cut as for form 9, but a fourth number follows where the method should be.
    std::vector<uint8_t> extraThenNumber = form8("_x", "a.test", 0, "say");
    extraThenNumber.resize(extraThenNumber.size() - 6);
    lctest::amfNumber(extraThenNumber, 0);
    lctest::amfNumber(extraThenNumber, 0);
    // The last string still declares 3 bytes while only 2 are left in the message.
    std::vector<uint8_t> cut = form6("_x", "a.test", "say");
    cut.pop_back();
    const HeaderCase cases[] = {
        {"form 6", form6("_x", "a.test", "say"), 6, 1},
        {"form 7", form7, 7, 1},
        {"form 8", form8("_x", "a.test", 0, "say"), 8, 0},
        {"form 8 with a path", withPath, 8, 1},
        {"form 9", form9, 9, 0},
        {"target not a string", numberTarget, 0, 0},
        {"strict flag without https flag", halfFlags, 0, 0},
        {"local-with-file without a path", pathMissing, 0, 0},
        {"extra number then no method", extraThenNumber, 0, 0},
        {"method cut off", cut, 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new header for each case, so no field read from an earlier message can satisfy the
        // checks.
        LocalConnectionHeader header;
        const uint32_t length = parseLocalConnectionHeader(a->classic, c.message.data(), uint32_t(c.message.size()),
                                                           &header);
        // A refusal is a returned length of 0, and the header's fields are not looked at then.
        if (!c.form) {
            EXPECT_EQ(length, 0u);
            continue;
        }
        // On success the result is the offset just past the header, where arguments would begin.
        // These messages have none, so it equals the message size.
        EXPECT_EQ(length, c.message.size());
        EXPECT_EQ(header.form, c.form);
        EXPECT_EQ(header.sandboxType, c.sandbox);
        EXPECT_EQ(header.method, "say");
    }
}

TEST_F(ClassicLcTest, AChatOfAThousandCallsArrivesInOrderWithinAFrameEach)
{
    ScriptObject* receiver = a->newConnection(a->context("http://www.a.test/chat.swf"));
    Calls said;
    a->method(receiver, "say", &said);
    ASSERT_TRUE(a->connect(receiver, "chat"));
    ScriptObject* sender = b->newConnection(b->context("http://www.a.test/talk.swf"));
    Calls status;
    b->method(sender, "onStatus", &status);
    constexpr int kCalls = 1000;
    // All thousand calls are queued before the first frame runs, each with its own object whose x
    // is the call's index, so a lost, repeated or swapped call would show in the text.
    for (int i = 0; i < kCalls; ++i) {
        ScriptObject* point = b->classic.keep(b->classic.newScriptObject(0));
        point->setNumberByCString("x", i);
        ASSERT_TRUE(b->send(sender, {b->str("chat"), b->str("say"), b->str("hello"), b->num(42),
                                     ScriptAtom::object(point)}));
    }
    for (int i = 0; i < kCalls; ++i) {
        frame();
        // Exactly one call arrives per frame: after frame 0 the list holds 1 entry, after frame
        // 999 it holds 1000. The assert also guards the index on the next line.
        ASSERT_EQ(said.size(), size_t(i + 1));
        EXPECT_EQ(said[i], (std::vector<std::string>{"hello", "42", "{x=" + std::to_string(i) + "}"}));
    }
    // Each call has reported its status by the time the last frame ends, so none is left over to
    // be mistaken for the answer to the next send.
    EXPECT_EQ(status.size(), size_t(kCalls));
    for (const auto& call : status)
        EXPECT_EQ(call, std::vector<std::string>{"{level=status}"});
    // A send to a name nobody listens under ends with "error".
    ASSERT_TRUE(b->send(sender, {b->str("nobody"), b->str("say")}));
    frame();
    EXPECT_EQ(status.back(), std::vector<std::string>{"{level=error}"});
    // Closing unregisters; the object's domain is its exact host.
    EXPECT_EQ(a->call(receiver, classiclc::kClose, {}), ScriptAtom::boolean(true));
    // A second close finds nothing to unregister and answers false; the domain can still be asked
    // for afterwards.
    EXPECT_EQ(a->call(receiver, classiclc::kClose, {}), ScriptAtom::boolean(false));
    EXPECT_EQ(a->text(a->call(receiver, classiclc::kDomain, {})), "www.a.test");
}

}  // namespace classic_lc_test
