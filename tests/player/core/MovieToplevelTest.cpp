// The player core's toplevels of movies and the objects of the runtime: one
// toplevel per security domain with its domain environment, handed to every
// movie of the domain; the stage, application and runtime objects made from
// native code; URL mapping through the security callout; the allComplete
// listeners; the natives' accessors. On a core player whose core is started
// on the core and API blocks.
#include "tests/player/core/ScriptCoreTest.h"

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/Window.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace movie_toplevel_test {

// What the mapping callout was asked and answers.
struct MappingRecord {
    std::vector<std::string> asked;
    const char* mapped = nullptr;
};

std::string utf8(tolvane::AvmCore* core, tolvane::String* text)
{
    if (!text)
        return "(null)";
    tolvane::StringBuffer buffer(core);
    buffer.writeString(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// A callout that maps URL texts to the record's answer (null: no mapping)
// and gives fixed identifiers. It lives on the collector, which frees it
// without running a destructor: the record is the test's.
class MappingCallout final : public tolvane::PlayerAvmCore::SecurityCallout {
public:
    MappingCallout(tolvane::AvmCore* core, MappingRecord* record) : m_core(core), m_record(record) {}
    tolvane::Atom checkOperation(tolvane::String*, tolvane::ScriptObject*) override { return tolvane::kNullObjectAtom; }
    tolvane::String* getApplicationID() override { return m_core->newStringFromUtf8CString("app.id"); }
    tolvane::String* getApplicationVersion() override { return nullptr; }
    tolvane::String* getApplicationDirectoryPath() override { return m_core->newStringFromUtf8CString("/app"); }
    tolvane::String* getStorageIdentifier() override { return nullptr; }
    tolvane::String* getRuntimeSharedDirectoryPath() override { return nullptr; }
    tolvane::String* mapUrlText(tolvane::String* url) override
    {
        m_record->asked.push_back(utf8(m_core, url));
        return answer();
    }
    tolvane::String* mapNamedUrlText(tolvane::String* name, tolvane::String* url) override
    {
        m_record->asked.push_back(utf8(m_core, name) + " " + utf8(m_core, url));
        return answer();
    }
    bool isPublisherIDDeprecated() override { return false; }
    tolvane::String* getPublisherID() override { return m_core->newStringFromUtf8CString("publisher"); }
    tolvane::String* getVerifiedPublisherIdentifier(double) override { return nullptr; }
    tolvane::String* getVerifiedAndDeprecatedPublisherIdentifier(double) override { return nullptr; }
    tolvane::String* getApplicationHash() override { return nullptr; }
    void setAllowCreatorDomain(bool) override {}

private:
    tolvane::String* answer() { return m_record->mapped ? m_core->newStringFromUtf8CString(m_record->mapped) : nullptr; }

    tolvane::AvmCore* m_core;
    MappingRecord* m_record;
};

struct RaisedError {
    bool raised = false;
    int32_t id = 0;
    std::string message;
};

class MovieToplevelTest : public ScriptCoreTest {
protected:
    RaisedError raised(const std::function<void()>& body)
    {
        RaisedError result;
        const std::optional<tolvane::Atom> value = tolvane::catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        if (tolvane::isNonNullObject(*value)) {
            if (auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*value))) {
                result.id = error->errorID();
                result.message = utf8(core, core->atomToString(error->messageAtom()));
            }
        }
        return result;
    }
};

TEST_F(MovieToplevelTest, EachSecurityDomainHasOneToplevelThatItsMoviesShare)
{
    ScriptPlayer* first = movieAt("http://one.example/a.swf");
    ScriptPlayer* second = movieAt("http://one.example/a.swf");
    ScriptPlayer* other = movieAt("http://two.example/c.swf");
    SecurityDomain* domain = tolvane::PlayerAvmCore::movieSecurityContext(first)->securityDomain(0);
    ASSERT_NE(domain, nullptr);
    ASSERT_EQ(tolvane::PlayerAvmCore::movieSecurityContext(second)->securityDomain(0), domain);
    EXPECT_FALSE(player->domainHasToplevel(domain));

    tolvane::PlayerToplevel* toplevel = nullptr;
    const RaisedError made = raised([&] { toplevel = core->toplevelForMovie(first); });
    ASSERT_FALSE(made.raised) << made.message;
    ASSERT_NE(toplevel, nullptr);
    EXPECT_FALSE(core->creatingToplevel());
    EXPECT_TRUE(player->domainHasToplevel(domain));
    EXPECT_EQ(domain->globalObject(), toplevel);
    // The domain's environment lies over the API block's and is the movie's.
    auto* env = static_cast<tolvane::DomainEnv*>(domain->secondObjectSlot());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(first->m_domainEnv.value(), env);
    EXPECT_EQ(env->base(), toplevel->codeContext()->domainEnv());

    // A second movie of the domain takes the same toplevel and environment;
    // asking again changes nothing.
    EXPECT_EQ(second->m_domainEnv.value(), nullptr);
    EXPECT_EQ(core->toplevelForMovie(second), toplevel);
    EXPECT_EQ(second->m_domainEnv.value(), env);
    EXPECT_EQ(player->toplevelForMovie(first), toplevel);
    EXPECT_EQ(first->m_domainEnv.value(), env);

    // Another domain gets its own toplevel and environment.
    tolvane::PlayerToplevel* elsewhere = core->toplevelForMovie(other);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(elsewhere, toplevel);
    EXPECT_NE(other->m_domainEnv.value(), env);

    // The player's lines over the core: compatibility records of a level
    // and plain objects of a toplevel's Object class.
    auto* flags = static_cast<const uint32_t*>(player->createCompatibility(2));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(*flags, tolvane::PlayerAvmCore::kCompatibilityFlags);
    EXPECT_EQ(*static_cast<const uint32_t*>(player->createCompatibility(1)), 0u);
    tolvane::ScriptObject* plain = player->newPlainObject(toplevel);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->traits(), toplevel->objectClass->ivtable()->traits);
    EXPECT_EQ(player->newPlainObject(nullptr), nullptr);

    // Movies without a security context share the player's own toplevel.
    auto* bare = new (gc) ScriptPlayer(player.get());
    tolvane::PlayerToplevel* own = core->toplevelForMovie(bare);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, toplevel);
    EXPECT_EQ(core->toplevelForMovie(nullptr), own);
}

