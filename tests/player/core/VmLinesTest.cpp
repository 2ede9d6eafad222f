// The core player's lines toward the script core and the shell, through a
// real core player: a display-list error raised through the root movie's
// toplevel, an error reported as uncaught, the pumps that worker
// notifications ask for (one coalesced pump with the timers' budget while
// playing, one long pump per request while paused), the classic classes
// registered for exported sprites of a built movie, the language code, and
// the application identity the runtime callout names its storage after.
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "tests/player/core/ScriptCoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vm_lines_test {

// Adds nothing to ScriptCoreTest; the separate name gives the error, pump, language and identity
// tests a suite of their own.
class ScriptCoreLinesTest : public ScriptCoreTest {};

TEST_F(ScriptCoreLinesTest, ADisplayListErrorIsRaisedAsAnErrorThroughTheRootMoviesToplevel)
{
    // No root movie: there is no script to unwind.
    EXPECT_FALSE(tolvane::catchRaise(core, [&] { player->throwScriptError(2025); }).has_value());

    // The root is set only after the check above, because that check depends on the player having
    // none. From here on throwScriptError has a toplevel to raise through.
    ScriptPlayer* root = movieAt("http://one.example/root.swf");
    player->setRootMovie(root);
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(root);
    ASSERT_NE(toplevel, nullptr);
    for (const int32_t id : {2025, 2069, 3000}) {
        SCOPED_TRACE(id);
        // catchRaise turns the raise into an optional atom, so the loop can go on to the next id
        // instead of being unwound by the first one.
        const std::optional<tolvane::Atom> raised = tolvane::catchRaise(core, [&] { player->throwScriptError(id); });
        ASSERT_TRUE(raised.has_value());
        ASSERT_TRUE(tolvane::isNonNullObject(*raised));
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*raised));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorID(), id);
        // Comparing the traits pins the exact class: an instance of a subclass of Error would pass
        // the dynamic_cast above but carry other traits.
        EXPECT_EQ(error->traits(), toplevel->errorClass()->ivtable()->traits);
    }
}

TEST_F(ScriptCoreLinesTest, TheCoresPendingErrorIsReportedAsUncaughtInTheToplevel)
{
    ScriptPlayer* movie = movieAt("http://one.example/a.swf");
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(movie);
    ASSERT_NE(toplevel, nullptr);
    tolvane::CapturedStream captured;
    // Set before the first report, so that the empty text below shows that nothing was written
    // rather than that nobody was listening.
    core->setTraceOutput(&captured);

    // Nothing pending: nothing is reported.
    core->exception = nullptr;
    player->reportUncaughtError(toplevel);
    EXPECT_EQ(captured.text, "");

    tolvane::ScriptObject* bad = toplevel->constructWithSignature(toplevel->verifyErrorClass(), "s", "bad block");
    ASSERT_NE(bad, nullptr);
    // The exception is stored by hand instead of being thrown: reportUncaughtError takes the value
    // from core->exception, and no script frame has to be unwound. The toplevel passed in is the
    // one that built the error.
    core->exception = tolvane::Exception::create(core, bad->toAtom());
    player->reportUncaughtError(toplevel);
    EXPECT_EQ(captured.text, "VerifyError: bad block\n");
    // The toplevel given knows the class of the value.
    EXPECT_TRUE(core->verifyErrorReported());
    // The captured stream is a local of this test, so the core must let go of its address before
    // the body ends.
    core->setTraceOutput(nullptr);
}

// ---- Pumps asked for by worker notifications

class PumpedReceiver;

// Carries no data; what counts is that its delivery ends in PumpedReceiver::handleMessage. The
// receiver is declared ahead because the message's base names it as a template argument.
struct PumpNote : NetworkASyncMessage<PumpNote, PumpedReceiver> {};

// A message target whose deliveries cost a chosen amount of manual time. A pump's time limit can
// thus be reached exactly and without waiting.
class PumpedReceiver final : public NetworkASync {
public:
    PumpedReceiver(CorePlayerServices* player, ScopedManualClock* clock, int64_t deliveryMs)
        : NetworkASync(player), m_clock(clock), m_deliveryMs(deliveryMs)
    {
    }
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void handleMessage(PumpNote*)
    {
        ++delivered;
        // Time moves inside the delivery, so the pump that is running sees it pass between one
        // message and the next.
        m_clock->advanceMilliseconds(m_deliveryMs);
    }
    int delivered = 0;

private:
    // Borrowed from the fixture, so the receiver must not outlive it.
    ScopedManualClock* m_clock;
    int64_t m_deliveryMs;
};

