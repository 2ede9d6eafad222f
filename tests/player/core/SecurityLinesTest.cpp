// The core player's answers to the security questions of the classic model,
// the movie code and the sandbox: content versions and shared domains of
// contexts, the classic global object kept per domain (apart from the
// ActionScript 3 toplevel), the globals holder's context, the
// administrator's settings behind the AVM1 policy and the local default
// sandbox, trusted paths, the dialog and the proxy scope flag, and security
// errors raised into the running script.
#include "tests/player/core/CoreTest.h"

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityAccess.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityScopes.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/ToplevelRuntime.h"
#include "vm/core/Debugger.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCPlatform.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace security_lines_test {

using Krgc::RCPtr;

// Puts real security contexts through a headless core player and compares the player's answers
// with tables of expected ones. Contexts come from the player's own context table, so two URLs of
// one site can give two contexts that share one domain and whatever is stored in it. Cases change
// the configuration, the user's settings or the active context, ask the player, and clear the
// active context again where they set it. Some cases replace the player by a subclass that records
// what the platform is asked. The last group adds the script core, so that raised errors can be
// caught and examined.
class SecurityLinesTest : public CoreTest {
protected:
    // Looked up through the player at each call, so it follows a case that has replaced the
    // player. The pointer is dereferenced unchecked: the player must have a table.
    SecurityContextTable& table() { return *player->securityContextTableOrNull(); }
    // The context comes from the current player's table, so a case that replaces the player asks
    // for its contexts afterwards.
    SecurityContext* contextAt(const char* url, int32_t version) { return table().contextForUrl(url, version); }
};

// ---- Versions and domains

struct DomainCase {
    const char* name;
    const char* firstUrl;
    int32_t firstVersion;
    const char* secondUrl;
    int32_t secondVersion;
    // Expected in both orders: the loop asks about first and second, then about second and first.
    bool sameDomain;
};

const DomainCase kDomainCases[] = {
    {"one host, two movies", "http://a.example.com/one.swf", 9, "http://a.example.com/two.swf", 9, true},
    {"two hosts", "http://a.example.com/one.swf", 9, "http://b.example.org/two.swf", 9, false},
    {"sibling hosts from SWF 7 on", "http://www.example.com/one.swf", 8, "http://media.example.com/two.swf", 8, false},
    {"remote and local", "http://a.example.com/one.swf", 9, "file:///tmp/local.swf", 9, false},
    {"one host over http and https", "http://a.example.com/one.swf", 9, "https://a.example.com/one.swf", 9, false},
    {"one file", "file:///tmp/old.swf", 6, "file:///tmp/old.swf", 6, true},
};

TEST_F(SecurityLinesTest, ContentVersionsAndSharedDomainsFollowTheContexts)
{
    for (const DomainCase& row : kDomainCases) {
        SCOPED_TRACE(row.name);
        SecurityContext* first = contextAt(row.firstUrl, row.firstVersion);
        SecurityContext* second = contextAt(row.secondUrl, row.secondVersion);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(player->securityContextVersion(first), first->contentVersion());
        // Checked against the requested number as well as the context's own field, so a table that
        // handed back a context of another version would be noticed.
        EXPECT_EQ(player->securityContextVersion(first), row.firstVersion);
        EXPECT_EQ(player->isSameSecurityDomain(first, second), row.sameDomain);
        EXPECT_EQ(player->isSameSecurityDomain(second, first), row.sameDomain);
        EXPECT_TRUE(player->isSameSecurityDomain(first, first));
        // Null is in no domain, whichever side it stands on. Two nulls are not the same domain
        // either, which a plain pointer comparison would get wrong.
        EXPECT_FALSE(player->isSameSecurityDomain(first, nullptr));
        EXPECT_FALSE(player->isSameSecurityDomain(nullptr, first));
    }
    EXPECT_FALSE(player->isSameSecurityDomain(nullptr, nullptr));
    // A missing context answers version 0 instead of being dereferenced.
    EXPECT_EQ(player->securityContextVersion(nullptr), 0);
}

// ---- The classic global object of a domain

