// Security contexts and domains: sandbox decisions, the domains of old and
// new content, provisional contexts, conflicts, dynamic, import and proxy
// contexts, scopes, and the table's shut-down operations.
#include "player/security/LocalEnforcement.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityScopes.h"
#include "tests/player/security/SecurityTest.h"

#include <gtest/gtest.h>

namespace {

// Asks the security table for contexts and domains and checks which object comes back, what
// sandbox it has and which domains it shares. Requests go through the context() helper or directly
// to table(), and many checks compare pointers, because a repeated request is expected to give the
// same object. The player is the shared state: its enforcement, local default, interface URL and
// active contexts are set before the call that reads them, so the statements of a test can't be
// reordered freely. The scope tests rely on C++ block ends, where destructors put the earlier
// values back.
class SecurityContextTest : public SecurityTest {};

TEST_F(SecurityContextTest, LocalSandboxesFollowEnforcementVersionAndRequest)
{
    struct Case {
        bool enforce;
        const char* url;
        int version;
        int requested;
        int localDefault;
        int type;
    };
    // Version 8 follows the requested type: 2 gives with-network although the local default is 1.
    // Version 7 follows the local default instead: 3 gives trusted and 1 gives with-file, with the
    // same request. Remote and app: addresses keep their own type whatever was requested.
    const Case cases[] = {
        {false, "file:///a.swf", 8, 1, 1, kSandboxLocalTrusted},
        {false, "file:///a.swf", 8, 2, 1, kSandboxLocalTrusted},
        {true, "file:///a.swf", 8, 1, 1, kSandboxLocalWithFile},
        {true, "file:///a.swf", 8, 2, 1, kSandboxLocalWithNetwork},
        {true, "file:///a.swf", 7, 1, 3, kSandboxLocalTrusted},
        {true, "file:///a.swf", 7, 1, 1, kSandboxLocalWithFile},
        {true, "app-storage:/a.swf", 9, 1, 1, kSandboxLocalWithFile},
        {false, "app-storage:/a.swf", 9, 1, 1, kSandboxLocalTrusted},
        {true, "app:/a.swf", 9, 1, 1, kSandboxApplication},
        {true, "http://h/a.swf", 9, 2, 1, kSandboxRemote},
        {true, "rtmp://h/a", 9, 1, 1, kSandboxRemote},
    };
    for (const Case& c : cases) {
        // The previous row left its enforcement locked. Without a new object the m_locked check
        // below would pass even if this row's decision locked nothing.
        LocalSecurityEnforcement fresh;
        player->enforcement = fresh;
        player->enforcement.m_enforce = c.enforce;
        player->localDefault = c.localDefault;
        UrlResolution url;
        url.set(c.url, nullptr, false);
        EXPECT_EQ(table().decideSandboxType(url, c.version, c.requested), c.type)
            << c.url << " enforce " << c.enforce << " version " << c.version << " requested " << c.requested;
        EXPECT_TRUE(player->enforcement.m_locked) << "every decision reads, and locks, the enforcement";
    }
}

TEST_F(SecurityContextTest, TrustedPathsAreLocalTrustedAndTheFirstDecisionLocksEnforcement)
{
    // This has to come before the first context() call, since creating a context makes a decision
    // and fixes the setting.
    setLocalSecurityEnforcement(player->enforcement, true);
    player->trustedPaths.insert("file:///trusted.swf");
    EXPECT_EQ(context("file:///trusted.swf")->sandboxTypeName(), std::string("localTrusted"));
    // Had this call been obeyed, other.swf below would come out as trusted, as local files do in
    // the table above when enforcement is off.
    setLocalSecurityEnforcement(player->enforcement, false);
    EXPECT_TRUE(player->enforcement.m_enforce) << "a later setting has no effect";
    EXPECT_EQ(context("file:///other.swf")->sandboxTypeName(), std::string("localWithFile"));
}

TEST_F(SecurityContextTest, OldContentGetsALooseDomainBesideItsStrictOne)
{
    SecurityContext* six = context("http://a.example.com/six.swf", 6, false);
    SecurityContext* seven = context("http://b.example.com/seven.swf", 7, false);
    ASSERT_NE(six->strictDomain(), nullptr);
    ASSERT_NE(six->looseDomain(), nullptr);
    EXPECT_TRUE(six->strictDomain()->isExact());
    EXPECT_FALSE(six->looseDomain()->isExact());
    EXPECT_FALSE(six->usesStrictDomains());
    // One selector gives two answers: the loose domain for version 6 and the strict one for
    // version 7, which has no loose domain at all.
    EXPECT_EQ(six->securityDomain(SecurityContext::kDomainByVersion), six->looseDomain());
    EXPECT_EQ(seven->looseDomain(), nullptr);
    EXPECT_TRUE(seven->usesStrictDomains());
    EXPECT_EQ(seven->securityDomain(SecurityContext::kDomainByVersion), seven->strictDomain());

    // A second SWF 6 movie of the same site shares the loose domain, not
    // the strict one.
    SecurityContext* sibling = context("http://c.example.com/six.swf", 6, false);
    EXPECT_EQ(sibling->looseDomain(), six->looseDomain());
    EXPECT_NE(sibling->strictDomain(), six->strictDomain());
    // http and https of one host never share an exact domain.
    SecurityContext* secure = context("https://a.example.com/x.swf", 10);
    SecurityContext* plain = context("http://a.example.com/x.swf", 10);
    EXPECT_NE(secure->strictDomain(), plain->strictDomain());
    // Only the path differs here, x.swf against y.swf, and the path plays no part in an exact
    // domain.
    EXPECT_EQ(plain->strictDomain(), context("http://a.example.com/y.swf", 10)->strictDomain());
}

TEST_F(SecurityContextTest, ContentVersionsAndExactSettings)
{
    SecurityContext* eight = context("http://h/eight.swf", 8);
    EXPECT_TRUE(eight->exactSettings());
    // Once locked, a later set is dropped silently; the caller gets no error and has to read the
    // value back to notice.
    eight->lockExactSettings();
    eight->setExactSettings(false);
    EXPECT_TRUE(eight->exactSettings()) << "locked";

    SecurityContext* seven = context("http://h/seven.swf", 7, false);
    EXPECT_FALSE(seven->exactSettings()) << "content before SWF 8 uses its domain's pair";
    // The value is written through to the strict domain, which is why the next line reads it there
    // and not from the context.
    seven->setExactSettings(true);
    EXPECT_TRUE(seven->strictDomain()->exactSettings());

    // A request with a higher version raises it, a lower one leaves it.
    EXPECT_EQ(context("http://h/seven.swf", 9, false), seven);
    EXPECT_EQ(seven->contentVersion(), 9);
    EXPECT_EQ(context("http://h/seven.swf", 6, false), seven);
    EXPECT_EQ(seven->contentVersion(), 9);
}

TEST_F(SecurityContextTest, AProvisionalContextIsUpgradedInPlace)
{
    // With enforcement on, the provisional context starts as local-with-file. With it off the file
    // would be trusted, and the change of type below would not be tested.
    setLocalSecurityEnforcement(player->enforcement, true);
    SecurityContext* provisional = table().provisionalContextForUrl("file:///movie.swf");
    ASSERT_NE(provisional, nullptr);
    EXPECT_TRUE(provisional->isProvisional());
    EXPECT_EQ(provisional->contentVersion(), 5);
    EXPECT_EQ(table().provisionalContextForUrl("file:///movie.swf"), provisional)
        << "a second provisional request finds it";

    // The real request supplies what the provisional one lacked: version, ActionScript flag and
    // requested sandbox.
    SecurityContext* real = context("file:///movie.swf", 9, true, kSandboxLocalWithNetwork);
    // Pointer identity matters here: whoever was given the provisional context keeps a valid
    // pointer and sees the upgraded values through it.
    EXPECT_EQ(real, provisional);
    EXPECT_FALSE(real->isProvisional());
    EXPECT_EQ(real->contentVersion(), 9);
    EXPECT_TRUE(real->isAS3());
    EXPECT_EQ(real->sandboxType(), kSandboxLocalWithNetwork) << "type 1 requested as 2 gets new domains";
    // The domains have to follow the version as well: content of version 9 has a strict domain
    // only.
    EXPECT_EQ(real->looseDomain(), nullptr);

    // A provisional request meets the real context.
    EXPECT_EQ(table().provisionalContextForUrl("file:///movie.swf"), real);
}

TEST_F(SecurityContextTest, ATrustedProvisionalContextOfNewContentIsDecidedAgain)
{
    setLocalSecurityEnforcement(player->enforcement, true);
    // Version 5 lies below 8, so the provisional context takes this default and not a requested
    // type.
    player->localDefault = kSandboxLocalTrusted;
    SecurityContext* provisional = table().provisionalContextForUrl("file:///late.swf");
    EXPECT_EQ(provisional->sandboxType(), kSandboxLocalTrusted) << "version 5 takes the local default";
    // Version 10 does not take the local default. If the upgrade kept the type found for version
    // 5, new content would stay trusted, so the same object gets a second decision.
    SecurityContext* real = context("file:///late.swf", 10);
    EXPECT_EQ(real, provisional);
    EXPECT_EQ(real->sandboxType(), kSandboxLocalWithFile);
}

TEST_F(SecurityContextTest, ConflictingRequestsForOneUrlGiveNull)
{
    setLocalSecurityEnforcement(player->enforcement, true);
    // This first request creates a real context, and its settings then bind the URL. A provisional
    // context would be upgraded by a differing request; a real one makes that request fail with
    // null.
    ASSERT_NE(context("file:///x.swf", 9, true, kSandboxLocalWithFile), nullptr);
    EXPECT_EQ(context("file:///x.swf", 9, true, kSandboxLocalWithNetwork), nullptr);
    EXPECT_EQ(context("file:///x.swf", 9, false, kSandboxLocalWithFile), nullptr) << "another ActionScript flag";

    // The same conflict in the opposite order, so neither sandbox type wins over the other.
    ASSERT_NE(context("file:///y.swf", 9, true, kSandboxLocalWithNetwork), nullptr);
    EXPECT_EQ(context("file:///y.swf", 9, true, kSandboxLocalWithFile), nullptr);
    // No earlier request named this URL, so a lookup that may not create has nothing to give back.
    EXPECT_EQ(table().findOrCreateContext("file:///none.swf", 0, false, false, 0, SecurityMovie{}, false, nullptr,
                                          false),
              nullptr)
        << "lookup only";
}

TEST_F(SecurityContextTest, OwnerMatchingAndSeparateDomains)
{
    // Only the addresses of these two integers count, as owner keys; their values are not read.
    int ownerA = 0;
    int ownerB = 0;
    SecurityContext* a = table().contextForUrlWithOptions("http://h/m.swf", 10, true, 1, SecurityMovie{}, true,
                                                          &ownerA, false);
    // URL, version and flags equal those of the first call, so the owner pointer alone makes this
    // a different context.
    SecurityContext* b = table().contextForUrlWithOptions("http://h/m.swf", 10, true, 1, SecurityMovie{}, true,
                                                          &ownerB, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b) << "the context of another owner is passed over";
    EXPECT_NE(a->strictDomain(), b->strictDomain());
    EXPECT_EQ(table().ownerOf(a->strictDomain()), &ownerA);
    // Repeating the request for the second owner finds its context again, although the first
    // owner's has the same URL.
    EXPECT_EQ(table().contextForUrlWithOptions("http://h/m.swf", 10, true, 1, SecurityMovie{}, true, &ownerB, false),
              b);

    SecurityMovie separate;
    separate.separateDomain = true;
    // Both movies come from host s with one scheme, which would normally give them one exact
    // domain, so the difference below is due to the separate-domain setting.
    SecurityContext* first = table().contextForUrlWithOptions("http://s/1.swf", 10, true, 1, separate, false,
                                                              nullptr, false);
    SecurityContext* second = table().contextForUrlWithOptions("http://s/2.swf", 10, true, 1, separate, false,
                                                               nullptr, false);
    EXPECT_NE(first->strictDomain(), second->strictDomain()) << "a separate-domain movie always gets a new domain";
    // The URL is already in the table, yet the last argument, true, asks for another context under
    // it.
    SecurityContext* forced = table().contextForUrlWithOptions("http://s/1.swf", 10, true, 1, SecurityMovie{}, false,
                                                               nullptr, true);
    EXPECT_NE(forced, first) << "force-new skips the lookup";
}

TEST_F(SecurityContextTest, DynamicImportAndProxyContexts)
{
    SecurityContext* parent = context("http://a.com/dir/m.swf");
    // The three calls use different flags but draw on one running number, so the addresses end in
    // 0, 1 and 2. The number keeps contexts of one parent apart.
    SecurityContext* d0 = table().createDynamicContext(parent, false, true, nullptr);
    SecurityContext* d1 = table().createDynamicContext(parent, true, true, nullptr);
    SecurityContext* d2 = table().createDynamicContext(parent, false, false, nullptr);
    EXPECT_STREQ(d0->urlText(), "http://a.com/dir/m.swf/[[DYNAMIC]]/0");
    EXPECT_STREQ(d1->urlText(), "http://a.com/dir/m.swf/[[DYNAMIC]]/1");
    EXPECT_STREQ(d2->urlText(), "http://a.com/dir/m.swf/[[DYNAMIC]]/2");
    EXPECT_TRUE(d1->isOpenAccess());
    // The marker and number appear in the context's own URL only; identity and root still name the
    // parent's movie.
    EXPECT_STREQ(d2->identityUrl().url(), "http://a.com/dir/m.swf");
    EXPECT_STREQ(d2->rootUrl().url(), "http://a.com/dir/m.swf");
    EXPECT_EQ(d2->strictDomain(), parent->strictDomain());
    EXPECT_EQ(d2->looseDomain(), nullptr);
    EXPECT_EQ(d2->contentVersion(), parent->contentVersion());

    SecurityContext* imported = table().createImportContext(parent, "http://lib.org/x/lib.swf", false, nullptr);
    ASSERT_NE(imported, nullptr);
    EXPECT_STREQ(imported->urlText(), "http://a.com/[[IMPORT]]/lib.org/x/lib.swf");
    EXPECT_STREQ(imported->rootUrl().url(), "http://lib.org/x/lib.swf") << "the root URL is the exporter's";
    EXPECT_STREQ(imported->identityUrl().url(), "http://a.com/[[IMPORT]]/lib.org/x/lib.swf");
    EXPECT_TRUE(imported->isAS3());
    // The imported code joins the importer's domain, not one of lib.org; its origin survives in
    // the root URL alone.
    EXPECT_EQ(imported->strictDomain(), parent->strictDomain());
    // Importing the same library again finds the existing context, unlike dynamic contexts, which
    // are new on each call.
    EXPECT_EQ(table().createImportContext(parent, "http://lib.org/x/lib.swf", false, nullptr), imported);
    EXPECT_EQ(table().createImportContext(parent, "lib.swf", false, nullptr), nullptr) << "no scheme and host";
    SecurityContext* local = context("file:///m.swf");
    // A full library URL is not enough: an importer that was itself loaded from a file gets null.
    EXPECT_EQ(table().createImportContext(local, "http://lib.org/lib.swf", false, nullptr), nullptr);

    // The proxy points to the parent as its principal and shares its strict domain.
    SecurityContext* proxy = table().createProxyContext(parent);
    EXPECT_TRUE(proxy->isProxy());
    EXPECT_EQ(proxy->principal(), parent);
    EXPECT_EQ(proxy->strictDomain(), parent->strictDomain());
    EXPECT_EQ(table().firstContext()->context, proxy) << "proxies go first";
    // As the proxy stands first in the list, a lookup that did not skip it could meet it before
    // the parent.
    EXPECT_EQ(context("http://a.com/dir/m.swf"), parent) << "lookups skip proxies";
}

TEST_F(SecurityContextTest, PlayerInterfaceContextAndDomainLookups)
{
    // Has to be set before the lookup, which compares the requested URL with it. The request adds
    // ?x and still matches, so the query does not count.
    player->playerInterface = "http://ui.local/ui.swf";
    SecurityContext* ui = table().contextForUrl("http://ui.local/ui.swf?x", 9);
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(ui->isPlayerInterface());
    // The request says version 9, but the interface context has version 7 regardless.
    EXPECT_EQ(ui->contentVersion(), 7);
    EXPECT_EQ(ui->looseDomain(), nullptr);
    EXPECT_EQ(table().playerUIContext(), ui);
    EXPECT_TRUE(ui->strictDomain()->matchesUrl("http://ui.local/ui.swf", true));
    // This domain covers the interface's own URL and not its whole host: another file on ui.local
    // does not match.
    EXPECT_FALSE(ui->strictDomain()->matchesUrl("http://ui.local/other.swf", true));

    // Version 0 marks a request for data and not for a movie: the context is open-access and has
    // version 5. It also creates the domain of host h that the lookups below find.
    SecurityContext* open = table().contextForUrl("http://h/data.xml", 0);
    EXPECT_TRUE(open->isOpenAccess());
    EXPECT_EQ(open->contentVersion(), 5);

    SecurityDomain* byHost = table().domainForUrl("h");
    ASSERT_NE(byHost, nullptr);
    EXPECT_EQ(byHost, open->strictDomain()) << "the exact remote domain of the host is found";
    // No context has used this host, so a domain is made for it, and the bare name is given the
    // http scheme.
    SecurityDomain* fresh = table().domainForUrl("fresh.example");
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->urlText(), "http://fresh.example");
    EXPECT_EQ(table().domainForUrl("http://h/other"), byHost) << "an exact remote domain of the host";
    EXPECT_EQ(table().domainForUrl("file:///x"), nullptr);
    EXPECT_EQ(table().domainForUrl(nullptr), nullptr);
    // A bare IPv6 address is full of colons, which must not be taken for the end of a scheme; it
    // has to give a domain like any host name.
    SecurityDomain* address = table().domainForUrl("::1");
    ASSERT_NE(address, nullptr);
}

