#include "tests/support/text/TestMemory.h"

#include <cstdlib>

namespace tyk::test {

namespace {

bool shouldFail(TestMemory* m)
{
    m->requests++;
    return m->failAt != 0 && m->requests == m->failAt;
}

void* testAlloc(tykMemory* self, std::size_t size)
{
    auto* m = static_cast<TestMemory*>(self);
    if (shouldFail(m) || size > m->largest)
        return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block)
        m->live++;
    return block;
}

void* testRealloc(tykMemory* self, void* block, std::size_t size)
{
    auto* m = static_cast<TestMemory*>(self);
    if (shouldFail(m) || size > m->largest)
        return nullptr;
    m->reallocs++;
    void* grown = std::realloc(block, size ? size : 1);
    if (grown && !block)
        m->live++;
    return grown;
}

void testFree(tykMemory* self, void* block)
{
    auto* m = static_cast<TestMemory*>(self);
    if (block)
        m->live--;
    std::free(block);
}

} // namespace

TestMemory::TestMemory() : tykMemory{testAlloc, testRealloc, testFree} {}

TestMemory::~TestMemory() = default;

} // namespace tyk::test