TEST_F(SecurityLinesTest, EachDomainKeepsItsOwnClassicGlobalBesideItsToplevelSlot)
{
    SecurityContext* first = contextAt("http://a.example.com/one.swf", 9);
    SecurityContext* sameDomain = contextAt("http://a.example.com/two.swf", 9);
    SecurityContext* other = contextAt("http://b.example.org/three.swf", 9);
    SecurityDomain* domain = first->securityDomain(SecurityContext::kDomainByVersion);
    ASSERT_NE(domain, nullptr);
    // Only the address of this integer matters: the slot is compared with it and the value is not
    // read.
    int toplevelStandIn = 0;
    domain->setGlobalObject(&toplevelStandIn);

    // Both objects are held by the test itself, so replacing one in the domain cannot free it and
    // let its address come back as another object, which would make the pointer comparisons below
    // meaningless.
    const RCPtr<ScriptObject*> global(player->newScriptObject(0));
    const RCPtr<ScriptObject*> replacement(player->newScriptObject(0));
    EXPECT_EQ(player->domainGlobalObject(first), nullptr);
    player->setDomainGlobalObject(first, global);
    EXPECT_EQ(player->domainGlobalObject(first), global);
    // Stored through one context and read through another of the same domain: the global belongs
    // to the domain, not to the context it was set with.
    EXPECT_EQ(player->domainGlobalObject(sameDomain), global);
    EXPECT_EQ(player->domainGlobalObject(other), nullptr);
    EXPECT_EQ(player->domainGlobalObject(nullptr), nullptr);
    // The ActionScript 3 toplevel of the domain is another object in
    // another slot: neither store overwrites the other.
    EXPECT_EQ(domain->globalObject(), &toplevelStandIn);

    // This time the store goes through the second context and the read through the first. It also
    // shows that a later store replaces the earlier global instead of being ignored.
    player->setDomainGlobalObject(sameDomain, replacement);
    EXPECT_EQ(player->domainGlobalObject(first), replacement);
    // A store without a context has no domain to go to and is dropped, so the replacement set just
    // before must still be there.
    player->setDomainGlobalObject(nullptr, global);
    EXPECT_EQ(player->domainGlobalObject(first), replacement);
    // The slot still holds the address of a local variable, so it is emptied before that variable
    // goes out of scope.
    domain->setGlobalObject(nullptr);
}

