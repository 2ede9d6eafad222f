// The sandbox's services of its player, run over the sandbox's recording
// stand-in and over a core player: the owners the sandbox reaches through
// the player, the security contexts and flags it keeps there, and the
// origin rules of web URLs.
#include "tests/player/core/SeamRigs.h"

#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "tests/support/security/FakeSecurityPlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using seam_rigs::SeamTest;

struct StandInSecurityRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInSecurityRig(Krgc::GC* gc) : player(gc) {}
    SecurityPlayerServices& services() { return player; }
    CorePlayerServices& foundation() { return player; }
    FakeSecurityPlayer player;
};

// The base class supplies both the constructor and the player, so this rig adds just the two views
// the typed tests ask for.
struct CoreSecurityRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    SecurityPlayerServices& services() { return player; }
    CorePlayerServices& foundation() { return player; }
};

template <class Rig>
class SecuritySeamTypedTest : public SeamTest<Rig> {};

using SecurityRigs = ::testing::Types<StandInSecurityRig, CoreSecurityRig>;
TYPED_TEST_SUITE(SecuritySeamTypedTest, SecurityRigs, seam_rigs::RigNames);

UrlResolution urlOf(const char* text)
{
    UrlResolution url;
    url.set(text, nullptr, false);
    return url;
}

TYPED_TEST(SecuritySeamTypedTest, TheOwnersAreThePlayersOwnAndTheirTableAnswersToThePlayer)
{
    SecurityPlayerServices& services = this->rig->services();
    SecurityContextTable& table = services.securityContextTable();
    EXPECT_EQ(&table, &services.securityContextTable());
    // Compared by address: a table built for another player, or made anew by each call, would fail
    // these checks.
    EXPECT_EQ(&table.services(), &services);
    EXPECT_EQ(&services.policyFileManager(), &services.policyFileManager());
    EXPECT_EQ(&services.localSecurityEnforcement(), &services.localSecurityEnforcement());
    EXPECT_EQ(&services.foundation(), &this->rig->foundation());
}

TYPED_TEST(SecuritySeamTypedTest, TheActiveAndExecutingContextsAreKeptApart)
{
    SecurityPlayerServices& services = this->rig->services();
    SecurityContextTable& table = services.securityContextTable();
    SecurityContext* first = table.contextForUrl("http://one.example.com/a.swf", 9);
    SecurityContext* second = table.contextForUrl("http://two.example.org/b.swf", 9);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two contexts must differ, or a player that kept both in one slot would pass the checks
    // below unnoticed.
    ASSERT_NE(first, second);
    services.setActiveSecurityContext(first);
    services.setExecutingSecurityContext(second);
    EXPECT_EQ(services.activeSecurityContext(), first);
    EXPECT_EQ(services.executingSecurityContext(), second);
    // The active slot takes the context the executing slot held, and the executing slot is
    // cleared. If the setters shared storage, the null written last would show up as the active
    // context.
    services.setActiveSecurityContext(second);
    services.setExecutingSecurityContext(nullptr);
    EXPECT_EQ(services.activeSecurityContext(), second);
    EXPECT_EQ(services.executingSecurityContext(), nullptr);
    services.setActiveSecurityContext(nullptr);
}

TYPED_TEST(SecuritySeamTypedTest, TheReportAndDialogFlagsKeepWhatIsStored)
{
    SecurityPlayerServices& services = this->rig->services();
    // The value 2 shows that the byte is kept as stored and not reduced to 0 or 1. The two flags
    // get 1 and 0, then 0 and 1, then 2 and 3, so they differ in each pass and a mix-up between
    // them is seen.
    for (uint8_t value : {uint8_t{1}, uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(value));
        services.setViolationReportFlag(value);
        services.setLocalSecurityDialogFlag(static_cast<uint8_t>(value ^ 1));
        EXPECT_EQ(services.violationReportFlag(), value);
        EXPECT_EQ(services.localSecurityDialogFlag(), static_cast<uint8_t>(value ^ 1));
    }
}

TYPED_TEST(SecuritySeamTypedTest, WebOriginsMatchByHostExactlyOrByTheirLastTwoLabels)
{
    SecurityPlayerServices& services = this->rig->services();
    struct Case {
        const char* left;
        const char* right;
        bool exact;
        bool matches;
    };
    const Case cases[] = {
        {"http://www.example.com/a.swf", "http://WWW.Example.com/b.swf", true, true},
        {"http://www.example.com/a.swf", "http://media.example.com/b.swf", true, false},
        {"http://www.example.com/a.swf", "http://media.example.com/b.swf", false, true},
        {"http://www.example.com/a.swf", "http://www.example.org/b.swf", false, false},
        {"file:///tmp/a.swf", "http://www.example.com/b.swf", true, false},
        {"http://www.example.com/a.swf", "file:///tmp/b.swf", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " ~ " << c.right << (c.exact ? " exact" : " inexact"));
        const UrlResolution right = urlOf(c.right);
        EXPECT_EQ(services.originMatches(c.left, right, c.exact), c.matches);
        // The same-domain question is held to the exact answers alone; the inexact rows have no
        // counterpart there.
        if (c.exact) {
            EXPECT_EQ(services.isSameDomainUrl(c.left, right, 0), c.matches);
        }
    }
}

TYPED_TEST(SecuritySeamTypedTest, AWebUrlReducesToItsHostOrItsLastTwoLabels)
{
    SecurityPlayerServices& services = this->rig->services();
    struct Case {
        bool exact;
        const char* domain;
    };
    for (const Case& c : {Case{true, "www.example.com"}, Case{false, "example.com"}}) {
        SCOPED_TRACE(c.exact);
        // The text is built again for each case because the reduction rewrites it in place.
        ZinthString text("http://www.example.com/path/movie.swf");
        services.reduceToDomainText(text, c.exact);
        EXPECT_EQ(std::string(text.buffer()), c.domain);
    }
}

}  // namespace