TEST_F(SecurityContextTest, ScopesSwitchAndRestoreTheActiveContexts)
{
    // The outer content is version 6 on purpose: the proxy case further down depends on its being
    // old content.
    SecurityContext* outer = context("http://h/outer.swf", 6, false);
    SecurityContext* inner = context("http://h/inner.swf");
    player->active = outer;
    player->executing = outer;
    {
        SecurityContextScope scope(*player);
        scope.enter(inner);
        EXPECT_TRUE(scope.entered());
        EXPECT_EQ(player->active, inner);
        EXPECT_EQ(player->executing, inner);
        inner->setScopeGrant(true);
        // With cleanup on, the end of the block takes the grant from the entered context as well
        // as restoring both pointers.
        scope.setGrantCleanup(true);
    }
    EXPECT_EQ(player->active, outer);
    EXPECT_EQ(player->executing, outer);
    EXPECT_FALSE(inner->hasScopeGrant());

    SecurityContext* open = table().contextForUrl("http://h/open.xml", 0);
    {
        SecurityContextScope scope(*player);
        // enter() may decline. The scope then has nothing to restore, and callers learn of it only
        // through entered().
        scope.enter(open);
        EXPECT_FALSE(scope.entered()) << "an open-access context keeps an active one";
        scope.enter(outer);
        EXPECT_FALSE(scope.entered()) << "already active";
    }

    // A proxy of the active content's domain: old content runs as itself.
    SecurityContext* proxy = table().createProxyContext(outer);
    {
        SecurityContextScope scope(*player);
        scope.enter(proxy);
        // The two pointers part here: active becomes the proxy, while executing stays with the old
        // content.
        EXPECT_EQ(player->active, proxy);
        EXPECT_EQ(player->executing, outer);
    }
    player->active = inner;
    player->executing = inner;
    SecurityContext* newProxy = table().createProxyContext(inner);
    {
        SecurityContextScope scope(*player);
        scope.enter(newProxy);
        EXPECT_FALSE(scope.entered()) << "later content is not switched";
        player->proxyFlag = true;
        // A scope whose first enter() was declined can be tried again; with the player's flag set
        // the same proxy is now accepted, and executing follows it too.
        scope.enter(newProxy);
        EXPECT_TRUE(scope.entered());
        EXPECT_EQ(player->executing, newProxy);
    }
    EXPECT_EQ(player->active, inner);

    int scriptObject = 0;
    // The object's address is the key under which the scope's constructor finds the context.
    player->scriptObjectContexts[&scriptObject] = outer;
    {
        // Given a script object, the constructor enters the context itself, with no call to
        // enter().
        SecurityContextScope scope(*player, &scriptObject);
        EXPECT_EQ(player->active, outer);
        // The two scopes end in reverse order: this one goes first and brings outer back, then the
        // one above restores inner. Swapping them would change what each one saves.
        ActiveSecurityContextClearScope clear(*player);
        EXPECT_EQ(player->active, nullptr);
    }
    EXPECT_EQ(player->active, inner);
}

