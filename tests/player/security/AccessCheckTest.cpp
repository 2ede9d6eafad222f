// Access checks between contexts: the version, sandbox and allow-list rules,
// forced decisions, the refusal paths with their reports and the
// local-security dialog, and the System.security operations over texts.
#include "player/security/LocalEnforcement.h"
#include "player/security/PolicyFile.h"
#include "player/security/SecurityAccess.h"
#include "player/security/SecurityScopes.h"
#include "player/security/SystemSecurityOperations.h"
#include "tests/player/security/SecurityTest.h"

#include <gtest/gtest.h>

namespace {

// Starts with local security enforcement switched on, the state in which file content is kept out
// of the trusted sandbox. A test that needs trusted local content switches it off before it
// creates its contexts.
class AccessCheckTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        setLocalSecurityEnforcement(player->enforcement, true);
    }

    // Allow-list texts added on behalf of a context.
    bool allow(SecurityContext* on, std::vector<const char*> texts, bool insecure = false)
    {
        // The operations act for the player's active context, so it is set just for this call and
        // cleared again afterwards. Passing null runs the case without an active context.
        player->active = on;
        const bool taken = insecure ? SystemSecurityOperations::allowInsecureDomain(*player, texts)
                                    : SystemSecurityOperations::allowDomain(*player, texts);
        player->active = nullptr;
        return taken;
    }

    SecurityContext* runtimeContext(const char* url)
    {
        SecurityContext* c = context(url);
        // The sandbox is set on the strict domain and not on the context, so it holds for whatever
        // shares that domain. The caller should give a host that its other contexts do not use.
        c->strictDomain()->makeRuntimeSandbox();
        return c;
    }
};

TEST_F(AccessCheckTest, OldContentOfDifferentHostsAndTheAllowLists)
{
    SecurityContext* five = context("http://a.com/5.swf", 5, false);
    SecurityContext* otherFive = context("http://b.com/5.swf", 5, false);
    SecurityContext* six = context("http://c.com/6.swf", 6, false);
    // Two SWF 5 movies reach each other across hosts with no entry in a list. Pairing one with SWF
    // 6 ends that in both directions.
    EXPECT_TRUE(five->canAccess(otherFive, false));
    EXPECT_TRUE(otherFive->canAccess(five, false));
    EXPECT_FALSE(five->canAccess(six, false));
    EXPECT_FALSE(six->canAccess(five, false));

    // The entry names only the first host, so the other SWF 5 movie stays shut out. For this older
    // content it lands in the strict and the loose domain, and the context's own list stays empty.
    EXPECT_TRUE(allow(six, {"a.com"}));
    EXPECT_TRUE(five->canAccess(six, false)) << "the SWF 6 movie allowed the host (its domains' lists)";
    EXPECT_FALSE(otherFive->canAccess(six, false));
    EXPECT_FALSE(six->strictDomain()->allowList().empty());
    EXPECT_FALSE(six->looseDomain()->allowList().empty());
    EXPECT_TRUE(six->allowList().empty());

    SecurityContext* nine = context("http://d.com/9.swf", 9);
    SecurityContext* ten = context("http://e.com/10.swf", 10);
    EXPECT_FALSE(nine->canAccess(ten, false));
    // The null is skipped and does not fail the call, and the full address counts for its host.
    // Only when no text is left, as in the later call with a single null, is false returned.
    EXPECT_TRUE(allow(ten, {nullptr, "http://d.com"}));
    EXPECT_FALSE(ten->allowList().empty()) << "content of SWF 8 and later keeps its own list";
    EXPECT_TRUE(nine->canAccess(ten, false));
    EXPECT_FALSE(ten->canAccess(nine, false)) << "the list is one way";
    EXPECT_FALSE(allow(ten, {nullptr})) << "nothing converts to text";
    EXPECT_FALSE(allow(nullptr, {"x"})) << "no active context";
}

