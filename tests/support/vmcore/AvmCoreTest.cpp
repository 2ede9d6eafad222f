#include "AvmCoreTest.h"

namespace tolvane {

void AvmCoreTest::SetUp()
{
    CollectorTest::SetUp();
    core = new TestAvmCore(gc);
    // The record initBuiltinPool makes: the tests that never load a builtin
    // block read and set the core's own flags in it.
    core->builtinApiVersions = core->newApiVersionSet(AvmCore::kAllVersionsKind);
}

void AvmCoreTest::TearDown()
{
    delete core;
    core = nullptr;
    CollectorTest::TearDown();
}

}  // namespace tolvane