// A platform window with fixed bounds.
class StageWindow final : public coreplayer::Window {
public:
    explicit StageWindow(CorePlayerServices* player) : Window(player, nullptr, nullptr) {}
    void getBounds(SRECT* out) override { *out = SRECT{}; }
    void setBounds(const SRECT*) override {}
};

// The player reaches what its window shows through the window: the view,
// the view's stage record (the display list) and the stage's script object,
// each null along a missing link.
TEST_F(MovieToplevelTest, TheWindowLeadsToItsViewStageRecordAndStage)
{
    DisplayList* list = player->mainDisplayList();
    ASSERT_NE(list, nullptr);
    auto* window = new (gc) StageWindow(player.get());
    // Counted by the test, so no reap takes it while the player points to it.
    window->incrementRef();
    ScriptPlayer* movie = movieAt("http://one.example/a.swf");

    struct Case {
        const char* name;
        coreplayer::Window* window;
        bool shown;
        bool stageMade;
    };
    const Case cases[] = {
        {"no window", nullptr, false, false},
        {"a window without a view", window, false, false},
        {"a window showing the list before the stage", window, true, false},
        {"a window showing the stage", window, true, true},
        {"the window detached from its view", window, false, true},
    };
    tolvane::ScriptObject* stage = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stageMade && !stage) {
            // The movie's first toplevel makes the player's stage.
            ASSERT_NE(core->toplevelForMovie(movie), nullptr);
            stage = core->stageObject();
            ASSERT_NE(stage, nullptr);
        }
        window->setView(c.shown ? list->asView() : nullptr);
        player->setWindow(c.window);
        const bool reached = c.window && c.shown;
        EXPECT_EQ(player->windowView(), reached ? list->asView() : nullptr);
        EXPECT_EQ(player->windowStageRecord(), reached ? list : nullptr);
        EXPECT_EQ(player->windowScriptObject(), reached && c.stageMade ? stage : nullptr);
    }
    player->setWindow(nullptr);
    window->decrementRef();
}