TEST_F(AccessCheckTest, HttpsContentIsReachedFromHttpOnlyThroughAllowInsecureDomain)
{
    SecurityContext* plain = context("http://h.com/a.swf", 8);
    SecurityContext* secure = context("https://h.com/b.swf", 8);
    // Both contexts share one host and differ only in scheme, so the refusal comes from going from
    // http to https. The other direction needs no entry.
    EXPECT_FALSE(plain->canAccess(secure, false));
    EXPECT_TRUE(secure->canAccess(plain, false)) << "https content reaches http content of its host";

    // The three calls go from weakest to strongest on the same target. Entries stay in the list,
    // so adding the insecure one first would make the two refusals before it impossible to show.
    allow(secure, {"*"});
    EXPECT_FALSE(plain->canAccess(secure, false)) << "a wildcard of allowDomain does not count";
    allow(secure, {"h.com"});
    EXPECT_FALSE(plain->canAccess(secure, false));
    allow(secure, {"h.com"}, true);
    EXPECT_TRUE(plain->canAccess(secure, false));

    // Content that does not use strict domains adds insecure entries even
    // through allowDomain.
    SecurityContext* oldPlain = context("http://o.com/a.swf", 6, false);
    SecurityContext* oldSecure = context("https://o.com/b.swf", 6, false);
    EXPECT_TRUE(oldPlain->canAccess(oldSecure, false)) << "the loose domain spans both schemes";
    SecurityContext* other = context("http://p.com/a.swf", 7, false);
    // The accessor is http and the target https, a pairing that was refused above even with the
    // host listed. Here the plain call is enough.
    allow(oldSecure, {"p.com"});
    EXPECT_TRUE(other->canAccess(oldSecure, false));
}

TEST_F(AccessCheckTest, WildcardsAdmitLocalContentAndHostEntriesOnlyRemoteContent)
{
    SecurityContext* remote = context("http://r.com/t.swf");
    SecurityContext* network = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
    SecurityContext* caller = context("http://c.com/c.swf");
    allow(remote, {"c.com"});
    EXPECT_TRUE(caller->canAccess(remote, false));
    // Naming the local file by its name or its full address does not help. Only the wildcard added
    // next lets it in.
    allow(remote, {"n.swf", "file:///n.swf"});
    EXPECT_FALSE(network->canAccess(remote, false)) << "a host entry admits only remote content";
    allow(remote, {"*"});
    EXPECT_TRUE(network->canAccess(remote, false));
}

TEST_F(AccessCheckTest, RemoteContentNeverReachesLocalWithFileContent)
{
    SecurityContext* local = context("file:///l.swf");
    SecurityContext* remote = context("http://r.com/r.swf");
    // The wildcard is in place from the start, so the refusals below cannot be put down to a
    // missing list entry.
    allow(local, {"*"});
    player->dialogAllowed = 1;
    EXPECT_FALSE(remote->canAccess(local, false));
    ASSERT_EQ(player->dialogs.size(), 0u) << "the version rule asks the trust lookup for SWF 8 and later";

    // Trusting the path does not open access, as the second call is still refused. What changes is
    // that the refusal is now shown in a dialog.
    player->trustedPaths.insert("file:///l.swf");
    EXPECT_FALSE(remote->canAccess(local, false));
    ASSERT_EQ(player->dialogs.size(), 1u) << "the local content is told of the refusal";
    // The roles are turned round in the dialog: the local file is named as the accessor, although
    // the remote movie made the attempt.
    EXPECT_EQ(player->dialogs[0].accessorPath, "file:///l.swf");
    EXPECT_EQ(player->dialogs[0].target, "r.com");
    EXPECT_FALSE(player->dialogs[0].targetIsLocal);
}

TEST_F(AccessCheckTest, LocalSandboxesKeepApart)
{
    SecurityContext* file = context("file:///f.swf");
    SecurityContext* network = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
    SecurityContext* remote = context("http://r.com/r.swf");
    // Every target here allows everyone, so what is refused below follows from the sandboxes
    // alone. The same wildcard is what lets local-with-network content reach the remote movie.
    allow(remote, {"*"});
    allow(file, {"*"});
    allow(network, {"*"});
    EXPECT_FALSE(file->canAccess(remote, false)) << "local-with-file never reaches remote content";
    EXPECT_FALSE(file->canAccess(network, false));
    EXPECT_FALSE(network->canAccess(file, false));
    EXPECT_TRUE(network->canAccess(remote, false));
    EXPECT_TRUE(file->canAccess(context("file:///f2.swf"), false)) << "one local-with-file domain";
}