TEST_F(SecurityLinesTest, TheDomainsCountedReferenceKeepsItsGlobalThroughCollections)
{
    SecurityContext* context = contextAt("http://a.example.com/one.swf", 9);
    {
        // A plain pointer in an inner block, not a counted one, so the test adds no reference that
        // could keep the object alive by itself.
        ScriptObject* made = player->newScriptObject(0);
        // The marker tells the surviving object from reused memory: a pointer that is merely not
        // null would not prove that the object was kept.
        made->setNumberByCString("marker", 42);
        player->setDomainGlobalObject(context, made);
    }
    // Nothing but the domain refers to the object now.
    gc->reapZCT(false);
    // The collection runs between two reaps of the zero count table, so the object has to survive
    // both ways of being reclaimed: by its reference count and by tracing.
    gc->collect(false);
    gc->reapZCT(false);
    ScriptObject* kept = player->domainGlobalObject(context);
    ASSERT_NE(kept, nullptr);
    ScriptVariable* marker = kept->findVariableByCString("marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_value.atom().numberValue(), 42);
}

TEST_F(SecurityLinesTest, TheHolderContextIsMadeFromTheCurrentOneAndSharesItsGlobals)
{
    // Asked before a context is made active; the answer is null, not a context without an origin.
    EXPECT_EQ(player->createHolderSecurityContext(nullptr), nullptr) << "no current context";

    SecurityContext* current = contextAt("http://a.example.com/one.swf", 8);
    player->setActiveSecurityContext(current);
    SecurityContext* holder = player->createHolderSecurityContext(nullptr);
    ASSERT_NE(holder, nullptr);
    // The holder is a separate context with the same URL, version, sandbox and domain as the
    // current one. Handing back the current context itself would pass the comparisons below but
    // fail here.
    EXPECT_NE(holder, current);
    EXPECT_STREQ(holder->urlText(), current->urlText());
    EXPECT_EQ(holder->contentVersion(), 8);
    EXPECT_TRUE(player->isSameSecurityDomain(holder, current));
    EXPECT_EQ(holder->sandboxType(), current->sandboxType());
    // The table keeps it like every context it made.
    bool listed = false;
    // Walks the table's linked list to its end and remembers a match, so the holder's position in
    // the list does not matter.
    for (SecurityContextListElement* e = table().firstContext(); e; e = e->next)
        listed = listed || e->context == holder;
    EXPECT_TRUE(listed);

    // Because holder and current context share a domain, a global stored through the holder is
    // found through the current context. Globals built under the holder therefore reach the
    // content they are meant for.
    const RCPtr<ScriptObject*> global(player->newScriptObject(0));
    player->setDomainGlobalObject(holder, global);
    EXPECT_EQ(player->domainGlobalObject(current), global);
    player->setActiveSecurityContext(nullptr);
}

TEST_F(SecurityLinesTest, TheClassicGlobalsAreBuiltOncePerDomainWithTheirPrivateBytesGetter)
{
    SecurityContext* first = contextAt("http://a.example.com/one.swf", 8);
    SecurityContext* other = contextAt("http://b.example.org/two.swf", 8);

    // getGlobalObject takes its domain from the active context, so the context is set before each
    // group of calls.
    player->setActiveSecurityContext(first);
    ScriptObject* global = player->getGlobalObject(true);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(player->getGlobalObject(true), global) << "built once";
    // The built object is also stored in the domain, which is where the second call finds it
    // again.
    EXPECT_EQ(player->domainGlobalObject(first), global);
    EXPECT_NE(global->findVariableByCString("System"), nullptr);

    player->setActiveSecurityContext(other);
    // The first domain already has its globals here, so a null answer also proves that they are
    // not lent to another domain.
    ScriptObject* otherGlobal = player->getGlobalObject(false);
    EXPECT_EQ(otherGlobal, nullptr) << "not built without create";
    otherGlobal = player->getGlobalObject(true);
    ASSERT_NE(otherGlobal, nullptr);
    EXPECT_NE(otherGlobal, global);
    player->setActiveSecurityContext(nullptr);
}

TEST_F(SecurityLinesTest, TheGlobalsHolderLivesOnlyWhileTheGlobalsAreBuilt)
{
    // Only differences from this count are checked, so timelines the player already has do not
    // disturb the case.
    const size_t timelinesBefore = player->timelines().size();
    ScriptThread* holder = player->createGlobalsHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(player->timelineDepth(holder), ClassicPlayer::kGlobalsHolderDepth);
    EXPECT_NE(player->timelineScriptObject(holder), nullptr) << "the holder carries the context it is lent";
    EXPECT_NE(holder, static_cast<ScriptThread*>(player->rootMovie())) << "not a level of the player";
    EXPECT_EQ(player->timelines().size(), timelinesBefore + 1);
    // Deleting the holder must take it off the player's timeline list as well; otherwise the count
    // below stays one too high.
    player->deleteGlobalsHolder(holder);
    EXPECT_EQ(player->timelines().size(), timelinesBefore);

    // Building the globals makes one and deletes it again; the globals stay.
    SecurityContext* context = contextAt("http://a.example.com/one.swf", 8);
    player->setActiveSecurityContext(context);
    ScriptObject* global = player->getGlobalObject(true);
    ASSERT_NE(global, nullptr);
    // An unchanged count shows that getGlobalObject removed the holder it made, while the lookup
    // of Object shows that the globals do not depend on that holder staying.
    EXPECT_EQ(player->timelines().size(), timelinesBefore);
    EXPECT_NE(global->findVariableByCString("Object"), nullptr);
    player->setActiveSecurityContext(nullptr);
}

TEST_F(SecurityLinesTest, ThePrivateBytesGetterAnswersTheProcesssPrivatePages)
{
    EXPECT_EQ(player->privateBytesAccessor(), &CorePlayer::totalMemoryNative);
    struct Case {
        // The native function serves two roles and tells them apart by this value: 0 is the
        // getter, which answers a number, and 1 is the setter, which leaves the result untouched.
        uintptr_t nativeData;
        bool answers;
    };
    for (const Case& row : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(row.nativeData);
        const double page = static_cast<double>(Krgc::vmPageSize());
        // A call without arguments, made directly on the native function. The record is reused for
        // every attempt, and only its result is cleared between them.
        NativeCallInfo call{player.get(), nullptr, 0, nullptr, 0, ScriptAtom{}, ScriptAtom{}, row.nativeData};
        double before = 0;
        double after = 0;
        // The kernel may fold pages into large ones (or split them) between
        // the readings, and the process's other threads map and unmap
        // pages, moving the count by hundreds of pages: a reading whose
        // brackets moved that far, or whose answer left them, is taken
        // again.
        const auto settled = [&] {
            // With pages of 4096 bytes the margin is 65536 bytes. Brackets of 10000 and 10020
            // pages lie 20 pages apart, so that reading is taken again; 10000 and 10010 would be
            // accepted.
            if (std::fabs(after - before) > 16 * page)
                return false;
            // The setter has no number to compare, so steady brackets are enough. A getter that
            // answers no number also ends the loop, and the assertion after it reports the failure
            // without 50 useless attempts.
            if (!row.answers || !call.result.isNumberType())
                return true;
            const double bytes = call.result.numberValue();
            // The smaller and larger readings are picked by min and max because the count can fall
            // as well as rise between them.
            return bytes >= std::min(before, after) - 16 * page && bytes <= std::max(before, after) + 16 * page;
        };
        // The number of attempts is bounded, so a busy process cannot hang the case. If none
        // settles, the last reading goes on to the expectations as it is.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Cleared each time, so a number left by an earlier attempt cannot pass for the answer
            // of this one.
            call.result = ScriptAtom{};
            before = static_cast<double>(Krgc::privatePageCount()) * page;
            player->privateBytesAccessor()(&call);
            after = static_cast<double>(Krgc::privatePageCount()) * page;
            if (settled())
                break;
        }
        if (!row.answers) {
            EXPECT_EQ(call.result.word(), ScriptAtom{}.word()) << "the setter changes nothing";
            continue;
        }
        ASSERT_TRUE(call.result.isNumberType());
        const double bytes = call.result.numberValue();
        EXPECT_GT(bytes, 0);
        // The answer is a page count times the page size. A double holds whole numbers exactly up
        // to 2 to the power 53, so the remainder can be compared with 0 without a tolerance.
        EXPECT_EQ(std::fmod(bytes, static_cast<double>(Krgc::vmPageSize())), 0) << "whole pages";
        // The count may move between the readings by the box the answer took.
        EXPECT_GE(bytes, std::min(before, after) - 16 * page);
        EXPECT_LE(bytes, std::max(before, after) + 16 * page);
    }
}