TEST_F(MovieToplevelTest, RuntimeObjectsAreConstructedFromNativeCodeUnderTheirCodeContext)
{
    ScriptPlayer* movie = movieAt("http://one.example/a.swf");
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(movie);
    ASSERT_NE(toplevel, nullptr);
    tolvane::CodeContext* context = toplevel->codeContext();

    // No toplevel: no stage, no application.
    EXPECT_EQ(core->createStageObject(nullptr, context, player->mainDisplayList()), nullptr);
    EXPECT_EQ(core->createNativeApplication(nullptr, nullptr, 0, false), nullptr);

    // The player has one stage, made from native code and bound to the
    // display list's root node; a second request answers the same one. The
    // node under construction is restored.
    tolvane::ScriptObject* stage = nullptr;
    const RaisedError stageMade =
        raised([&] { stage = core->createStageObject(toplevel, context, player->mainDisplayList()); });
    ASSERT_FALSE(stageMade.raised) << stageMade.message;
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(core->stageObject(), stage);
    EXPECT_EQ(core->createStageObject(toplevel, context, player->mainDisplayList()), stage);
    if (SObject* root = player->mainDisplayList()->getRootNode()) {
        EXPECT_EQ(root->getScriptObject(), stage);
    }
    EXPECT_EQ(core->nodeUnderConstruction(), nullptr);
    EXPECT_FALSE(core->nativeConstructionPermitted());

    // The NativeApplication, constructed from native code: the core keeps it
    // as its application dispatcher with the runtime's facts.
    tolvane::String* version = core->newStringFromUtf8CString("2.6.0.19120");
    tolvane::ScriptObject* application = nullptr;
    const RaisedError applicationMade =
        raised([&] { application = core->createNativeApplication(toplevel, version, 19120, true); });
    ASSERT_FALSE(applicationMade.raised) << applicationMade.message;
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(utf8(core, core->runtimeVersion()), "2.6.0.19120");
    EXPECT_EQ(core->runtimePatchLevel(), 19120);
    EXPECT_TRUE(core->runtimeFlag());
    EXPECT_EQ(core->applicationDispatcher(), application);
    EXPECT_FALSE(core->nativeConstructionPermitted());

    // The runtime object: none without a runtime class; else an instance of
    // it, made with no arguments, and the Clipboard class resolved.
    EXPECT_EQ(core->createRuntimeObject(toplevel, context), nullptr);
    core->setRuntimeClass(toplevel->errorClass());
    tolvane::ScriptObject* runtime = nullptr;
    const RaisedError runtimeMade = raised([&] { runtime = core->createRuntimeObject(toplevel, context); });
    ASSERT_FALSE(runtimeMade.raised) << runtimeMade.message;
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(core->runtimeObject(), runtime);
    EXPECT_TRUE(runtime->traits()->isSubtypeOf(toplevel->errorClass()->ivtable()->traits));
    EXPECT_NE(toplevel->apiClass(tolvane::PlayerAvmCore::kClipboardClassId), nullptr);
    core->setRuntimeClass(nullptr);

    // The accessors of the natives.
    EXPECT_EQ(tolvane::PlayerAvmCore::corePlayerOf(runtime), player.get());
    EXPECT_EQ(tolvane::PlayerAvmCore::corePlayerOf(toplevel->errorClass()), player.get());
    EXPECT_EQ(tolvane::PlayerAvmCore::corePlayerOf(static_cast<tolvane::ScriptObject*>(nullptr)), nullptr);
}

TEST_F(MovieToplevelTest, AReportInAContextUsesTheToplevelOfTheContextsDomain)
{
    ScriptPlayer* movie = movieAt("http://one.example/a.swf");
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(movie);
    ASSERT_NE(toplevel, nullptr);
    SecurityContext* context = tolvane::PlayerAvmCore::movieSecurityContext(movie);
    tolvane::CapturedStream captured;
    core->setTraceOutput(&captured);
    tolvane::ScriptObject* bad = toplevel->constructWithSignature(toplevel->verifyErrorClass(), "s", "bad block");
    ASSERT_NE(bad, nullptr);
    // Without a context and a toplevel the value is printed, but nothing
    // tells it is a VerifyError.
    core->reportUncaughtErrorInContext(tolvane::Exception::create(core, bad->toAtom()), nullptr, nullptr);
    EXPECT_EQ(captured.text, "VerifyError: bad block\n");
    EXPECT_FALSE(core->verifyErrorReported());
    // The context's domain supplies its toplevel, which knows the class.
    core->reportUncaughtErrorInContext(tolvane::Exception::create(core, bad->toAtom()), context, nullptr);
    EXPECT_EQ(captured.text, "VerifyError: bad block\nVerifyError: bad block\n");
    EXPECT_TRUE(core->verifyErrorReported());
    core->setTraceOutput(nullptr);
}