// One case posts four messages, adds the extra notifications, and runs the requested pumps once.
// deliveredByTheRun is how many of the four have arrived after that single run.
struct PumpCase {
    const char* name;
    bool playing;
    // Further notifications after the posts' own.
    int extraNotifications;
    // Set against the 30 ms budget: at 40 ms the first delivery already exceeds it, so a playing
    // pump delivers 1; at 5 ms the four take 20 ms and fit. The two hours of the last case use up
    // even a long pump, so three pumps deliver 3 of the 4.
    int64_t deliveryMs;
    int deliveredByTheRun;
};

// The frame period is 10 ms, so the timers' budget is 30 ms.
const PumpCase kPumpCases[] = {
        {"paused: one long pump delivers everything", false, 0, 40, 4},
        {"playing: the timers' budget stops after one slow delivery", true, 0, 40, 1},
        {"playing: fast deliveries fit in the budget", true, 0, 5, 4},
        {"playing: three requests are folded into one pump", true, 2, 40, 1},
        {"paused: each of three requests gets its own pump", false, 2, 2 * 3600000LL, 3},
};

// The cases share one player and run in order, so each has to leave no message and no requested
// pump behind for the next.
TEST_F(ScriptCoreLinesTest, NotificationsAreServedByPumpsThatFollowThePlayingState)
{
    rootWithPeriod(10);
    ASSERT_NE(player->asyncManager(), nullptr);
    for (const PumpCase& c : kPumpCases) {
        SCOPED_TRACE(c.name);
        auto* receiver = new PumpedReceiver(player.get(), &clock, c.deliveryMs);
        // Set before any request is made, as the playing state decides whether requests are folded
        // together and how long a pump may last.
        player->m_playing = c.playing;
        ASSERT_EQ(player->requestedPumps(), 0);
        ASSERT_FALSE(player->runRequestedPumps()) << "nothing asked for yet";
        for (int i = 0; i < 4; ++i)
            receiver->postMessage(new PumpNote);
        // Only the post into the empty queue asked for a pump.
        EXPECT_EQ(player->requestedPumps(), 1);
        // These calls ask for a pump without adding a message. With two of them there are three
        // requests in total: one from the first post and two from here.
        for (int i = 0; i < c.extraNotifications; ++i)
            receiver->notifyMainThread();
        EXPECT_EQ(receiver->delivered, 0) << "nothing is delivered before the main thread runs the pumps";
        EXPECT_TRUE(player->runRequestedPumps());
        EXPECT_EQ(receiver->delivered, c.deliveredByTheRun);
        // A pump that stopped with messages left asked for another; the
        // remaining ones arrive on later runs.
        EXPECT_EQ(player->requestedPumps() > 0, c.deliveredByTheRun < 4);
        // Paused pumps have the long limit, so the leftovers of a playing case arrive in few runs.
        player->m_playing = false;
        // The condition does the work. The bound of 8 keeps a pump that asks for another without
        // end from hanging the test; the count below then reports the failure.
        for (int run = 0; run < 8 && player->runRequestedPumps(); ++run) {
        }
        EXPECT_EQ(receiver->delivered, 4);
        EXPECT_EQ(player->requestedPumps(), 0);
        // The test does not delete the receiver itself. Closing it comes first, so that the
        // manager's sweep finds it finished before the next case creates its own.
        receiver->setClosed(true);
        player->asyncManager()->deleteFinishedClients(player.get());
    }
}

// ---- Registered classic classes

constexpr uint16_t kExportedSprite = 1;
constexpr uint16_t kPlainSprite = 2;

