// The heap keywords of the verbose list reach the running page heap.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/core/VerboseFlags.h"

namespace tolvane {
namespace {

// Parses verbose lists without an options object and reads the effect from the configuration of
// the running heap. The two calls build on each other, since options switched on by the first must
// outlast the second.
class VerboseHeapOptionsTest : public AvmCoreTest {};

TEST_F(VerboseHeapOptionsTest, KeywordsSwitchTheHeapOptionsOn)
{
    ASSERT_FALSE(heap->config().gcstats);
    ASSERT_FALSE(heap->config().eagerSweeping);
    ASSERT_FALSE(heap->config().verbose);
    parseVerboseFlags("parse,sweep", nullptr);
    EXPECT_FALSE(heap->config().gcstats);
    EXPECT_TRUE(heap->config().eagerSweeping);
    EXPECT_FALSE(heap->config().verbose);
    parseVerboseFlags("memstats,occupancy", nullptr);
    EXPECT_TRUE(heap->config().gcstats);
    EXPECT_TRUE(heap->config().eagerSweeping) << "an absent keyword changes nothing";
    EXPECT_TRUE(heap->config().verbose);
    // Turns verbose output off again before the fixture is torn down.
    heap->setVerbose(false);
}

}  // namespace
}  // namespace tolvane
