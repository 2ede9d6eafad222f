#include "vm/core/Sampler.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/gc/ZeroCountTable.h"
#include "vm/objects/ScriptObject.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace tolvane {

namespace {

constexpr const char* kPhaseLabels[Krgc::HeapSampler::kPhaseCount] = {"[mark]", "[sweep]", "[reap]"};
constexpr uint32_t kFakeNameCapacity = 128;
constexpr uintptr_t kTagMask = Sampler::kTypeTagMask;
constexpr uintptr_t kObjectTag = 1;
constexpr uintptr_t kStringTag = 2;
constexpr uintptr_t kNamespaceTag = Sampler::kNamespaceTypeTag;

Krgc::HeapSampler* samplerOfCollector(Krgc::GC* gc)
{
    return gc->sampler();
}

// The heap is the process's: it reports while any sampler of any core needs
// it. Samplers of cores on other threads change the count under the lock.
std::mutex s_heapProfilingLock;
uint32_t s_heapProfilingUsers = 0;

// Small enough to stay in the first level of the cache while few objects
// are recorded (every free probes it).
constexpr uint32_t kRecordedInitialCapacity = 16;

}  // namespace

// ---- Recorded allocations

RecordedObjects::Entry* RecordedObjects::find(uintptr_t address) const
{
    if (!mayHold(address))
        return nullptr;
    for (uint32_t i = home(address);; i = (i + 1) & m_mask) {
        Entry& entry = m_entries[i];
        if (entry.address == address)
            return &entry;
        if (!entry.address)
            return nullptr;
    }
}

bool RecordedObjects::grow()
{
    const uint32_t capacity = m_entries ? (m_mask + 1) * 2 : kRecordedInitialCapacity;
    auto* entries = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
    if (!entries)
        return false;
    Entry* old = m_entries;
    const uint32_t oldCapacity = old ? m_mask + 1 : 0;
    m_entries = entries;
    m_mask = capacity - 1;
    for (uint32_t j = 0; j < oldCapacity; ++j) {
        if (!old[j].address)
            continue;
        uint32_t i = home(old[j].address);
        while (m_entries[i].address)
            i = (i + 1) & m_mask;
        m_entries[i] = old[j];
    }
    std::free(old);
    return true;
}

RecordedObjects::Entry* RecordedObjects::insert(uintptr_t address)
{
    // One probe finds the address or the empty entry that takes it.
    uint32_t i = 0;
    if (m_entries) {
        for (i = home(address); m_entries[i].address; i = (i + 1) & m_mask) {
            if (m_entries[i].address == address)
                return &m_entries[i];
        }
    }
    // At most three quarters full, so that every probe meets an empty entry.
    if (!m_entries || (m_count + 1) * 4 > (m_mask + 1) * 3) {
        if (!grow())
            return nullptr;
        for (i = home(address); m_entries[i].address;)
            i = (i + 1) & m_mask;
    }
    m_entries[i] = {address, 0, nullptr, false};
    ++m_count;
    m_span->widen(address);
    return &m_entries[i];
}

void RecordedObjects::erase(Entry* entry)
{
    // Entries after the hole that could live in it move back, so that no
    // probe ends early at the hole.
    uint32_t hole = static_cast<uint32_t>(entry - m_entries);
    for (uint32_t i = (hole + 1) & m_mask; m_entries[i].address; i = (i + 1) & m_mask) {
        const uint32_t want = home(m_entries[i].address);
        // The entry may fill the hole when its home is not in (hole, i].
        if (((i - want) & m_mask) >= ((i - hole) & m_mask)) {
            m_entries[hole] = m_entries[i];
            hole = i;
        }
    }
    m_entries[hole] = {0, 0, nullptr, false};
    if (!--m_count)
        m_span->clear();
}

void RecordedObjects::clearCreationSlots()
{
    for (uint32_t i = 0; m_count && i <= m_mask; ++i)
        m_entries[i].creationSlot = nullptr;
}

void RecordedObjects::release()
{
    std::free(m_entries);
    m_entries = nullptr;
    m_mask = 0;
    m_count = 0;
    m_span->clear();
}

// The timer thread's record. The thread reads the flags afresh on every
// round, so that a stop is seen within one interval.
struct Sampler::Timer {
    std::atomic<bool> running{true};
    std::atomic<uint32_t>* flag;
    uint32_t intervalMicros;
    pthread_t thread;

    static void* run(void* argument)
    {
        auto* timer = static_cast<Timer*>(argument);
        while (timer->running.load(std::memory_order_acquire)) {
            usleep(timer->intervalMicros);
            if (!timer->running.load(std::memory_order_acquire))
                break;
            timer->flag->store(1, std::memory_order_relaxed);
        }
        return nullptr;
    }
};

