// The foundation's services of its player, run over the foundation's
// recording stand-in and over a core player: the shared empty string and
// the interning of classic strings by their text.
#include "tests/player/core/SeamRigs.h"

#include "player/foundation/text/StringRep16.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"

#include <gtest/gtest.h>

namespace {

using seam_rigs::SeamTest;

struct StandInFoundationRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInFoundationRig(Krgc::GC* gc) : player(gc) {}
    CorePlayerServices& services() { return player; }
    void setVersion(int version) { player.version = version; }
    FakeCorePlayerServices player;
};

// Adds only the view of the player as CorePlayerServices; the constructors and setVersion() come
// from the base.
struct CoreFoundationRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    CorePlayerServices& services() { return player; }
};

template <class Rig>
class FoundationSeamTypedTest : public SeamTest<Rig> {};

using FoundationRigs = ::testing::Types<StandInFoundationRig, CoreFoundationRig>;
TYPED_TEST_SUITE(FoundationSeamTypedTest, FoundationRigs, seam_rigs::RigNames);

TYPED_TEST(FoundationSeamTypedTest, EqualTextsInternToOneStringAndTheEmptyStringIsShared)
{
    // The version is set before any string is made, because currentVersion() is read below and
    // passed to each creation. The rig belongs to a base that depends on the template parameter,
    // hence the this->.
    this->rig->setVersion(10);
    CorePlayerServices& services = this->rig->services();
    StringRep16* empty = services.emptyStringRep16();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length(), 0);
    EXPECT_EQ(services.emptyStringRep16(), empty);

    const int version = services.currentVersion();
    StringRep16* first = StringRep16::createFromCString(&services, "onEnterFrame", version);
    StringRep16* same = StringRep16::createFromCString(&services, "onEnterFrame", version);
    StringRep16* other = StringRep16::createFromCString(&services, "onenterframe", version);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(same, nullptr);
    // Without two separate objects here, the equal pointers after interning would prove nothing.
    ASSERT_NE(first, same) << "two strings before interning";
    StringRep16* interned = services.internStringRep(first);
    ASSERT_NE(interned, nullptr);
    EXPECT_EQ(services.internStringRep(same), interned);
    // Interning a string that is already interned gives back the same pointer.
    EXPECT_EQ(services.internStringRep(interned), interned);
    StringRep16* otherInterned = services.internStringRep(other);
    EXPECT_NE(otherInterned, interned) << "interning keeps case";
    EXPECT_EQ(interned->length(), 12);
}

}  // namespace
