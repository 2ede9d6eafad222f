// Security and SecurityDomain as content uses them: the order of the checks
// of allowDomain, policy files in every sandbox, the sandbox type names,
// the exact-settings and AVM1-loading switches, one SecurityDomain object
// per domain, and the refused constructions.
#include "tests/api/system/SystemTestSupport.h"

#include "library/api/system/SecurityClasses.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SandboxType.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace security_test {

// Each test drives the script-visible classes by name through the fixture's helpers, running the
// call as code of a chosen sandbox. A refusal comes back as a Raised value with class name and
// error id, so refused and accepted calls are compared alike. Several tests then look past the
// script result at the SecurityContext or the player, to show that the call changed, or left
// alone, the state behind it. Steps within a test often build on state left by earlier ones, so
// their order matters.
constexpr const char* kSecurity = "zinth.system.Security";
constexpr const char* kSecurityDomain = "zinth.system.SecurityDomain";

class SecurityTest : public SystemClassesFixture {};

TEST_F(SecurityTest, AllowDomainRefusesTheApplicationSandboxFirstThenCountsItsArguments)
{
    // The first row fixes the order: with no argument both checks would fail, and 3207 instead of
    // 2001 shows that the sandbox is tested before the count.
    const struct Row {
        const char* what;
        bool application;
        const char* method;
        std::vector<Atom> args;
        const char* errorClass;
        // An accepted call is expected to leave an empty class name and id 0.
        int32_t id;
    } rows[] = {
        {"application, no argument", true, "allowDomain", {}, "SecurityError", 3207},
        {"application, a domain", true, "allowInsecureDomain", {str("a.example")}, "SecurityError", 3207},
        {"remote, no argument", false, "allowDomain", {}, "ArgumentError", 2001},
        {"remote, no argument, insecure", false, "allowInsecureDomain", {}, "ArgumentError", 2001},
        {"remote, a number", false, "allowDomain", {integer(42)}, "", 0},
        {"remote, the wildcard", false, "allowInsecureDomain", {str("*")}, "", 0},
    };
    for (const Row& row : rows) {
        const Raised r = staticCall(row.application ? applicationCode : remoteCode, kSecurity, row.method, row.args);
        EXPECT_EQ(r.className, row.errorClass) << row.what;
        EXPECT_EQ(r.id, row.id) << row.what;
    }
    // The granted texts reached the remote context's allow list.
    EXPECT_FALSE(securityOf(remoteCode)->allowList().empty());
    // The application row that passed a domain must have been refused before anything was stored.
    EXPECT_TRUE(securityOf(applicationCode)->allowList().empty());
    // The rows compare only class and id; this call also pins the text, including both counts.
    EXPECT_EQ(messageOf(remoteCode, [&] { invoke(apiClassNamed(kSecurity), "allowDomain"); }),
              "Error #2001: Too few arguments were specified; got 0, 1 expected.");
}

TEST_F(SecurityTest, PolicyFilesAreAcceptedInEverySandboxButNotNull)
{
    for (CodeContext* code : {applicationCode, remoteCode}) {
        EXPECT_FALSE(staticCall(code, kSecurity, "loadPolicyFile", {str("http://127.0.0.1/crossdomain.xml")}).raised);
        // The null is passed as a string atom, so the argument count is right and only its value
        // can be refused.
        const Raised none = staticCall(code, kSecurity, "loadPolicyFile", {kNullStringAtom});
        EXPECT_EQ(none.className, "TypeError");
        EXPECT_EQ(none.id, 2007);
    }
}

TEST_F(SecurityTest, SandboxTypeNamesTheRunningCodesDomain)
{
    const struct Row {
        int32_t type;
        const char* name;
    } rows[] = {{kSandboxRemote, "remote"},         {kSandboxLocalWithFile, "localWithFile"},
                {kSandboxLocalWithNetwork, "localWithNetwork"}, {kSandboxLocalTrusted, "localTrusted"},
                {kSandboxRuntime, "runtime"},       {kSandboxApplication, "application"}};
    // Each pass runs the getter as content of that sandbox, so the name has to come from the
    // calling code.
    for (const Row& row : rows)
        EXPECT_EQ(utf8(staticGet(contentOfSandbox(row.type), kSecurity, "sandboxType")), row.name);
    // The constants of the class name the same types.
    EXPECT_EQ(utf8(staticGet(remoteCode, kSecurity, "APPLICATION")), "application");
    EXPECT_EQ(utf8(staticGet(remoteCode, kSecurity, "LOCAL_TRUSTED")), "localTrusted");
}