uint64_t Sampler::monotonicMicros()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

Sampler::Sampler(AvmCore* owner) : Krgc::GCRoot(owner->gc), core(owner)
{
    fakeMethodNames.init(owner->gc, kFakeNameCapacity);
    Krgc::setSamplerLookup(samplerOfCollector);
    owner->gc->setSampler(this);
}

Sampler::~Sampler()
{
    if (enabled)
        stopSampling();
    stopTimer();
    for (std::optional<CallStackEntry>& entry : m_phaseEntries)
        entry.reset();
    if (core->gc->sampler() == this)
        core->gc->setSampler(nullptr);
    recorded.release();
    m_heapTracked = 0;
    sampling = false;
    updateHeapProfiling();
    callback = nullptr;
    fakeMethodNames.destroy();
}

// ---- Control

void Sampler::updateHeapProfiling()
{
    const bool wanted = sampling || m_heapTracked != 0;
    if (wanted == m_heapProfiling)
        return;
    m_heapProfiling = wanted;
    std::lock_guard<std::mutex> held(s_heapProfilingLock);
    s_heapProfilingUsers += wanted ? 1 : uint32_t(-1);
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
        heap->setHeapProfiling(s_heapProfilingUsers != 0);
}

void Sampler::startSampling()
{
    if (!enabled || sampling)
        return;
    if (!buffer) {
        size_t size = callback ? kCallbackBufferBytes : kBufferBytes;
        void* memory = nullptr;
        for (; size >= kMinBufferBytes; size /= 2) {
            memory = Krgc::systemAlloc(size, Krgc::kSystemAllocCanFail);
            if (memory)
                break;
        }
        if (!memory) {
            enabled = false;
            return;
        }
        buffer = static_cast<uint8_t*>(memory);
        bufferSize = size;
        writePointer = buffer;
    }
    sampling = true;
    updateHeapProfiling();
    lastSampleTime = clock();
    if (timer || !timerThread)
        return;
    void* memory = Krgc::systemAlloc(sizeof(Timer));
    timer = new (memory) Timer();
    timer->flag = &sampleDue;
    timer->intervalMicros = kTimerIntervalMicros;
    if (pthread_create(&timer->thread, nullptr, &Timer::run, timer) != 0) {
        // No thread: time samples are never flagged.
        timer->~Timer();
        Krgc::systemFree(timer);
        timer = nullptr;
    }
}

void Sampler::stopTimer()
{
    if (!timer)
        return;
    timer->running.store(false, std::memory_order_release);
    pthread_join(timer->thread, nullptr);
    timer->~Timer();
    Krgc::systemFree(timer);
    timer = nullptr;
}

void Sampler::forgetRecords()
{
    writePointer = buffer;
    lastAllocationSample = nullptr;
    // The slots point into the records.
    recorded.clearCreationSlots();
    sampleCount = 0;
    lastSampleTime = 0;
    ++bufferGeneration;
}

void Sampler::stopSampling()
{
    if (!enabled)
        return;
    Krgc::systemFreeIfSet(buffer);
    buffer = nullptr;
    bufferSize = 0;
    stopTimer();
    sampling = false;
    forgetRecords();
    writePointer = nullptr;
    updateHeapProfiling();
}

void Sampler::clearSamples()
{
    forgetRecords();
}

void Sampler::pauseSampling()
{
    if (enabled && sampling) {
        sampling = false;
        updateHeapProfiling();
    }
}

void Sampler::setCallback(ScriptObject* function)
{
    callback = function;
}

// ---- Labels

void Sampler::addFakeMethodName(const char* name)
{
    String* label = core->internLatin1(name, -1);
    for (uint32_t i = 0; i < fakeMethodNames.length(); ++i) {
        if (fakeMethodNames.get(i) == label)
            return;
    }
    fakeMethodNames.add(label);
}

String* Sampler::lookupInternedName(const char* name)
{
    String* found = core->findInternedUtf8(name, static_cast<int32_t>(std::strlen(name)));
    if (found && sampleDue.load(std::memory_order_relaxed))
        takePendingSamples();
    return found;
}

String* Sampler::pseudoFrameLabel(AvmCore* core, const char* label)
{
    return core->sampler ? core->sampler->lookupInternedName(label) : nullptr;
}

void Sampler::beginPhase(Phase phase)
{
    if (String* label = lookupInternedName(kPhaseLabels[phase]))
        m_phaseEntries[phase].emplace(core, label);
}