// ---- The administrator's settings and the player's trust answers

TEST_F(SecurityLinesTest, TheAvm1PolicyIsTheAdministratorsDisableSetting)
{
    // The setting is changed between calls on one player, so the policy has to be read at each
    // call and not remembered from creation.
    for (const int32_t configured : {0, 1, 2}) {
        SCOPED_TRACE(configured);
        globals.config().disableAVM1Loading = configured;
        EXPECT_EQ(player->avm1Policy(), configured);
    }
    globals.config().disableAVM1Loading = 0;
}

struct LocalDefaultCase {
    int32_t legacyAction;
    int32_t localDefault;
    // The sandbox of local SWF 6 content under enforcement.
    int32_t legacySandbox;
};

TEST_F(SecurityLinesTest, TheLocalDefaultSandboxComesFromTheLegacyActionElseTheSettings)
{
    // Action 0 gives no local default and leaves old content local with file. Action 2 makes the
    // default local with network, yet SWF 6 content still ends local with file. Only action 3
    // changes the decided sandbox, to trusted.
    const LocalDefaultCase cases[] = {
        {0, 0, kSandboxLocalWithFile},
        {2, kSandboxLocalWithNetwork, kSandboxLocalWithFile},
        {3, kSandboxLocalTrusted, kSandboxLocalTrusted},
    };
    // Switched on before the table is asked, because the sandboxes in the rows are those decided
    // under enforcement.
    setLocalSecurityEnforcement(player->localSecurityEnforcement(), true);
    for (const LocalDefaultCase& row : cases) {
        SCOPED_TRACE(row.legacyAction);
        globals.config().localFileLegacyAction = row.legacyAction;
        EXPECT_EQ(player->localDefaultSandbox(), row.localDefault);
        UrlResolution legacy;
        legacy.set("file:///tmp/old.swf", nullptr, false);
        // The same resolved URL is asked about twice, as version 6 and as version 8, so the
        // version alone makes the difference. In the row with action 3 the first answer is trusted
        // and the second local with file.
        EXPECT_EQ(table().decideSandboxType(legacy, 6, 1), row.legacySandbox);
        // From SWF 8 on the local default has no say.
        EXPECT_EQ(table().decideSandboxType(legacy, 8, 1), kSandboxLocalWithFile);
    }
    globals.config().localFileLegacyAction = 0;
}

TEST_F(SecurityLinesTest, NoPathIsTrustedWhileTheSettingsTrustNone)
{
    // The list mixes a null pointer, a file URL, a bare path and a remote URL: the lookup has to
    // take each form and answer 0, not fail on null.
    for (const char* url : {static_cast<const char*>(nullptr), "", "file:///tmp/movie.swf", "/tmp/movie.swf",
                            "http://a.example.com/movie.swf"}) {
        SCOPED_TRACE(url ? url : "(null)");
        EXPECT_EQ(player->trustedPathLookup(url), 0);
    }
    // So local content of SWF 8 under enforcement stays local with file.
    setLocalSecurityEnforcement(player->localSecurityEnforcement(), true);
    UrlResolution local;
    local.set("file:///tmp/movie.swf", nullptr, false);
    EXPECT_EQ(table().decideSandboxType(local, 9, 1), kSandboxLocalWithFile);
}

TEST_F(SecurityLinesTest, ThePlatformsFixedAnswers)
{
    EXPECT_FALSE(player->applicationBridgeSetting());
    ASSERT_NE(player->settingsPageBaseAddress(), nullptr);
    EXPECT_STREQ(player->settingsPageBaseAddress(), "");
    for (const char* address : {"127.0.0.1", "10.1.2.3", "::1"}) {
        SCOPED_TRACE(address);
        NetworkAddress parsed;
        // Asserted, because an address that failed to parse would make the false answer below say
        // nothing.
        ASSERT_TRUE(parseNetworkAddress(address, &parsed));
        PlatformSocketAddress socketAddress;
        toSocketAddress(parsed, 843, socketAddress);
        EXPECT_FALSE(player->isLocalDeviceAddress(socketAddress));
    }
}

struct ThirdPartyCase {
    const char* name;
    // Null: no active content.
    const char* contentUrl;
    // 0 leaves the decision to the user, 1 allows and 2 refuses, the last two whatever the user
    // chose.
    int32_t configured;
    bool userAllows;
    bool allowed;
};