// A classic movie: an exported sprite "Crate" at depth 1 and an unexported
// one at depth 2.
std::vector<uint8_t> cratesMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    // Both sprites are defined before the export and the placements that refer to them by id.
    for (const uint16_t id : {kExportedSprite, kPlainSprite}) {
        swftest::DefineSprite sprite;
        sprite.id = id;
        sprite.tags = {swftest::showFrame()};
        b.add(swftest::defineSprite(sprite));
    }
    const swftest::AssetEntry exported[] = {{kExportedSprite, "Crate"}};
    b.add(swftest::exportAssets(exported));
    for (const uint16_t id : {kExportedSprite, kPlainSprite}) {
        swftest::PlaceObject2 place;
        // The character id doubles as the depth, which lets the tests find a clip by passing the
        // same constant to timelineAt.
        place.depth = id;
        place.characterId = id;
        // The instance name differs in case from the linkage name "Crate", so the two cannot be
        // mistaken for each other in a lookup.
        place.name = id == kExportedSprite ? "crate" : "plain";
        b.add(swftest::placeObject2(place));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// Global because the native constructor is a plain function and cannot carry a reference to the
// fixture.
std::vector<ScriptObject*> constructedObjects;
void recordingConstructor(NativeCallInfo* call)
{
    // A call whose this is not an object is recorded as null, so it still counts in the size the
    // tests check.
    constructedObjects.push_back(call->thisAtom.kind() == ScriptAtom::kObject ? call->thisAtom.objectValue()
                                                                                : nullptr);
}

class RegisteredClassTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The list outlives each test, so it is emptied on both sides of it; entries left over
        // would point at objects of an earlier player.
        constructedObjects.clear();
        player->setActiveSecurityContext(player->securityContextTable().contextForUrl("http://one.test/crates.swf", 8));
    }
    void TearDown() override
    {
        // Undone while the player still exists, before the base fixture's teardown.
        player->setActiveSecurityContext(nullptr);
        constructedObjects.clear();
        CoreTest::TearDown();
    }
    ScriptObject* newConstructor()
    {
        ScriptObject* function = newHeldObject();
        function->setNativeFunction(recordingConstructor);
        return function;
    }
    // Looks at the direct children of the root and does not descend into them. Returns null when
    // none sits at the depth.
    ScriptThread* timelineAt(ScriptPlayer* movie, int depth)
    {
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth == depth)
                return n->thread.value();
        }
        return nullptr;
    }
    // Held as a member, so the bytes stay valid through the test and its teardown.
    std::vector<uint8_t> file = cratesMovie();
};