TEST_F(SecurityContextTest, FlagScopesAndThePlayerInterfaceActionScope)
{
    player->playerInterface = "http://ui.local/ui.swf";
    player->violationReports = 0;
    // The value 7 is neither 0 nor 1, so the check after the block shows that the old byte itself
    // is restored and not merely a true or false.
    player->dialogAllowed = 7;
    {
        PlayerByteFlagScope reports(*player, 1);
        PlayerByteFlagScope2 dialog(*player, 0);
        EXPECT_EQ(player->violationReports, 1);
        EXPECT_EQ(player->dialogAllowed, 0);
    }
    EXPECT_EQ(player->violationReports, 0);
    EXPECT_EQ(player->dialogAllowed, 7);

    SecurityContext* content = context("http://h/m.swf");
    player->active = content;
    player->executing = content;
    {
        // The scope takes no context: it finds the interface context through the URL set above,
        // makes it active and records a push; its end records the pop.
        PlayerInterfaceActionScope scope(*player);
        EXPECT_TRUE(player->active->isPlayerInterface());
        EXPECT_EQ(player->actionContexts, (std::vector<std::string>{"push"}));
    }
    EXPECT_EQ(player->actionContexts, (std::vector<std::string>{"push", "pop"}));
    EXPECT_EQ(player->active, content);
}