// The remote rows show the order of precedence: with 1 the user's refusal is overruled, with 2 the
// user's consent. The local and application rows have both the administrator and the user refusing
// and are still allowed, so the kind of content is decided first.
const ThirdPartyCase kThirdPartyCases[] = {
    {"no content, the user's default", nullptr, 0, true, true},
    {"remote content, the user refuses", "http://a.example.com/main.swf", 0, false, false},
    {"remote content, the user allows", "http://a.example.com/main.swf", 0, true, true},
    {"remote content, the administrator allows", "http://a.example.com/main.swf", 1, false, true},
    {"remote content, the administrator refuses over the user", "http://a.example.com/main.swf", 2, true, false},
    {"local content", "file:///tmp/main.swf", 2, false, true},
    {"application content", "app:/main.swf", 2, false, true},
};

TEST_F(SecurityLinesTest, ThirdPartySharedObjectsFollowTrustThenTheAdministratorThenTheUser)
{
    for (const ThirdPartyCase& row : kThirdPartyCases) {
        SCOPED_TRACE(row.name);
        globals.config().thirdPartyStorage = row.configured;
        player->settingsManager()->access().setBoolSetting("allowThirdPartyLSOAccess", row.userAllows);
        // The decision depends on the active content, so the context is set last, after both
        // settings are in place. A row without a URL asks with no active content at all.
        player->setActiveSecurityContext(row.contentUrl ? contextAt(row.contentUrl, 10) : nullptr);
        EXPECT_EQ(player->allowThirdPartyLSOAccess(), row.allowed);
        player->setActiveSecurityContext(nullptr);
    }
    globals.config().thirdPartyStorage = 0;
}

// A player whose platform shows the dialog and answers with a fixed choice.
class DialogPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    int securityDialog(const char* accessorPath, const char* target, bool targetIsLocal) override
    {
        shown.push_back(std::string(accessorPath ? accessorPath : "") + " " + (target ? target : "") +
                        (targetIsLocal ? " local" : " remote"));
        return answer;
    }
    int answer = kDialogNone;
    std::vector<std::string> shown;
};

TEST_F(SecurityLinesTest, TheBasePlayerShowsNoDialogAndStoresNoSettingsPath)
{
    EXPECT_EQ(player->securityDialog("/tmp/a.swf", "a.example.com", false), SecurityPlayerServices::kDialogNone);
    showLocalSecurityDialog(&table(), "file:///tmp/a.swf", kUnknownTarget, false, 6, 6);
    // The state moves to done although nothing was shown: a dialog answered with none still counts
    // as asked.
    EXPECT_EQ(table().localFileFailState(), SecurityContextTable::kLocalFileDialogDone);
    ZinthString stored;
    player->settingsManager()->access().getStringSetting("localSecPath", stored);
    // The buffer may be null when nothing was stored, and EXPECT_STREQ treats null and an empty
    // string as different, so null is mapped first.
    EXPECT_STREQ(stored.buffer() ? stored.buffer() : "", "");
}

TEST_F(SecurityLinesTest, APlatformDialogAskingForTheSettingsStoresThePath)
{
    struct Case {
        int answer;
        const char* storedPath;
    };
    for (const Case& row : {Case{SecurityPlayerServices::kDialogNone, ""},
                            Case{SecurityPlayerServices::kDialogOpenSettings, "file:///tmp/a.swf"}}) {
        SCOPED_TRACE(row.answer);
        // The old player is destroyed before the next is built, because both use the same globals
        // and collector. A single reset with the new pointer would construct the second while the
        // first still lives. The new player also brings a table that has not asked yet.
        player.reset();
        player.reset(new DialogPlayer(&globals, gc));
        auto& dialogPlayer = static_cast<DialogPlayer&>(*player);
        dialogPlayer.answer = row.answer;
        // Taken after the replacement; a reference from before it would belong to the destroyed
        // player.
        SecurityContextTable& own = table();
        showLocalSecurityDialog(&own, "file:///tmp/a.swf", kUnknownTarget, false, 6, 6);
        ASSERT_EQ(dialogPlayer.shown.size(), 1u);
        EXPECT_EQ(dialogPlayer.shown[0], "file:///tmp/a.swf <unknown> remote");
        ZinthString stored;
        dialogPlayer.settingsManager()->access().getStringSetting("localSecPath", stored);
        // The path is stored only when the dialog answers that the settings should open; with no
        // choice made the setting stays as it was.
        EXPECT_STREQ(stored.buffer() ? stored.buffer() : "", row.storedPath);
        // Once per player.
        showLocalSecurityDialog(&own, "file:///tmp/a.swf", kUnknownTarget, false, 6, 6);
        // The count stays at one for both answers, so even a dialog closed without a choice is not
        // shown again.
        EXPECT_EQ(dialogPlayer.shown.size(), 1u);
    }
}

