#include "CoreTest.h"

namespace tolvane {

void CoreTest::SetUp()
{
    CollectorTest::SetUp();
    core = new TestCore(gc);
}

void CoreTest::TearDown()
{
    delete core;
    core = nullptr;
    CollectorTest::TearDown();
}

}  // namespace tolvane