TEST_F(RegisteredClassTest, TheClassRegisteredForAnExportNameConstructsThePlacedSprite)
{
    ScriptObject* crate = newConstructor();
    EXPECT_FALSE(player->registerClass("", crate)) << "an empty linkage name binds nothing";
    ASSERT_TRUE(player->registerClass("Crate", crate));
    EXPECT_EQ(player->registeredClass("Crate"), crate);
    EXPECT_EQ(player->registeredClass("crate"), nullptr) << "linkage names match exactly";

    // Loaded after the registration. The list of constructed objects is not cleared afterwards, so
    // the size of 1 checked below also shows that loading alone did not run the constructor.
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ScriptThread* exported = timelineAt(movie, kExportedSprite);
    ScriptThread* plain = timelineAt(movie, kPlainSprite);
    ASSERT_NE(exported, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(player->registeredClassFor(exported), crate);
    // The plain sprite has an instance name but no export name, and the binding goes by the
    // latter.
    EXPECT_EQ(player->registeredClassFor(plain), nullptr);
    // The class construction of a clip (what placing a clip by script runs):
    // the registered constructor runs on the exported clip's own object;
    // the plain clip has none to run.
    player->runClassicConstructor(exported);
    player->runClassicConstructor(plain);
    // Has to be an ASSERT, since the next line indexes the list.
    ASSERT_EQ(constructedObjects.size(), 1u);
    EXPECT_EQ(constructedObjects[0], player->timelineScriptObject(exported));

    // A later registration replaces the binding; null removes it.
    ScriptObject* other = newConstructor();
    ASSERT_TRUE(player->registerClass("Crate", other));
    // The clip was placed under the first binding and now reports the second: the class is looked
    // up at the time of asking, not fixed when the clip is made.
    EXPECT_EQ(player->registeredClassFor(exported), other);
    EXPECT_EQ(player->registeredClassCount(), 1u);
    ASSERT_TRUE(player->registerClass("Crate", nullptr));
    EXPECT_EQ(player->registeredClassFor(exported), nullptr);
    EXPECT_EQ(player->registeredClassCount(), 0u);
}

TEST_F(RegisteredClassTest, WithoutARegistrationTheSpriteIsAPlainMovieClip)
{
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ScriptThread* exported = timelineAt(movie, kExportedSprite);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(player->registeredClassFor(exported), nullptr);
    player->runClassicConstructor(exported);
    EXPECT_TRUE(constructedObjects.empty());
    // A null timeline is accepted and has no class.
    EXPECT_EQ(player->registeredClassFor(nullptr), nullptr);
}

// ---- Language code

struct LanguageCase {
    // A list separated by semicolons, the most preferred first; may be null.
    const char* preferred;
    const char* code;
};

// Only the first entry counts: "ar-EG;en" gives "xu" although "en" is supported. The region is
// normally dropped, as in "pt-BR" to "pt", after a hyphen or an underscore. Chinese keeps a
// distinction: "zh-Hant-TW" gives "zh-TW", and "zh-Hans" gives "zh-CN" with no region named.
const LanguageCase kLanguageCases[] = {
        {"en", "en"},          {"pt-BR", "pt"},        {"fr;de", "fr"},       {"de-CH;fr", "de"},
        {"zh-Hant-TW", "zh-TW"}, {"zh-Hans", "zh-CN"}, {"zh-TW", "zh-TW"},    {"zh-CN", "zh-CN"},
        {"gsw", "xu"},         {"ar-EG;en", "xu"},     {"no", "no"},          {"nl_NL", "nl"},
        {"", "xu"},            {nullptr, "xu"},        {"sr-Cyrl", "xu"},     {"ja-JP", "ja"},
};

TEST(LanguageCodeTest, TheFirstPreferredLanguageGivesASupportedCodeOrXu)
{
    for (const LanguageCase& c : kLanguageCases) {
        SCOPED_TRACE(c.preferred ? c.preferred : "(null)");
        EXPECT_EQ(CorePlayer::languageCodeFor(c.preferred), c.code);
    }
}

TEST_F(ScriptCoreLinesTest, ThePlayersLanguageCodeIsThatOfThePreferredLanguagesAndIsKept)
{
    const char* first = player->languageCode();
    ASSERT_NE(first, nullptr);
    // The preferred languages depend on the machine, so the expected code is computed from the
    // same list instead of being written out.
    EXPECT_EQ(std::string(first), CorePlayer::languageCodeFor(preferredLanguages().buffer()));
    // Both sides are char pointers, so this compares addresses: the second call must return the
    // very same text.
    EXPECT_EQ(player->languageCode(), first) << "one text for the process";
}

// ---- Application identity

struct IdentityCase {
    const char* application;
    const char* publisher;
    const char* storageName;
};

// The name is "runtime#" followed by the application, then a dot and the publisher if there is
// one. The dot stays when the application is empty, giving "runtime#.PUB1"; with both empty the
// rest becomes "#runtime". Null and empty give the same name.
const IdentityCase kIdentityCases[] = {
        {"com.example.game", "", "runtime#com.example.game"},
        {"", "", "runtime##runtime"},
        {"", "PUB1", "runtime#.PUB1"},
        {"com.example.game", "PUB1", "runtime#com.example.game.PUB1"},
        {nullptr, nullptr, "runtime##runtime"},
};

TEST_F(ScriptCoreLinesTest, TheApplicationIdentityNamesTheRuntimesStorageDomain)
{
    // One callout serves all the rows, so it must read the identity anew on each call rather than
    // keep the first.
    MerkanRuntimeSecurityDecisionCallout callout(player.get());
    // Passes null through as a null string, which keeps the last row distinct from the one with
    // empty strings.
    auto text = [&](const char* value) -> tolvane::String* {
        return value ? core->newStringFromUtf8CString(value) : nullptr;
    };
    for (const IdentityCase& c : kIdentityCases) {
        SCOPED_TRACE(c.storageName);
        core->setApplicationID(text(c.application));
        core->setPublisherID(text(c.publisher));
        const char* first = player->applicationIdentity(0);
        const char* second = player->applicationIdentity(1);
        // Index 0 is the application and 1 the publisher. Null and empty count as equal here, so
        // the check does not fix which of them the player returns for an unset value.
        EXPECT_EQ(first ? std::string(first) : "", c.application ? c.application : "");
        EXPECT_EQ(second ? std::string(second) : "", c.publisher ? c.publisher : "");
        ZinthString name;
        EXPECT_TRUE(callout.storageDomainName(nullptr, name));
        EXPECT_STREQ(name.buffer(), c.storageName);
    }
    // Indices on either side of the two known ones give null, even though both identities have
    // been set.
    EXPECT_EQ(player->applicationIdentity(2), nullptr);
    EXPECT_EQ(player->applicationIdentity(-1), nullptr);
}

}  // namespace vm_lines_test