TEST_F(AccessCheckTest, TrustedApplicationAndRuntimeRules)
{
    // This comes before the contexts are created, and the assertion after it confirms that a file
    // movie then counts as trusted. The checks below rest on that.
    setLocalSecurityEnforcement(player->enforcement, false);
    SecurityContext* trusted = context("file:///t.swf");
    ASSERT_EQ(trusted->sandboxType(), kSandboxLocalTrusted);
    SecurityContext* application = context("app:/main.swf");
    SecurityContext* remote = context("http://r.com/r.swf");
    SecurityContext* runtime = runtimeContext("http://runtime.local/r.swf");

    EXPECT_TRUE(trusted->canAccess(remote, false));
    EXPECT_FALSE(trusted->canAccess(application, false));
    // The player's setting alone changes nothing. Access opens only once the trusted context
    // carries its own flag as well.
    player->applicationBridge = true;
    EXPECT_FALSE(trusted->canAccess(application, false));
    trusted->setApplicationBridge(true);
    EXPECT_TRUE(trusted->canAccess(application, false)) << "setting and flag together";

    EXPECT_TRUE(application->canAccess(remote, false));
    EXPECT_TRUE(application->canAccess(trusted, false));
    // The pair is uneven: the application cannot reach runtime content, while runtime content
    // reaches the application further down, once the wildcard has been added.
    EXPECT_FALSE(application->canAccess(runtime, false));
    EXPECT_FALSE(remote->canAccess(application, false));
    allow(application, {"*"});
    EXPECT_FALSE(remote->canAccess(application, false)) << "the callout refuses before the lists";
    EXPECT_TRUE(runtime->canAccess(application, false));
    // The remote movie has allowed nobody, so this access does not come from a list. The reverse
    // direction is refused.
    EXPECT_TRUE(runtime->canAccess(remote, false));
    EXPECT_FALSE(remote->canAccess(runtime, false));
    EXPECT_TRUE(context("app:/other.swf")->canAccess(application, false)) << "one application domain";
}

TEST_F(AccessCheckTest, ForcedDecisionsOpenAccessAndPlayerInterface)
{
    SecurityContext* self = context("http://a.com/a.swf");
    SecurityContext* target = context("http://b.com/b.swf");
    // A forced decision on the target replaces the normal rules: 1 grants, while 2 and 7 refuse.
    // canAccess reduces it to yes or no, but accessDecision returns the number itself.
    target->setForcedDecision(1);
    EXPECT_TRUE(self->canAccess(target, false));
    EXPECT_EQ(self->accessDecision(target), 1);
    target->setForcedDecision(2);
    EXPECT_FALSE(self->canAccess(target, false));
    EXPECT_EQ(self->accessDecision(target), 2);
    target->setForcedDecision(7);
    EXPECT_FALSE(self->canAccess(target, false));
    EXPECT_EQ(self->accessDecision(target), 7) << "a forced decision is passed on as it is";
    // Zero removes the override, and the normal result for two unrelated hosts returns, which is
    // 2. A missing target gives the same answer.
    target->setForcedDecision(0);
    EXPECT_EQ(self->accessDecision(target), 2);
    EXPECT_EQ(self->accessDecision(nullptr), 2);
    EXPECT_TRUE(self->canAccess(self, false));
    EXPECT_FALSE(self->canAccess(nullptr, false));

    // This target sits on the host that was refused above and has allowed nobody, yet access is
    // granted because the context is an open one.
    SecurityContext* open = table().contextForUrl("http://b.com/data.txt", 0);
    EXPECT_TRUE(self->canAccess(open, false));
    player->policyDecision = 4;
    EXPECT_EQ(self->accessDecision(open), 4) << "open targets go to the policy-based decision";
    SecurityContext* network = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
    SecurityContext* localOpen = table().contextForUrl("file:///data.txt", 0);
    // The policy decision is still set to 4 at this point, so the 5 shows that a local open target
    // is not answered from it.
    EXPECT_EQ(network->accessDecision(localOpen), 5);

    player->playerInterface = "http://ui/ui.swf";
    // The interface address has to be set before its context is requested. Access then runs one
    // way, from the interface to the content.
    SecurityContext* ui = table().playerUIContext();
    EXPECT_TRUE(ui->canAccess(target, false));
    EXPECT_FALSE(target->canAccess(ui, false));
}

