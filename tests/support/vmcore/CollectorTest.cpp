#include "CollectorTest.h"

#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/HeapEntryFrame.h"

namespace tolvane {

void CollectorTest::SetUp()
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
    heap = Krgc::GCHeap::instance();
    gc = new Krgc::GC(heap, m_mode);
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