TEST_F(SecurityContextTest, ShutdownOperationsAndTheListsKeepTheirObjects)
{
    SecurityContext* a = context("http://a/m.swf");
    SecurityContext* b = context("http://b/m.swf");
    int globalA = 0;
    int globalB = 0;
    a->strictDomain()->setGlobalObject(&globalA);
    b->strictDomain()->setGlobalObject(&globalB);
    // Only b fills its second slot, with the same address as its global object. The collected list
    // still names that address once.
    b->strictDomain()->setSecondObjectSlot(&globalB);
    EXPECT_EQ(table().collectGlobalObjects(), (std::vector<void*>{&globalA, &globalB}));

    a->strictDomain()->setRootDomainLink(b->strictDomain());
    table().clearRootLinks();
    EXPECT_EQ(a->strictDomain()->rootDomainLink(), nullptr);

    int departing = 0;
    a->setObjectReference(&departing);
    b->setObjectReference(&globalA);
    // Only references equal to the given address are cleared, so b, which refers to another
    // object, keeps its own.
    table().clearObjectReference(&departing);
    EXPECT_EQ(a->objectReference(), nullptr);
    EXPECT_EQ(b->objectReference(), &globalA);

    // This clears the second slots along with the global objects, as the check on b shows.
    table().clearGlobalObjects();
    EXPECT_TRUE(table().collectGlobalObjects().empty());
    EXPECT_EQ(b->strictDomain()->secondObjectSlot(), nullptr);

    // The lists are roots: a full collection that ignores the stack keeps
    // every context and domain.
    const uintptr_t url = reinterpret_cast<uintptr_t>(a->urlText());
    // The locals are cleared too, which leaves the table's lists to keep both contexts alive.
    a = nullptr;
    b = nullptr;
    collectIgnoringStack();
    int contexts = 0;
    for (SecurityContextListElement* e = table().firstContext(); e; e = e->next) {
        // Context and list element point at each other, and both directions have to survive the
        // collection.
        EXPECT_EQ(e->context->listElement(), e);
        ++contexts;
    }
    EXPECT_EQ(contexts, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table().firstContext()->context->urlText()), url);
}

}  // namespace