TEST_F(SecurityLinesTest, TheProxyScopeFlagDecidesWhetherAProxyBecomesActive)
{
    SecurityContext* content = contextAt("http://a.example.com/one.swf", 9);
    SecurityContext* proxy = table().createProxyContext(content);
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->isProxy());
    struct Case {
        bool flag;
        bool proxyActive;
    };
    EXPECT_FALSE(player->proxyScopeFlag()) << "clear at creation";
    for (const Case& row : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(row.flag);
        player->m_proxyScopeFlag = row.flag;
        EXPECT_EQ(player->proxyScopeFlag(), row.flag);
        // Active and executing context both start as the content, so the state before the scope is
        // known and the check after it has something definite to compare with.
        player->setActiveSecurityContext(content);
        player->setExecutingSecurityContext(content);
        {
            // The inner block ends the scope's life before the last check: whatever entering the
            // proxy changed has to be undone when the scope is destroyed.
            SecurityContextScope scope(*player);
            scope.enter(proxy);
            EXPECT_EQ(player->activeSecurityContext() == proxy, row.proxyActive);
        }
        EXPECT_EQ(player->activeSecurityContext(), content);
    }
    player->m_proxyScopeFlag = false;
    player->setActiveSecurityContext(nullptr);
    player->setExecutingSecurityContext(nullptr);
}

// ---- Import decisions

struct ImportCase {
    const char* name;
    const char* importerUrl;
    const char* exporterUrl;
    bool strict;
    // -1: no contexts are given.
    int contexts;
    bool quitting;
    // Answered means that the importer's pending mark is cleared. When the player is quitting no
    // answer is given and the mark stays.
    bool answered;
    // A refusal adds one to the player's count of filtered URLs only if contexts were given. The
    // row without contexts is refused but not counted.
    bool refused;
};

const ImportCase kImportCases[] = {
    {"one site", "http://a.example.com/main.swf", "http://a.example.com/lib.swf", true, 2, false, true, false},
    {"one site, loose", "http://a.example.com/main.swf", "http://a.example.com/lib/lib.swf", false, 2, false, true,
     false},
    {"remote content importing a local file", "http://a.example.com/main.swf", "file:///tmp/lib.swf", true, 2, false,
     true, true},
    {"no contexts", "http://a.example.com/main.swf", "http://a.example.com/lib.swf", true, -1, false, true, true},
    {"the player quits", "http://a.example.com/main.swf", "http://a.example.com/lib.swf", true, 2, true, false,
     false},
};

TEST_F(SecurityLinesTest, ImportDecisionsAnswerTheImporterAndReleaseBothHandles)
{
    for (const ImportCase& row : kImportCases) {
        SCOPED_TRACE(row.name);
        auto* importer = new (gc) ScriptPlayer(player.get());
        auto* exporter = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(importer, player.get());
        ScriptThread::attachToPlayer(exporter, player.get());
        SecurityContext* mine = row.contexts < 0 ? nullptr : contextAt(row.importerUrl, 8);
        SecurityContext* theirs = row.contexts < 0 ? nullptr : contextAt(row.exporterUrl, 8);
        ScriptPlayerHandle* self = importer->getHandle();
        ScriptPlayerHandle* other = exporter->getHandle();
        ASSERT_NE(self, nullptr);
        ASSERT_NE(other, nullptr);
        // Counts are taken before the extra references are added. The submission has to give back
        // exactly one on each handle: a count of n goes to n + 1 and must be n again afterwards.
        const int32_t selfCount = self->refCount;
        const int32_t otherCount = other->refCount;
        // What the importer does before it submits.
        self->addRef();
        other->addRef();
        importer->m_importPending = 1;
        const int32_t filtered = player->m_filteredUrls;
        // Set just before the submission and cleared right after it, so the quitting row does not
        // affect the next one.
        player->setQuitRequested(row.quitting);

        player->submitImportDecision(self, other, mine, theirs, row.strict);

        player->setQuitRequested(false);
        // Read directly after the call, so the decision has to be delivered within it and not on a
        // later turn of the player.
        EXPECT_EQ(importer->m_importPending, row.answered ? 0 : 1);
        EXPECT_EQ(player->m_filteredUrls - filtered, row.refused && row.contexts > 0 ? 1 : 0);
        // Both handles are released in every row, including the refused ones and the one where the
        // player quits; a path that returned early without releasing would leave the count one too
        // high.
        EXPECT_EQ(self->refCount, selfCount);
        EXPECT_EQ(other->refCount, otherCount);
        // The quitting row leaves the mark set, so it is cleared before the movie is left to the
        // collector.
        importer->m_importPending = 0;
    }
}

// ---- Relative URLs in the URL security check

// A player whose platform resolves URLs for content itself.
class ResolvingPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    void resolveURLForContext(UrlResolution& out, const char* url, SecurityContext* context, bool flag) override
    {
        // The question is recorded and then passed to the core player, so the resolved URL is the
        // usual one and only the record is added.
        asked.emplace_back(url ? url : "");
        CorePlayer::resolveURLForContext(out, url, context, flag);
    }
    std::vector<std::string> asked;
};