TEST_F(AccessCheckTest, ReportsGoToAConnectedDebuggerWhileTheFlagIsSet)
{
    SecurityContext* a = context("http://a.com/a.swf");
    SecurityContext* b = context("http://b.com/b.swf");
    // A report needs three things together: the argument, a connected debugger and the player's
    // flag. The calls add them one at a time, so the missing one accounts for each empty trace
    // list.
    EXPECT_FALSE(a->canAccess(b, true));
    EXPECT_TRUE(player->traces.empty()) << "no debugger on this platform";
    player->debuggerIsConnected = true;
    EXPECT_FALSE(a->canAccess(b, true));
    EXPECT_TRUE(player->traces.empty()) << "the report flag is clear";
    {
        PlayerByteFlagScope reports(*player, 1);
        EXPECT_FALSE(a->canAccess(b, true));
        // Refused like the call before it, but without a request to report, so it must add nothing
        // to the count below.
        EXPECT_FALSE(a->canAccess(b, false));
    }
    // One reported refusal writes two entries. The second carries the violation code, with the
    // accessor's address first and the target's after it.
    ASSERT_EQ(player->traces.size(), 2u);
    EXPECT_EQ(player->traces[0].code, 2);
    EXPECT_EQ(player->traces[1].category, 3);
    EXPECT_EQ(player->traces[1].code, kViolationSandbox);
    EXPECT_EQ(player->traces[1].first, "http://a.com/a.swf");
    EXPECT_EQ(player->traces[1].second, "http://b.com/b.swf");

    // Emptied so that the count of two below belongs to the next refusal alone.
    player->traces.clear();
    player->playerInterface = "http://ui/ui.swf";
    PlayerByteFlagScope reports(*player, 1);
    EXPECT_FALSE(a->canAccess(table().playerUIContext(), true));
    ASSERT_EQ(player->traces.size(), 2u);
    // A refusal by the player's own interface has its own violation code, separate from the
    // sandbox one.
    EXPECT_EQ(player->traces[1].code, kViolationPlayerInterface);
}

TEST_F(AccessCheckTest, TheLocalSecurityDialogIsOfferedOncePerTable)
{
    // Version 7 content keeps the trust lookup out of the picture: no path is trusted here, yet
    // the dialog appears once its flag is set.
    SecurityContext* local = context("file:///dir/l.swf", 7, false);
    SecurityContext* remote = context("http://r.com/r.swf", 7, false);
    player->dialogAnswer = 2;
    EXPECT_FALSE(local->canAccess(remote, false));
    EXPECT_TRUE(player->dialogs.empty()) << "the dialog flag is clear";
    {
        PlayerByteFlagScope2 dialog(*player, 1);
        EXPECT_FALSE(local->canAccess(remote, false));
        // The second refusal repeats the first exactly. It must not open another dialog, because
        // the table has already moved to its done state.
        EXPECT_FALSE(local->canAccess(remote, false));
    }
    ASSERT_EQ(player->dialogs.size(), 1u);
    EXPECT_EQ(player->dialogs[0].accessorPath, "file:///dir/l.swf");
    EXPECT_EQ(player->dialogs[0].target, "r.com");
    // One flush and one resume belong to the single dialog. A second dialog would have left
    // another pair in this list.
    EXPECT_EQ(player->hostCommands, (std::vector<std::string>{"flush", "resume"}));
    EXPECT_EQ(table().localFileFailState(), SecurityContextTable::kLocalFileDialogDone);
    // The answer 2 makes the player store the path of the refused movie together with a time, even
    // though no page can be opened.
    EXPECT_EQ(player->settingStrings["localSecPath"], "file:///dir/l.swf") << "the user asked for the settings";
    EXPECT_GT(player->settingTimes["localSecPathTime"], 0.0);
    EXPECT_TRUE(player->navigations.empty()) << "no settings pages on this platform";
}

TEST_F(AccessCheckTest, TheDialogNamesNativePathsOnceTheScriptCoreIsReady)
{
    player->scriptCoreIsReady = true;
    // With a settings base present, the same answer that only stored the path in the test above
    // also opens a page. Without it the navigation list would stay empty.
    player->settingsBase = "http://settings.local/";
    player->dialogAnswer = 2;
    PlayerByteFlagScope2 dialog(*player, 1);
    showLocalSecurityDialog(&table(), "file:///Users/A%20B/m.swf", "app:/x.swf", true, 7, 7);
    ASSERT_EQ(player->dialogs.size(), 1u);
    // The file address loses its scheme but keeps its escapes, so %20 is not turned into a space.
    // The application address becomes a path below /app. In the test above, where the script core
    // is not ready, the full address is shown.
    EXPECT_EQ(player->dialogs[0].accessorPath, "/Users/A%20B/m.swf");
    EXPECT_EQ(player->dialogs[0].target, "/app/x.swf");
    EXPECT_TRUE(player->dialogs[0].targetIsLocal);
    ASSERT_EQ(player->navigations.size(), 1u);
    EXPECT_EQ(player->navigations[0].first, "http://settings.local/local_security_en_user.html");
    EXPECT_EQ(player->navigations[0].second, "_blank");
}

