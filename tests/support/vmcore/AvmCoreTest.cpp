#include "AvmCoreTest.h"

namespace tolvane {

void AvmCoreTest::SetUp()
{
    CollectorTest::SetUp();
    core = new TestAvmCore(gc);
}

void AvmCoreTest::TearDown()
{
    delete core;
    core = nullptr;
    CollectorTest::TearDown();
}

}  // namespace tolvane