TEST_F(MovieToplevelTest, ABlockTheLoaderRefusesIsReportedAsAnUncaughtVerifyError)
{
    ScriptPlayer* movie = movieAt("http://one.example/a.swf");
    // The toplevels exist first (making the stage reports its own error).
    ASSERT_NE(core->toplevelForMovie(movie), nullptr);
    ASSERT_NE(core->toplevelForMovie(nullptr), nullptr);
    tolvane::CapturedStream captured;
    core->setTraceOutput(&captured);
    // A block of one megabyte with the 46.16 header: content without compiled
    // code is refused at once, whatever follows.
    std::vector<uint8_t> large(1 << 20, 0xA5);
    large[0] = 0x10;
    large[1] = 0x00;
    large[2] = 0x2E;
    large[3] = 0x00;
    std::vector<uint8_t> unknownStub(24, 0x5A);
    unknownStub[0] = unknownStub[1] = unknownStub[2] = unknownStub[3] = 0;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ScriptPlayer* movie;
        const char* line;
    };
    const Case cases[] = {
        {"empty", {}, movie, "VerifyError: Error #1107"},
        {"short", {0x10, 0x00, 0x2E}, movie, "VerifyError: Error #1107"},
        {"wrong version", {0x11, 0x00, 0x2E, 0x00, 0, 0, 0, 0}, movie, "VerifyError: Error #1042"},
        {"a stub of no known block", unknownStub, movie, "VerifyError: Error #1107"},
        {"a stub of no known block, no movie", unknownStub, nullptr, "VerifyError: Error #1107"},
        {"a megabyte without compiled code", large, movie, "VerifyError: Error #1107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captured.text.clear();
        const double begun = testsupport::threadCpuSeconds();
        core->handleAbcBlock(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.movie, true);
        EXPECT_LT(testsupport::threadCpuSeconds() - begun, 2.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(captured.text, std::string(c.line) + "\n");
        EXPECT_EQ(core->exceptionFrame, nullptr);
    }
    core->setTraceOutput(nullptr);
}

TEST_F(MovieToplevelTest, UrlsAreMappedOnlyWhenTheCalloutAnswersAReplacement)
{
    MappingRecord record;
    UrlResolution url;
    url.set("http://one.example/a.swf", nullptr, true);
    UrlResolution out;
    out.set("http://keep.example/", nullptr, true);
    // Without a callout nothing is mapped.
    EXPECT_FALSE(core->mapUrl(url, out));
    EXPECT_FALSE(core->mapNamedUrl("base", "a.swf", out));
    EXPECT_EQ(core->calloutApplicationID(), nullptr);

    core->setSecurityCallout(new (gc) MappingCallout(core, &record));
    EXPECT_FALSE(core->mapUrl(url, out));
    EXPECT_FALSE(core->mapNamedUrl("base", "a.swf", out));
    EXPECT_EQ(std::string(out.url()), "http://keep.example/");

    record.mapped = "http://mapped.example/b.swf";
    EXPECT_TRUE(core->mapUrl(url, out));
    EXPECT_EQ(std::string(out.url()), "http://mapped.example/b.swf");
    record.mapped = "http://named.example/c.swf";
    EXPECT_TRUE(core->mapNamedUrl("base", "a.swf", out));
    EXPECT_EQ(std::string(out.url()), "http://named.example/c.swf");
    EXPECT_EQ(record.asked, (std::vector<std::string>{"http://one.example/a.swf", "base a.swf",
                                                      "http://one.example/a.swf", "base a.swf"}));

    EXPECT_EQ(utf8(core, core->calloutApplicationID()), "app.id");
    EXPECT_EQ(utf8(core, core->calloutApplicationDirectoryPath()), "/app");
    EXPECT_EQ(utf8(core, core->calloutPublisherID()), "publisher");
    core->setSecurityCallout(nullptr);
}

// A core of the test's own, with or without debugging support (the player
// makes its core without).
class AllCompleteListenerTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        delete core;
        core = nullptr;
        CoreTest::TearDown();
    }
    tolvane::PlayerAvmCore* core = nullptr;
};

TEST_P(AllCompleteListenerTest, DispatchersAreKeptInOrderOnlyWithDetailedErrors)
{
    const bool detailed = GetParam();
    tolvane::registerCoreLibrary();
    tolvane::registerApiLibrary();
    core = new tolvane::PlayerAvmCore(player.get(), gc, detailed);
    const std::optional<tolvane::Atom> failed = tolvane::catchRaise(core, [&] { core->startUp(); });
    ASSERT_FALSE(failed.has_value());
    ASSERT_EQ(core->debugger != nullptr, detailed);
    tolvane::PlayerToplevel* toplevel = core->toplevelForMovie(nullptr);
    ASSERT_NE(toplevel, nullptr);
    tolvane::ScriptObject* a = toplevel->constructWithSignature(toplevel->errorClass(), "");
    tolvane::ScriptObject* b = toplevel->constructWithSignature(toplevel->errorClass(), "");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    core->addAllCompleteListener(a);
    core->addAllCompleteListener(nullptr);
    core->addAllCompleteListener(b);
    if (!detailed) {
        EXPECT_EQ(core->allCompleteListenerCount(), 0u);
        return;
    }
    ASSERT_EQ(core->allCompleteListenerCount(), 2u);
    EXPECT_EQ(core->allCompleteListener(0), a);
    EXPECT_EQ(core->allCompleteListener(1), b);
    EXPECT_EQ(core->allCompleteListener(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(DetailedErrors, AllCompleteListenerTest, ::testing::Bool());

}  // namespace movie_toplevel_test