struct RelativeCase {
    const char* name;
    const char* contentUrl;
    int32_t version;
    int32_t requestedType;
    bool platformResolves;
};

const RelativeCase kRelativeCases[] = {
    {"remote SWF 9", "http://a.example.com/main.swf", 9, 1, true},
    {"remote SWF 8", "http://b.example.com/main.swf", 8, 1, true},
    {"remote SWF 7", "http://c.example.com/main.swf", 7, 1, false},
    {"local with network SWF 7", "file:///tmp/net7.swf", 7, kSandboxLocalWithNetwork, true},
    {"local with file: allowed before any resolution", "file:///tmp/file9.swf", 9, 1, false},
};

TEST_F(SecurityLinesTest, RelativeUrlsOfNewerOrNetworkedContentAreResolvedThroughThePlatform)
{
    player.reset();
    player.reset(new ResolvingPlayer(&globals, gc));
    auto& resolving = static_cast<ResolvingPlayer&>(*player);
    // Done after the player has been replaced, because the enforcement setting is reached through
    // the player.
    setLocalSecurityEnforcement(player->localSecurityEnforcement(), true);
    for (const RelativeCase& row : kRelativeCases) {
        SCOPED_TRACE(row.name);
        // Made with options because the row chooses the sandbox type it requests, which contextAt
        // has no way to pass.
        SecurityContext* context = table().contextForUrlWithOptions(row.contentUrl, row.version, false,
                                                                    row.requestedType, SecurityMovie{}, false,
                                                                    nullptr, false);
        ASSERT_NE(context, nullptr);
        // Emptied after the context is made, so that only resolutions asked for by the check
        // itself are counted.
        resolving.asked.clear();
        // The resolved URL is of the content's own site or folder: allowed.
        EXPECT_EQ(player->checkURLSecuritySync(context, "data/values.txt"), 1);
        EXPECT_EQ(resolving.asked.size(), row.platformResolves ? 1u : 0u);
        // The expectation above does not stop the case when it fails, so the list is tested again
        // before its first element is read.
        if (row.platformResolves && !resolving.asked.empty()) {
            EXPECT_EQ(resolving.asked[0], "data/values.txt");
        }
    }
}

// ---- Security errors raised into the running script

class SecurityErrorRaiseTest : public SecurityLinesTest {
protected:
    // Both libraries are registered before the script core is created, and the core pointer is
    // read only after that. A failed assertion here keeps the test body from running with a null
    // core.
    void SetUp() override
    {
        SecurityLinesTest::SetUp();
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        ASSERT_NE(core, nullptr);
    }

    tolvane::PlayerAvmCore* core = nullptr;
};

TEST_F(SecurityErrorRaiseTest, TheErrorGoesToTheRunningScriptAsASecurityError)
{
    auto* movie = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(movie, player.get());
    ScriptObject* object = player->ensureTimelineScriptObject(movie);
    ASSERT_NE(object, nullptr);
    // The movie's script object carries its security context, so the context is set before the
    // toplevel for that movie is requested.
    object->setSecurityContext(contextAt("http://a.example.com/one.swf", 10));
    tolvane::PlayerToplevel* toplevel = nullptr;
    // Getting the toplevel can itself raise, so it runs inside catchRaise and a raise becomes a
    // failed assertion.
    ASSERT_FALSE(tolvane::catchRaise(core, [&] { toplevel = core->toplevelForMovie(movie); }).has_value());
    ASSERT_NE(toplevel, nullptr);

    // No script runs: there is nobody to raise it to.
    EXPECT_FALSE(tolvane::catchRaise(core, [&] { player->throwSecurityError(2111); }).has_value());

    // A method of the movie's toplevel is running.
    tolvane::MethodEnv* running = toplevel->objectClass->vtable->initEnvironment;
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->toplevel(), toplevel);
    for (const int32_t id : {2111, 2114, 2118}) {
        SCOPED_TRACE(id);
        const std::optional<tolvane::Atom> raised = tolvane::catchRaise(core, [&] {
            // No code of the method is executed: the frame alone makes it the running method, and
            // from that frame the player finds the toplevel to raise into.
            tolvane::MethodFrameGuard frame(core, running);
            player->throwSecurityError(id);
        });
        ASSERT_TRUE(raised.has_value());
        ASSERT_TRUE(tolvane::isNonNullObject(*raised));
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*raised));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorID(), id);
        // Compared by traits with the class of this very toplevel, so a SecurityError made from
        // another toplevel's class would not pass.
        EXPECT_EQ(error->traits(), toplevel->securityErrorClass()->ivtable()->traits);
    }
}

// ---- Callbacks registered again by other movies

// Lets raised errors carry their English text.
class WordyErrorsDebugger final : public tolvane::Debugger {
public:
    // False lets the raise go on to its handler, so the error still arrives at catchRaise while
    // the debugger is attached.
    bool filterException(tolvane::Exception*, bool) override { return false; }
};

