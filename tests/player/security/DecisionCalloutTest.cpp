// The decision callouts of local, runtime and application domains, and the
// pending decisions with their completion.
#include "player/security/LocalEnforcement.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityDecisionCallout.h"
#include "tests/player/security/SecurityTest.h"

#include <gtest/gtest.h>

namespace {

// Every test here starts with local enforcement switched on, so contexts for file URLs are held to
// the local sandbox rules. The tests fetch a callout from a context and question it directly, or
// drive callback records by hand, and no network answer is involved.
class DecisionCalloutTest : public SecurityTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next statement already uses player.
        SecurityTest::SetUp();
        setLocalSecurityEnforcement(player->enforcement, true);
    }
};

// Builds one context per kind of sandbox, checks which ones have a callout, and then puts the same
// questions to each callout. The callouts take requester and target as arguments, so a callout can
// also be asked about contexts other than the one it came from.
TEST_F(DecisionCalloutTest, EachSandboxGetsItsCalloutAndAnswers)
{
    SecurityContext* remote = context("http://r.com/r.swf");
    SecurityContext* file = context("file:///f.swf");
    // The sandbox is passed explicitly here, while the other file contexts take the default. That
    // gives the two differing local sandboxes which the load check below needs.
    SecurityContext* network = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
    SecurityContext* otherFile = context("file:///g.swf");
    SecurityContext* application = context("app:/a.swf");
    SecurityContext* runtime = context("http://rt.local/r.swf");
    // An http context has no callout by default, as the remote context shows. The domain must
    // therefore be turned into a runtime sandbox before decisionCallout() is called on it further
    // down.
    runtime->strictDomain()->makeRuntimeSandbox();
    EXPECT_TRUE(runtime->strictDomain()->privilegedFlag());
    EXPECT_STREQ(runtime->sandboxTypeName(), "runtime");

    // Ordinary remote content has no callout at all, so code that asks for one must be ready for
    // null.
    EXPECT_EQ(remote->decisionCallout(), nullptr);
    SecurityDecisionCallout* local = file->decisionCallout();
    SecurityDecisionCallout* app = application->decisionCallout();
    SecurityDecisionCallout* rt = runtime->decisionCallout();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(rt, nullptr);
    // The cast yields null both for a missing callout and for one of another class, so this single
    // check covers both.
    EXPECT_NE(dynamic_cast<LocalFileSecurityDecisionCallout*>(network->decisionCallout()), nullptr);

    // The load check: the two local sandboxes cannot load each other.
    EXPECT_EQ(local->checkLoad(file, network), kErrorLocalSandboxesCannotLoad);
    // The refusal holds in both directions. Two contexts of the same local sandbox, and a local
    // context with a remote target, get 0 from the same callout.
    EXPECT_EQ(local->checkLoad(network, file), kErrorLocalSandboxesCannotLoad);
    EXPECT_EQ(local->checkLoad(file, otherFile), 0);
    EXPECT_EQ(local->checkLoad(file, remote), 0);
    EXPECT_EQ(app->checkLoad(application, remote), 0);
    // The requester is a runtime context although the application callout is asked, and it is let
    // through. With remote content as requester and the application as target, the next check gets
    // the error code that the local sandboxes use as well, so that code alone does not prove that
    // a local file was involved.
    EXPECT_EQ(app->checkLoad(runtime, remote), 0);
    EXPECT_EQ(app->checkLoad(remote, application), kErrorLocalSandboxesCannotLoad);
    EXPECT_EQ(rt->checkLoad(remote, file), 0);

    // The slots in table order.
    struct Row {
        // The rows below are filled by position and all the answers are plain ints, so swapping
        // two fields here would still compile and would silently compare the wrong slots.
        SecurityDecisionCallout* callout;
        int request, load, slot4, headers, slot9, read, owns;
    };
    // Read across the fields, the local row answers 0 to everything except read, where it gives 5.
    // The runtime and application rows are equal up to the last column: only the application
    // callout answers 1 to ownsSettings().
    const Row rows[] = {{local, 0, 0, 0, 0, 5, 0, 0}, {rt, 1, 1, 0, 1, 1, 1, 0}, {app, 1, 1, 0, 1, 1, 1, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.callout->decideUrlRequest(), r.request);
        EXPECT_EQ(r.callout->decideUrlLoad(), r.load);
        EXPECT_EQ(r.callout->reservedDecision4(), r.slot4);
        EXPECT_EQ(r.callout->allowsRequestHeaders(), r.headers);
        EXPECT_EQ(r.callout->reservedDecision9(), r.slot9);
        EXPECT_EQ(r.callout->canReadContent(remote, nullptr), r.read);
        EXPECT_EQ(r.callout->ownsSettings(), r.owns);
    }
    SecurityDomain* appDomain = application->strictDomain();
    SecurityDomain* remoteDomain = remote->strictDomain();
    // The order of the arguments matters: the application domain may access the remote one and
    // gets 1, while the same pair swapped gets 0.
    EXPECT_EQ(app->canAccess(appDomain, remoteDomain), 1);
    EXPECT_EQ(app->canAccess(remoteDomain, appDomain), 0);
    EXPECT_EQ(app->canBeAccessedBy(runtime->strictDomain(), appDomain), 1);
    // In canBeAccessedBy() the callout's own domain is the second argument. The application
    // callout answers 1 for a runtime domain but 5 for a remote one, and the runtime callout
    // answers 5 for the application domain, so the relation is not symmetric.
    EXPECT_EQ(app->canBeAccessedBy(remoteDomain, appDomain), 5);
    EXPECT_EQ(rt->canBeAccessedBy(appDomain, runtime->strictDomain()), 5);
    // Both conditions must hold for a match: the domain is the application's and the URL has the
    // app scheme. The two checks that follow break one condition each and get 0.
    EXPECT_EQ(app->matchesUrl(appDomain, "app:/x.swf", true), 1);
    EXPECT_EQ(app->matchesUrl(appDomain, "http://x", true), 0);
    EXPECT_EQ(app->matchesUrl(remoteDomain, "app:/x.swf", true), 0);
    // The local callout answers 2, which is neither the match nor the mismatch value above. The
    // result must be compared as a number, since a plain truth test would merge 1 and 2.
    EXPECT_EQ(local->matchesUrl(file->strictDomain(), "file:///x", true), 2);
}