TEST_F(AccessCheckTest, OldContentWithTheNetworkDefaultShowsNothing)
{
    player->localDefault = kSandboxLocalWithNetwork;
    PlayerByteFlagScope2 dialog(*player, 1);
    // The dialog flag is set, so the silence comes from the network default together with the old
    // versions. The state still moves to done, just as it does after a dialog that was shown.
    showLocalSecurityDialog(&table(), "file:///a.swf", "h", false, 6, 7);
    EXPECT_TRUE(player->dialogs.empty());
    EXPECT_EQ(table().localFileFailState(), SecurityContextTable::kLocalFileDialogDone);
}

TEST_F(AccessCheckTest, ProvisionalLocalContentNeedsAScopeGrantWithinItsDomain)
{
    // Both contexts are local files and the sibling is old content, yet the provisional one is
    // refused. The grant is set on the accessor, not on the target.
    SecurityContext* provisional = table().provisionalContextForUrl("file:///p.swf");
    SecurityContext* sibling = context("file:///s.swf", 5, false);
    ASSERT_EQ(provisional->sandboxType(), kSandboxLocalWithFile);
    EXPECT_FALSE(provisional->canAccess(sibling, false));
    provisional->setScopeGrant(true);
    EXPECT_TRUE(provisional->canAccess(sibling, false));
}

TEST_F(AccessCheckTest, StageOwnerAndVersion9Rules)
{
    SecurityContext* stage = context("http://s.com/root.swf");
    player->stageOwner = stage;
    SecurityContext* classic = context("http://c.com/c.swf", 8, false);
    SecurityContext* modern = context("http://m.com/m.swf", 10);
    // The stage has allowed nobody yet, so the version 10 movie is refused as well. Its entry
    // below opens the way for that host only.
    EXPECT_FALSE(classic->canAccessStageOwner()) << "ActionScript 3 stage, older content";
    EXPECT_FALSE(classic->canAccessPlayerContext()) << "the stage is version 10";
    EXPECT_FALSE(modern->canAccessStageOwner());
    allow(stage, {"m.com"});
    EXPECT_TRUE(modern->canAccessStageOwner());

    SecurityContext* oldStage = context("http://o.com/root.swf", 8, false);
    player->stageOwner = oldStage;
    // Both contexts are version 8 and come from different hosts, with no list entry between them.
    // The call still grants access, so it cannot stand in for a full access check between older
    // movies.
    EXPECT_TRUE(classic->canAccessFromVersion9(oldStage)) << "neither side is checked";
}

TEST_F(AccessCheckTest, SandboxTypeAndLoadPolicyFileOperations)
{
    // Without an active context there is no sandbox to name, so the result is null and not an
    // empty text.
    EXPECT_EQ(SystemSecurityOperations::sandboxType(*player), nullptr);
    player->active = context("http://h.com/m.swf");
    EXPECT_STREQ(SystemSecurityOperations::sandboxType(*player), "remote");
    // The address has no scheme and is completed to an http one. Its first part is read as the
    // host; resolving it against the movie's own address would have repeated the host in the path.
    SystemSecurityOperations::loadPolicyFile(*player, "h.com/policy.xml");
    PolicyFile* file = player->policyFileManager().firstPolicy();
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->url().buffer(), "http://h.com/policy.xml");
    EXPECT_TRUE(file->isExplicit());
    // A socket address goes to the manager's separate list of socket requests and not to the
    // policy files, and the port is taken from the text.
    SystemSecurityOperations::loadPolicyFile(*player, "xmlsocket://h.com:5000");
    ASSERT_NE(player->policyFileManager().firstSocketRequest(), nullptr);
    EXPECT_EQ(player->policyFileManager().firstSocketRequest()->port, 5000);
}

}  // namespace
