// What the biased spin lock of the fixed-size classes buys over the plain
// spin lock, in the same run.
//
//   LockUnlock  - an uncontended lock and unlock around one increment: the
//                 owner of a biased lock takes it with plain stores, the plain
//                 lock with an atomic exchange.
//   ClassChurn  - the critical sections of a fixed-size class's allocation and
//                 release (two of each per step: pop an item, push it back) on
//                 one thread.
//   Shared      - two threads take turns on one lock: the bias is revoked at
//                 the first contention and the biased lock works as the plain
//                 one (this shows what that costs).
#include "vm/gc/BiasedSpinLock.h"
#include "vm/gc/SpinLock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

template <class Lock>
void BM_LockUnlock(benchmark::State& state)
{
    Lock lock;
    uint64_t counter = 0;
    for (auto _ : state) {
        lock.lock();
        ++counter;
        lock.unlock();
    }
    benchmark::DoNotOptimize(counter);
}

template <class Lock>
void BM_ClassChurn(benchmark::State& state)
{
    // A free list of items linked through their first word, as a block's.
    std::vector<void*> items(64);
    void* freeList = nullptr;
    for (auto& item : items) {
        item = freeList;
        freeList = &item;
    }
    Lock lock;
    for (auto _ : state) {
        lock.lock();
        void* item = freeList;
        freeList = *static_cast<void**>(item);
        lock.unlock();
        benchmark::DoNotOptimize(item);
        lock.lock();
        *static_cast<void**>(item) = freeList;
        freeList = item;
        lock.unlock();
    }
}

template <class Lock>
void BM_Shared(benchmark::State& state)
{
    static Lock* lock;
    static uint64_t counter;
    if (state.thread_index() == 0) {
        lock = new Lock;
        counter = 0;
    }
    for (auto _ : state) {
        lock->lock();
        ++counter;
        lock->unlock();
    }
    if (state.thread_index() == 0) {
        benchmark::DoNotOptimize(counter);
        delete lock;
    }
}

BENCHMARK(BM_LockUnlock<Krgc::SpinLock>);
BENCHMARK(BM_LockUnlock<Krgc::BiasedSpinLock>);
BENCHMARK(BM_ClassChurn<Krgc::SpinLock>);
BENCHMARK(BM_ClassChurn<Krgc::BiasedSpinLock>);
BENCHMARK(BM_Shared<Krgc::SpinLock>)->Threads(2);
BENCHMARK(BM_Shared<Krgc::BiasedSpinLock>)->Threads(2);

}  // namespace