namespace {

// A context for a streaming server's URL: the table holds none until one is
// made for it (so a lookup without creation answers null), the new one is
// found by later lookups, the player's own URL gives its interface context,
// and the sound-access mode is the decision access to the context gets
// (1 allowed, 4 the no-policy refusal), whatever the domains would say.
TEST_F(SecurityContextTest, AServersSoundContextIsMadeOnceAndItsModeDecidesAccess)
{
    const char* url = "rtmp://media.example/vod";
    // Has to run before the context is made; afterwards the same call finds it, as the check
    // further down shows.
    EXPECT_EQ(table().contextForUrlWithOptions(url, 0, false, 0, SecurityMovie{}, false, nullptr, false), nullptr);
    SecurityContext* server = table().createContextForUrl(url);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->urlText(), url);
    EXPECT_FALSE(server->isPlayerInterface());
    EXPECT_EQ(table().contextForUrlWithOptions(url, 0, false, 0, SecurityMovie{}, false, nullptr, false), server);

    player->playerInterface = "http://ui.local/ui.swf";
    EXPECT_EQ(table().createContextForUrl("http://ui.local/ui.swf"), table().playerUIContext());

    SecurityContext* content = table().contextForUrl("http://media.example/movie.swf", 10);
    ASSERT_NE(content, nullptr);
    // A new context forces nothing until a mode is set, so the loop has to set one before it asks
    // for a decision.
    EXPECT_EQ(server->soundAccessMode(), SecurityContext::kForceNone);
    const struct {
        bool sampleAccess;
        int32_t decision;
    } rows[] = {{true, 1}, {false, 4}, {true, 1}};
    // The third row repeats the first, to show that a refusal can be lifted again: the decisions
    // run 1, 4, 1.
    for (const auto& row : rows) {
        server->setSoundAccessMode(row.sampleAccess);
        EXPECT_EQ(server->soundAccessMode(), row.decision);
        EXPECT_EQ(content->accessDecision(server), row.decision) << row.sampleAccess;
    }
    EXPECT_EQ(content->forcedDecision(), SecurityContext::kForceNone) << "the mode is the server context's alone";
}

}  // namespace