void Sampler::endPhase(Phase phase)
{
    m_phaseEntries[phase].reset();
}

// ---- Records

uint32_t Sampler::currentDepth() const
{
    return core->callStack ? static_cast<uint32_t>(core->callStack->depth) : 0;
}

uint8_t* Sampler::writeHeaderAndStack(uint8_t* p, uint64_t time, uint32_t kind)
{
    auto* header = reinterpret_cast<RecordHeader*>(p);
    header->time = time;
    header->kind = kind;
    header->depth = currentDepth();
    auto* frame = reinterpret_cast<FrameRecord*>(header + 1);
    for (const CallStackEntry* entry = core->callStack; entry; entry = entry->previous, ++frame) {
        if (entry->identity) {
            *frame = {1, static_cast<uintptr_t>(entry->line), static_cast<uintptr_t>(entry->identity), 0};
            continue;
        }
        *frame = {reinterpret_cast<uintptr_t>(entry->method), static_cast<uintptr_t>(entry->line),
                  reinterpret_cast<uintptr_t>(entry->fakeName), reinterpret_cast<uintptr_t>(entry->file)};
    }
    return reinterpret_cast<uint8_t*>(frame);
}

void Sampler::callCallback()
{
    inCallback = true;
    pauseSampling();
    bool resume = false;
    // The frame restores the core's call stack, exception frames, method
    // frames and alloca top when the callback throws; the throw stops
    // sampling and goes no further.
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatchAndDrop;
    frame.run(
        core,
        [&] {
            Atom argv[] = {kNullObjectAtom};
            resume = callback->call(0, argv) != kFalseAtom;
        },
        [](Exception*) {});
    if (resume)
        startSampling();
    else
        stopSampling();
    inCallback = false;
}

bool Sampler::makeRoom(bool allowCallback)
{
    if (!buffer)
        return false;
    const size_t needed = kRecordBound + size_t{currentDepth()} * sizeof(FrameRecord);
    const auto freeBytes = [this] { return static_cast<size_t>(buffer + bufferSize - writePointer); };
    Krgc::GC* gc = core->gc;
    if (callback && allowCallback && !inCallback && freeBytes() < needed + bufferSize / 3 && !gc->isFinishing()
        && !gc->zct().isReaping()) {
        callCallback();
        if (!buffer)
            return false;
    }
    if (freeBytes() >= needed)
        return true;
    stopSampling();
    return false;
}

void Sampler::takePendingSamples()
{
    // Called at every allocation: the clock is read only when a sample is due.
    if (!sampling || !sampleDue.load(std::memory_order_relaxed) || !core->callStack)
        return;
    const uint64_t now = clock();
    const uint64_t elapsed = lastSampleTime ? now - lastSampleTime : 0;
    const uint64_t due = elapsed / 1000;
    for (uint64_t k = due > 0 ? due - 1 : 0;; --k) {
        if (!makeRoom(true))
            break;
        writePointer = writeHeaderAndStack(writePointer, now - 1000 * k, kTimeSample);
        ++sampleCount;
        if (k == 0)
            break;
    }
    sampleDue.store(0, std::memory_order_relaxed);
    // Later samples stay on whole milliseconds after the first one.
    lastSampleTime = now - elapsed % 1000;
}

uint64_t Sampler::recordAllocation(const void* address, size_t size, bool allowCallback, bool force)
{
    if (!sampling || !(force || recordInternalAllocations))
        return 0;
    if (!makeRoom(allowCallback) || !sampling)
        return 0;
    return writeObjectRecord(address, size, kAllocationSample, 3)->id;
}

Sampler::ObjectTail* Sampler::writeObjectRecord(const void* address, size_t size, uint32_t kind, uintptr_t word)
{
    lastAllocationSample = writePointer;
    uint8_t* p = writeHeaderAndStack(writePointer, clock(), kind);
    const uint64_t id = nextObjectId++;
    auto* tail = reinterpret_cast<ObjectTail*>(p);
    *tail = {id, reinterpret_cast<uintptr_t>(address), word, size};
    writePointer = p + sizeof(ObjectTail);
    if (RecordedObjects::Entry* entry = recorded.insert(reinterpret_cast<uintptr_t>(address))) {
        entry->id = id;
        if (kind == kCreationSample) {
            entry->creationSlot = &tail->pointer;
        } else if (!entry->heapTracked) {
            entry->heapTracked = true;
            ++m_heapTracked;
        }
    }
    ++sampleCount;
    updateHeapProfiling();
    return tail;
}