TEST_F(SecurityErrorRaiseTest, ACallbackNameIsTakenOverWithinADomainOnlyAndARefusalNamesBothMovies)
{
    // Content contexts as movies get them (contextAt's are open to all).
    auto movieContext = [&](const char* url) {
        return table().contextForUrlWithOptions(url, 10, true, kSandboxLocalWithFile, SecurityMovie{}, false, nullptr, false);
    };
    SecurityContext* first = movieContext("http://a.example.com/one.swf");
    SecurityContext* sibling = movieContext("http://a.example.com/two.swf");
    SecurityContext* stranger = movieContext("http://b.example.org/three.swf");
    ASSERT_NE(stranger, nullptr);
    // An open context would be let through everywhere, and the refusals below would then not be
    // tested at all.
    ASSERT_FALSE(stranger->isOpenAccess());
    // The two movies of one site need separate contexts, or the takeover below would only be a
    // movie registering its own name again.
    ASSERT_NE(first, sibling);
    tolvane::PlayerToplevel* toplevel = nullptr;
    ASSERT_FALSE(tolvane::catchRaise(core, [&] { toplevel = core->toplevelForMovie(nullptr); }).has_value());
    ASSERT_NE(toplevel, nullptr);
    ExternalInterfaceGlobalData* registry = player->getExternalInterfaceData();
    // Each attempt gets a new record under the same name, so attempts differ only in the context
    // they come from.
    auto callbackOf = [&](SecurityContext* context) {
        return new ExternalCallbackAS2(player.get(), "shared", context, nullptr, nullptr);
    };
    auto registerFor = [&](SecurityContext* context, bool withToplevel) {
        // Starts as false, so a raise that cuts the call short leaves false as the answer.
        bool answer = false;
        const std::optional<tolvane::Atom> raised = tolvane::catchRaise(core, [&] {
            answer = ExternalInterface::addCallback(player.get(), callbackOf(context), withToplevel ? toplevel : nullptr);
        });
        // Gives the answer together with a description of the raised error, which is empty when
        // nothing was raised.
        return std::make_pair(answer, raised ? tolvane::ToplevelRuntime::describeError(*raised) : tolvane::CaughtError{});
    };

    EXPECT_TRUE(player->canAccessContext(first, first, 1));
    // Access needs a context on both sides; a missing caller or a missing target is refused.
    EXPECT_FALSE(player->canAccessContext(first, nullptr, 1));
    EXPECT_FALSE(player->canAccessContext(nullptr, first, 1));
    EXPECT_EQ(player->securityContextUrl(nullptr), nullptr);
    EXPECT_STREQ(player->securityContextUrl(stranger), "http://b.example.org/three.swf");

    ASSERT_TRUE(registerFor(first, true).first);
    // A second movie of the same domain takes the name over.
    ASSERT_TRUE(registerFor(sibling, true).first);
    ASSERT_NE(registry->callbacks, nullptr);
    // The newest owner stands at the head with nothing behind it, so a takeover replaces the
    // record and does not put a second one of the same name in front.
    EXPECT_EQ(registry->callbacks->securityContext, sibling);
    EXPECT_EQ(registry->callbacks->next, nullptr) << "the first record is released";

    // A movie of another domain may not; classic callers hear false.
    EXPECT_FALSE(registerFor(stranger, false).first);
    // The previous debugger is remembered, because the core outlives the local debugger that is
    // attached further down.
    tolvane::Debugger* previous = core->debugger;
    core->debugger = nullptr;
    const auto quiet = registerFor(stranger, true);
    EXPECT_FALSE(quiet.first);
    EXPECT_EQ(quiet.second.className, "SecurityError");
    EXPECT_EQ(quiet.second.id, 2059);
    // Without a debugger the message is only the number; with one attached, the same refusal
    // carries the full sentence checked below.
    EXPECT_EQ(quiet.second.message, "Error #2059");
    WordyErrorsDebugger debugger;
    core->debugger = &debugger;
    const auto wordy = registerFor(stranger, true);
    // Put back before the expectations, so the core does not keep the address of a local object.
    core->debugger = previous;
    EXPECT_EQ(wordy.second.id, 2059);
    // The refused movie is named first, then the current owner. That owner is two.swf, which took
    // the name over, and not one.swf, which registered it first.
    EXPECT_EQ(wordy.second.message,
              "Error #2059: Security sandbox violation: http://b.example.org/three.swf cannot overwrite an "
              "ExternalInterface callback added by http://a.example.com/two.swf.");
    EXPECT_EQ(registry->callbacks->securityContext, sibling) << "the registration stays";
    EXPECT_EQ(registry->callbacks->next, nullptr);

    // The first movie, of the same domain, takes it back.
    EXPECT_TRUE(registerFor(first, true).first);
    // Taking over works in both directions within a domain: having lost the name once does not bar
    // the first movie from it.
    EXPECT_EQ(registry->callbacks->securityContext, first);
}

}  // namespace security_lines_test