TEST_F(DecisionCalloutTest, ApplicationStorageNamesAndTrustSettings)
{
    // Index 0 supplies the storage domain name and index 1 the directory. Index 2 is left unset on
    // purpose, so that storageName() has nothing to return and reports false.
    player->applicationStrings[0] = "app#com.example";
    player->applicationStrings[1] = "/data/Local Store";
    SecurityContext* application = context("app:/a.swf");
    SecurityContext* remote = context("http://r.com/r.swf");
    SecurityDecisionCallout* app = application->decisionCallout();
    ZinthString out;
    ASSERT_TRUE(app->storageDomainName(application, out));
    EXPECT_STREQ(out.buffer(), "app#com.example");
    ASSERT_TRUE(app->storageDirectory(application, out));
    EXPECT_STREQ(out.buffer(), "/data/Local Store");
    EXPECT_FALSE(app->storageName(application, out)) << "the third string is absent";
    ASSERT_TRUE(app->sharedObjectFolder(application, out));
    EXPECT_STREQ(out.buffer(), "#SharedObjects");
    EXPECT_FALSE(app->storageDomainName(remote, out)) << "only for contexts in the application sandbox";
    EXPECT_FALSE(app->sharedObjectFolder(remote, out));

    struct Case {
        const char* key;
        SecuritySettingValue value;
    };
    // The lookup is case-sensitive: "klimit" gives the integer -2, while "KLIMIT" is treated like
    // an unknown key and gives the null value.
    const Case cases[] = {
        {"allow", SecuritySettingValue::ofBool(true)},      {"always", SecuritySettingValue::ofBool(true)},
        {"defaultalways", SecuritySettingValue::ofBool(true)}, {"p2pallow", SecuritySettingValue::ofBool(true)},
        {"p2palways", SecuritySettingValue::ofBool(true)},  {"klimit", SecuritySettingValue::ofInt(-2)},
        {"defaultklimit", SecuritySettingValue::ofInt(-2)}, {"windowlessDisable", SecuritySettingValue::ofBool(false)},
        {"unknown", SecuritySettingValue::null()},          {"KLIMIT", SecuritySettingValue::null()},
    };
    for (const Case& c : cases) {
        // 99 is a value that no case expects, so a call that returned true without writing its
        // result would fail the comparison, even for the keys that should give null.
        SecuritySettingValue value = SecuritySettingValue::ofInt(99);
        // The call returns true for unknown keys too. The return value says whether the callout
        // answers this context at all, and a null value says that the key has no setting.
        EXPECT_TRUE(app->getSettingValue(application, c.key, value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    SecuritySettingValue value;
    EXPECT_FALSE(app->getSettingValue(remote, "klimit", value)) << "remote content gets no value";
    player->shuttingDown = true;
    EXPECT_FALSE(app->getSettingValue(application, "klimit", value));
    // Each flag is cleared before the next check, so that every refusal has one cause only. If
    // this one stayed set, the quitRequested check would pass without testing anything.
    player->shuttingDown = false;
    player->quitRequested = true;
    EXPECT_FALSE(app->getSettingValue(application, "klimit", value));
    player->quitRequested = false;
    // The application context, which was answered above, is now passed to a local callout. The
    // refusal therefore comes from the callout and not from the context.
    EXPECT_FALSE(context("file:///f.swf")->decisionCallout()->getSettingValue(application, "klimit", value))
        << "only the application callout answers";
}

TEST_F(DecisionCalloutTest, RuntimeStorageNames)
{
    SecurityContext* runtime = context("http://rt.local/r.swf");
    runtime->strictDomain()->makeRuntimeSandbox();
    struct Case {
        const char* first;
        const char* second;
        const char* name;
    };
    // The name is "runtime#", then the first identity, then a dot and the second identity if there
    // is one. With only "pub" as second identity this gives "runtime#.pub". The "#runtime"
    // fallback is used when both are missing or empty, which gives "runtime##runtime".
    const Case cases[] = {
        {"com.example.app", nullptr, "runtime#com.example.app"},
        {nullptr, nullptr, "runtime##runtime"},
        {"", "", "runtime##runtime"},
        {nullptr, "pub", "runtime#.pub"},
        {"com.example.app", "pub", "runtime#com.example.app.pub"},
    };
    for (const Case& c : cases) {
        // The null test is needed because a std::string must not be built from a null pointer. It
        // also keeps an absent identity apart from an empty one, so both forms are exercised.
        player->identities[0] = c.first ? std::optional<std::string>(c.first) : std::nullopt;
        player->identities[1] = c.second ? std::optional<std::string>(c.second) : std::nullopt;
        ZinthString out;
        ASSERT_TRUE(runtime->decisionCallout()->storageDomainName(runtime, out));
        EXPECT_STREQ(out.buffer(), c.name);
    }
}

// Collects what the callback sees. It is filled by position as {player, {}, {}}, so the player
// pointer must stay the first field, and it must outlive each record that points to it.
struct Completion {
    static void record(SecurityCallbackData* record, int32_t decision)
    {
        // User data is an untyped pointer, so it must have been set to a Completion before the
        // record completes.
        auto* self = static_cast<Completion*>(record->userData());
        self->decisions.push_back(decision);
        // Notes how many requests had been filtered at the moment of the callback. A count taken
        // after complete() returned could not show which of the two came first.
        self->filteredBefore.push_back(self->player->filtered.size());
    }
    FakeSecurityPlayer* player;
    std::vector<int32_t> decisions;
    std::vector<size_t> filteredBefore;
};

TEST_F(DecisionCalloutTest, ARefusalIsFilteredBeforeTheCompletionAndTheRecordGoes)
{
    Completion completion{player.get(), {}, {}};
    SecurityContext* requester = context("http://r.com/r.swf");
    auto* refused = new SecurityCallbackData(player.get(), requester, &Completion::record, "http://r.com:80/r.swf",
                                             "http://t.com:80/data", "http://t.com:80/data", "fourth", 1, true, false);
    EXPECT_STREQ(refused->requesterUrl().buffer(), "http://r.com/r.swf") << "default ports go";
    EXPECT_STREQ(refused->targetUrl().buffer(), "http://t.com/data");
    EXPECT_TRUE(refused->firstCheck());
    refused->setUserData(&completion);
    refused->complete(SecurityCallbackData::kDecisionDenied);
    ASSERT_EQ(player->filtered.size(), 1u);
    EXPECT_EQ(player->filtered[0], std::make_pair(std::string("fourth"), std::string("http://t.com:80/data")));
    EXPECT_EQ(completion.decisions, (std::vector<int32_t>{SecurityCallbackData::kDecisionDenied}));
    EXPECT_EQ(completion.filteredBefore, (std::vector<size_t>{1})) << "the filter runs first";

    // The same player and completion are used again, so the totals run on: the filtered count
    // stays at 1 and the decisions grow to 2.
    auto* allowed = new SecurityCallbackData(player.get(), requester, &Completion::record, "a", "b", "c", "d", 1,
                                             true, false);
    allowed->setUserData(&completion);
    allowed->complete(SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(player->filtered.size(), 1u) << "an allowed request is not filtered";
    EXPECT_EQ(completion.decisions.size(), 2u);

    // During shutdown even a refusal has no visible effect: neither the filter nor the callback
    // runs, and both totals keep their earlier values.
    player->shuttingDown = true;
    auto* late = new SecurityCallbackData(player.get(), requester, &Completion::record, "a", "b", "c", "d", 1, true,
                                          false);
    late->setUserData(&completion);
    late->complete(SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(completion.decisions.size(), 2u) << "no callback while the player shuts down";
    EXPECT_EQ(player->filtered.size(), 1u);
}

TEST_F(DecisionCalloutTest, PendingDecisionsAreDroppedWithoutACallback)
{
    Completion completion{player.get(), {}, {}};
    SecurityContext* requester = context("http://r.com/r.swf");
    SecurityDomain* domain = requester->strictDomain();
    for (int i = 0; i < 3; ++i) {
        auto* record = new SecurityCallbackData(player.get(), requester, &Completion::record, "a", "b", "c", "d", 1,
                                                true, false);
        record->setUserData(&completion);
        // The domain now holds the record in a list linked through nextWaiting(), which the loop
        // below walks to count three entries.
        domain->appendPending(record);
    }
    EXPECT_TRUE(domain->hasPending());
    int queued = 0;
    for (SecurityCallbackData* r = domain->firstPending(); r; r = r->nextWaiting())
        ++queued;
    EXPECT_EQ(queued, 3);
    // Dropping empties the list without telling the requesters. The records carry a working
    // callback and user data, so a stray completion would show up in decisions.
    table().deleteNameTablesAndDropPending();
    EXPECT_FALSE(domain->hasPending());
    EXPECT_EQ(domain->firstPending(), nullptr);
    EXPECT_TRUE(completion.decisions.empty());
}

}  // namespace

#include "player/security/SecurityErrors.h"
#include "vm/core/ErrorMessages.h"

namespace {

// The refusals' texts are in the core's table, which the raising callers
// read (with a debugger attached; otherwise only "Error #" and the number).
TEST(SecurityErrorTextTest, TheRefusalsHaveTheirTexts)
{
    struct Case {
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {kErrorLocalFileCannotAccessInternet, "Local-with-filesystem SWF file %1 cannot access Internet URL %2."},
        {kErrorSandboxViolation, "Security sandbox violation: %1: %2 cannot access %3."},
        {kErrorExactSettingsLocked, "The value of Security.exactSettings cannot be changed after it has been used."},
        {kErrorStageOwnerViolation, "Security sandbox violation: caller %1 cannot access Stage owned by %2."},
        {kErrorSandboxViolationAllowDomain,
         "Security sandbox violation: %1: %2 cannot access %3. This may be worked around by calling "
         "Security.allowDomain."},
        {kErrorLocalSandboxesLoad,
         "Security sandbox violation: %1 cannot load %2. Local-with-filesystem and local-with-networking SWF files "
         "cannot load each other."},
        {kErrorLocalResource,
         "SWF file %1 cannot access local resource %2. Only local-with-filesystem and trusted local SWF files may "
         "access local resources."},
    };
    for (const Case& c : cases) {
        // Stays null if the id is not in the table, which the assertion after the loop reports
        // with the number.
        const char* found = nullptr;
        // Goes through all entries by id, so this lookup works in any order of the table. The text
        // is found through the entry's own index and not through its position.
        for (const tolvane::ErrorMessageId& entry : tolvane::kErrorMessageIds) {
            if (entry.id == c.id)
                found = tolvane::kErrorMessageTexts[0][entry.index];
        }
        ASSERT_NE(found, nullptr) << c.id;
        EXPECT_STREQ(found, c.text) << c.id;
    }
    // The comparison is strict, so it rules out duplicate ids as well as wrong order. It starts at
    // 1 because each entry is compared with the one before it.
    for (int32_t i = 1; i < tolvane::kErrorMessageCount; ++i)
        EXPECT_LT(tolvane::kErrorMessageIds[i - 1].id, tolvane::kErrorMessageIds[i].id) << "sorted for the search";
}

}  // namespace