TEST_F(SecurityTest, ExactSettingsChangeUntilTheyAreUsed)
{
    ClassClosure* security = apiClassNamed(kSecurity);
    // Returns what the write raised, so the same helper serves the accepted writes and the refused
    // one.
    auto setExact = [&](bool value) {
        return runAs(remoteCode, [&] { toplevel->setPublicProperty(security, "exactSettings", boolean(value)); });
    };
    EXPECT_FALSE(setExact(false).raised);
    EXPECT_EQ(staticGet(remoteCode, kSecurity, "exactSettings"), kFalseAtom);
    // The value must be true before the lock: the later write of false then differs from it, and
    // the last read can tell a refused write from one that took effect.
    EXPECT_FALSE(setExact(true).raised);
    EXPECT_EQ(staticGet(remoteCode, kSecurity, "exactSettings"), kTrueAtom);
    // Locks the setting directly on the context, so the test needs no operation that uses it. It
    // must follow both accepted writes.
    securityOf(remoteCode)->lockExactSettings();
    const Raised locked = setExact(false);
    EXPECT_EQ(locked.className, "SecurityError");
    EXPECT_EQ(locked.id, 2054);
    EXPECT_EQ(staticGet(remoteCode, kSecurity, "exactSettings"), kTrueAtom);
}

TEST_F(SecurityTest, DisableAVM1LoadingFollowsTheConfigurationKeyAndGuardsItsSetter)
{
    ClassClosure* security = apiClassNamed(kSecurity);
    // Without a root movie of ActionScript 3 the setter is refused.
    const Raised refused = runAs(remoteCode, [&] { toplevel->setPublicProperty(security, "disableAVM1Loading", kTrueAtom); });
    EXPECT_EQ(refused.className, "SecurityError");
    EXPECT_EQ(refused.id, 2110);
    // The key decides over the byte script stores.
    const struct Row {
        int32_t key;
        bool byte;
        Atom expected;
    } rows[] = {{0, false, kFalseAtom}, {0, true, kTrueAtom}, {1, false, kTrueAtom}, {2, true, kFalseAtom}};
    // Key 0 lets the byte through, key 1 gives true and key 2 gives false whatever the byte says:
    // with key 2 and byte true the getter still reads false.
    for (const Row& row : rows) {
        player->coreGlobals()->config().disableAVM1Loading = row.key;
        // Set on the player directly, since the script setter was refused above.
        player->setDisableAVM1LoadingByte(row.byte);
        // A failure prints key and byte side by side, so 21 means key 2 with the byte true.
        EXPECT_EQ(staticGet(remoteCode, kSecurity, "disableAVM1Loading"), row.expected) << row.key << row.byte;
        // The player's own answer must agree with what script reads.
        EXPECT_EQ(player->avm1LoadingDisabled(), row.expected == kTrueAtom);
    }
    // Puts back the key under which the byte decides.
    player->coreGlobals()->config().disableAVM1Loading = 0;
}

TEST_F(SecurityTest, EachDomainHasOneSecurityDomainObjectThatScriptCannotMake)
{
    const Atom first = staticGet(remoteCode, kSecurityDomain, "currentDomain");
    // Stops the test here on failure, because the cast below needs a real object.
    ASSERT_TRUE(isNonNullObject(first));
    // Equal atoms mean the same object, not merely an equal one.
    EXPECT_EQ(staticGet(remoteCode, kSecurityDomain, "currentDomain"), first);
    auto* object = dynamic_cast<SecurityDomainObject*>(atomToObject(first));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->domain(), securityOf(remoteCode)->securityDomain(SecurityContext::kDomainByVersion));
    // Another domain has another object.
    const Atom application = staticGet(applicationCode, kSecurityDomain, "currentDomain");
    ASSERT_TRUE(isNonNullObject(application));
    EXPECT_NE(application, first);
    // new SecurityDomain() from script is refused, also after the first read.
    for (CodeContext* code : {remoteCode, contentOfSandbox(kSandboxLocalTrusted)}) {
        // Remote code has already read currentDomain in this test and the local trusted code has
        // not, so the refusal is checked in both states.
        const Raised made = constructAs(code, kSecurityDomain);
        EXPECT_EQ(made.className, "ArgumentError");
        EXPECT_EQ(made.id, 2012);
    }

}

TEST_F(SecurityTest, SecurityCannotBeConstructedAndItsPanelsAreDefault)
{
    EXPECT_EQ(messageOf(remoteCode,
                        [&] {
                            ClassClosure* owner = apiClassNamed(kSecurity);
                            // The first slot holds the class itself as receiver and is not
                            // counted, hence the count of 0 beside an array of one.
                            Atom argv[] = {owner->toAtom()};
                            owner->construct(0, argv);
                        }),
              "Error #2012: Security class cannot be instantiated.");
    EXPECT_FALSE(staticCall(remoteCode, kSecurity, "showSettings", {str("camera")}).raised);
}

}  // namespace security_test
}  // namespace tolvane
