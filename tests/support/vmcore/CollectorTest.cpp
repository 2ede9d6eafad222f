#include "CollectorTest.h"

#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/HeapEntryFrame.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// The greedy entries of a test program (ZINTH_GC_GREEDY=1) run every fixture
// that asks for the ordinary mode with a full collection at every allocation
// opportunity: a value kept only where the collector does not look goes at
// once instead of after thousands of rounds. Fixtures that choose a mode of
// their own keep it.
int effectiveMode(int mode)
{
    const char* greedy = std::getenv("ZINTH_GC_GREEDY");
    if (mode == Krgc::GC::kModeNonIncremental && greedy && std::strcmp(greedy, "1") == 0)
        return Krgc::GC::kModeGreedy;
    return mode;
}

}  // namespace

bool CollectorTest::greedyAfterStartUp()
{
    const char* greedy = std::getenv("ZINTH_GC_GREEDY");
    return greedy && std::strcmp(greedy, "after-start") == 0;
}

void CollectorTest::SetUp()
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
    heap = Krgc::GCHeap::instance();
    gc = new Krgc::GC(heap, effectiveMode(m_mode));
}

void CollectorTest::TearDown()
{
    delete gc;
    gc = nullptr;
    if (Krgc::GCHeap::instance())
        Krgc::GCHeap::destroyInstance();
    heap = nullptr;
}

CollectorTest::AbortRun CollectorTest::runInFrame(void (*body)(void*), void* context)
{
    heap->setDestructionGate(1);
    ::testing::internal::CaptureStdout();
    bool completed;
    {
        Krgc::HeapEntryFrame frame;
        completed = frame.run([&] { body(context); });
    }
    return {completed, ::testing::internal::GetCapturedStdout()};
}

}  // namespace tolvane