void Sampler::recordAllocation(const void* address, size_t size)
{
    recordAllocation(address, size, /*allowCallback=*/false, /*force=*/false);
}

uintptr_t Sampler::creationTypeWord(uintptr_t type) const
{
    // Strings and namespaces are typed by the code context that made them.
    const uintptr_t tag = type & kTagMask;
    if (tag == kObjectTag || tag == kStringTag) {
        for (const MethodFrame* frame = core->methodFrames; frame; frame = frame->previous) {
            if (CodeContext* context = frame->codeContext())
                return reinterpret_cast<uintptr_t>(context) | tag;
        }
    }
    return type;
}

uint64_t Sampler::recordObjectCreation(ScriptObject* object, uintptr_t type)
{
    if (!sampling)
        return 0;
    if (!recordInternalAllocations) {
        // The heap did not record the allocation: the creation is written
        // as one record of its own, with no size.
        if (!makeRoom(true) || !sampling)
            return 0;
        return writeObjectRecord(object, 0, kCreationSample, creationTypeWord(type))->id;
    }
    if (!lastAllocationSample)
        return 0;
    auto* header = reinterpret_cast<RecordHeader*>(lastAllocationSample);
    const size_t oldStack = size_t{header->depth} * sizeof(FrameRecord);
    auto* oldTail = reinterpret_cast<ObjectTail*>(lastAllocationSample + sizeof(RecordHeader) + oldStack);
    const uint64_t id = oldTail->id;
    const uint64_t size = oldTail->size;
    // The record keeps its length, so that records written after it stay
    // intact: the current stack replaces the old one when it is as deep.
    uint8_t* p;
    if (currentDepth() == header->depth) {
        p = writeHeaderAndStack(lastAllocationSample, clock(), kCreationSample);
    } else {
        header->time = clock();
        header->kind = kCreationSample;
        p = reinterpret_cast<uint8_t*>(oldTail);
    }
    auto* tail = reinterpret_cast<ObjectTail*>(p);
    *tail = {id, reinterpret_cast<uintptr_t>(object), creationTypeWord(type), size};
    // The id stays the one the allocation of this address was recorded
    // with (none when the heap recorded another address last: no deletion
    // record then).
    if (RecordedObjects::Entry* entry = recorded.insert(reinterpret_cast<uintptr_t>(object)))
        entry->creationSlot = &tail->pointer;
    updateHeapProfiling();
    return id;
}

void Sampler::recordDeallocation(const void* address, size_t size)
{
    RecordedObjects::Entry* found = recorded.find(reinterpret_cast<uintptr_t>(address));
    if (!found)
        return;
    if (found->id && makeRoom(false)) {
        auto* header = reinterpret_cast<RecordHeader*>(writePointer);
        *header = {clock(), kDeletionSample, 0};
        *reinterpret_cast<DeletionTail*>(header + 1) = {found->id, size};
        writePointer += sizeof(RecordHeader) + sizeof(DeletionTail);
        ++sampleCount;
    }
    // The creation sample forgets the object (makeRoom may have stopped
    // sampling and released the buffer with the slots: they are null then).
    if (buffer && found->creationSlot)
        *found->creationSlot = 0;
    const bool heapTracked = found->heapTracked;
    recorded.erase(found);
    if (heapTracked && !--m_heapTracked)
        updateHeapProfiling();
}

void Sampler::recordDeallocationOf(ScriptObject* object)
{
    Sampler::recordDeallocation(object, Krgc::GC::Size(object));
}

// ---- Reading

void Sampler::readSample(const uint8_t*& cursor, Sample& out) const
{
    decodeSample(cursor, out);
}

// ---- Collection

void Sampler::presweep()
{
    Krgc::GC* gc = core->gc;
    const uint8_t* cursor = buffer;
    // The walk never passes the records written.
    for (uint32_t i = 0; cursor && i < sampleCount && cursor + sizeof(RecordHeader) <= writePointer; ++i) {
        const auto* header = reinterpret_cast<const RecordHeader*>(cursor);
        if (cursor + recordLength(header) > writePointer)
            break;
        if (header->kind == kCreationSample) {
            const auto* tail = reinterpret_cast<const ObjectTail*>(cursor + sizeof(RecordHeader)
                                                                    + size_t{header->depth} * sizeof(FrameRecord));
            // Only the start of a live collected object is kept; any other
            // word is left alone.
            if (tail->word > kTagMask)
                gc->keepObjectAlive(reinterpret_cast<const void*>(tail->word & ~kTagMask));
        }
        cursor += recordLength(header);
    }
    if (gc->markStackOverflow())
        stopSampling();
}

}  // namespace tolvane
