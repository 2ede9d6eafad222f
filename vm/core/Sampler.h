// The runtime's sampling and allocation profiler. While sampling is on it
// appends binary records to one preallocated buffer: a time sample with the
// call stack for every elapsed millisecond (taken lazily at the next sampling
// point after the timer thread flagged one), allocation samples, object-
// creation samples (an allocation sample rewritten in place) and deletion
// samples. A script callback may be called when the buffer runs full.
//
// The sampler is a root over itself, so that its callback and its list of
// pseudo-frame labels stay alive, and it is the collector's HeapSampler:
// the collector lets it take pending samples while it works and accounts its
// phases under the pseudo-frames "[mark]", "[sweep]" and "[reap]".
//
// Records on this host: every word that holds an address or a frame field
// is pointer-sized, ids are 64-bit, and every record starts 8-byte aligned.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/HeapSampler.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/ListImpl.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvane {

class AvmCore;
class ScriptObject;
class String;
class VTable;

// Address -> what the sampler keeps of a recorded allocation that was not
// freed yet. Every free asks it, so it is a flat open-addressing table
// (linear probing, deletion by moving later entries back, no markers) in
// memory of the C library: memory from the collector's heap would be
// reported to the sampler while it is being changed.
class RecordedObjects {
public:
    struct Entry {
        uintptr_t address;
        uint64_t id;
        uintptr_t* creationSlot;
        // Recorded from an allocation: only the heap's report of its free
        // finds it (a script object's own destructor reports it otherwise).
        bool heapTracked;
    };

    RecordedObjects() = default;
    // The span of the recorded addresses kept in span, which outlives the
    // table.
    explicit RecordedObjects(Krgc::AddressSpan* span) : m_span(span) {}
    ~RecordedObjects() { release(); }
    RecordedObjects(const RecordedObjects&) = delete;
    RecordedObjects& operator=(const RecordedObjects&) = delete;

    bool empty() const { return m_count == 0; }
    // Whether an address may be recorded: it lies between the lowest and
    // highest addresses recorded since the table was last empty. Most
    // frees are of objects outside while few are recorded.
    bool mayHold(uintptr_t address) const { return m_span->mayHold(address); }
    uint32_t size() const { return m_count; }
    // The entry of an address, or null.
    Entry* find(uintptr_t address) const;
    // The entry of an address, made (id 0, no slot) when it is new; null
    // when the table cannot grow.
    Entry* insert(uintptr_t address);
    void erase(Entry* entry);
    // Forgets every creation-sample word (the records were cleared).
    void clearCreationSlots();
    void release();

private:
    uint32_t home(uintptr_t address) const
    {
        return static_cast<uint32_t>(((address >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }
    bool grow();

    Entry* m_entries = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_count = 0;
    Krgc::AddressSpan m_ownSpan;
    Krgc::AddressSpan* m_span = &m_ownSpan;
};

class Sampler : public Krgc::GCRoot, public Krgc::HeapSampler {
public:
    enum SampleKind : uint32_t {
        kTimeSample = 0x55555555,
        kAllocationSample = 0xEEEEEEEE,
        kCreationSample = 0xAAAAAAAA,
        kDeletionSample = 0xDDDDDDDD,
    };

    // The record layouts. A stack is the header's depth and that many frames
    // from the innermost entry outward.
    struct RecordHeader {
        uint64_t time;
        uint32_t kind;
        uint32_t depth;
    };
    // A call-stack entry as captured stack traces hold it: the method (1
    // when the entry has an identity), the line, then the label and file,
    // or the identity.
    struct FrameRecord {
        uintptr_t method;
        uintptr_t line;
        uintptr_t fakeName;
        uintptr_t file;
    };
    // Allocation and creation samples end with this: the id, the address
    // (the object, 0 once it is gone), the word 3 or the type, and the size.
    struct ObjectTail {
        uint64_t id;
        uintptr_t pointer;
        uintptr_t word;
        uint64_t size;
    };
    struct DeletionTail {
        uint64_t id;
        uint64_t size;
    };
    static_assert(sizeof(RecordHeader) % 8 == 0 && sizeof(FrameRecord) % 8 == 0 && sizeof(ObjectTail) % 8 == 0
                      && sizeof(DeletionTail) % 8 == 0,
                  "records stay 8-byte aligned without padding");
    // The tag bits of a type word, and the tag of a namespace's.
    static constexpr uintptr_t kTypeTagMask = 7;
    static constexpr uintptr_t kNamespaceTypeTag = 3;
    // No record is longer than this plus one frame record per stack entry.
    static constexpr size_t kRecordBound = sizeof(RecordHeader) + sizeof(ObjectTail);

    // A decoded record (readSample).
    struct Sample {
        uint64_t time = 0;
        uint32_t kind = 0;
        uint32_t depth = 0;
        const FrameRecord* frames = nullptr;
        uint64_t id = 0;
        uintptr_t object = 0;
        uintptr_t type = 0;
        uint64_t size = 0;
    };

    // Buffer sizes: with a callback, without, and the smallest accepted.
    static constexpr size_t kCallbackBufferBytes = size_t{16} << 20;
    static constexpr size_t kBufferBytes = size_t{256} << 20;
    static constexpr size_t kMinBufferBytes = size_t{1} << 20;
    static constexpr uint32_t kTimerIntervalMicros = 1000;

    // Attaches to the core's collector as its sampler and turns heap
    // profiling on.
    explicit Sampler(AvmCore* core);
    ~Sampler() override;

    virtual void startSampling();
    virtual void stopSampling();
    virtual void clearSamples();
    virtual void pauseSampling();

    // Interns a pseudo-frame label and keeps it (once).
    void addFakeMethodName(const char* name);
    // An id, or 0 when nothing was recorded.
    uint64_t recordAllocation(const void* address, size_t size, bool allowCallback, bool force);
    uint64_t recordObjectCreation(ScriptObject* object, uintptr_t type);
    // The interned string of a label, or null; pending samples are taken
    // when one is found and a sample is due.
    String* lookupInternedName(const char* name);
    // The label of a pseudo call-stack entry for work the core does on its
    // own ("[newclass]", "[activation-object]"): the interned label when the
    // core has a sampler and the label was interned before (it is looked up,
    // never made), else null, which makes the entry inert.
    static String* pseudoFrameLabel(AvmCore* core, const char* label);
    // Decodes the record at cursor and advances it.
    void readSample(const uint8_t*& cursor, Sample& out) const;
    // The same inline, for a walk that decodes within its own step; one
    // that has seen the record's kind (kKind, 0 for none) passes it, and the
    // tests of the kind fold away.
    template <uint32_t kKind = 0>
    [[gnu::always_inline]] static void decodeSample(const uint8_t*& cursor, Sample& out);
    // Whether the object a creation record names (its pointer and type
    // word) began its finalisation: it is as good as gone then.
    [[gnu::always_inline]] static bool objectGone(uintptr_t object, uintptr_t type)
    {
        return object && (type & kTypeTagMask) != kNamespaceTypeTag
               && !(*Krgc::GC::stateByteOf(reinterpret_cast<void*>(object)) & Krgc::kItemFinalize);
    }
    // The kind of the record at cursor.
    static uint32_t kindAt(const uint8_t* cursor) { return reinterpret_cast<const RecordHeader*>(cursor)->kind; }
    // The buffer, and the number of records in it.
    const uint8_t* getSamples(uint32_t& count) const
    {
        count = sampleCount;
        return buffer;
    }
    // Before a sweep: the types named by creation samples stay alive.
    void presweep();

    // ---- HeapSampler
    bool isSampling() const override { return sampling; }
    // Reports of the heap: recorded only when internal allocations are,
    // never with a callback (the allocators are mid-operation).
    void recordAllocation(const void* address, size_t size) override;
    void recordDeallocation(const void* address, size_t size) override;
    void takePendingSamples() override;
    void beginPhase(Phase phase) override;
    void endPhase(Phase phase) override;

    // A script object's destructor: a recorded object gets its deletion
    // record here, so that the heap need not report every free while
    // nothing but script objects is recorded.
    void objectDestroyed(ScriptObject* object)
    {
        if (recorded.mayHold(reinterpret_cast<uintptr_t>(object)))
            recordDeallocationOf(object);
    }

    void setCallback(ScriptObject* function);
    ScriptObject* getCallback() const { return callback; }
    void setRecordInternalAllocations(bool on) { recordInternalAllocations = on; }

    // The clock in microseconds (CLOCK_MONOTONIC); tests put their own.
    using Clock = uint64_t (*)();
    static uint64_t monotonicMicros();
    Clock clock = &monotonicMicros;
    // Whether starting runs the timer thread that flags a time sample due
    // every kTimerIntervalMicros. Tests that drive the clock turn it off and
    // flag samples themselves, so that no sample arrives at a moment the
    // machine's load decides.
    bool timerThread = true;

    // ---- Fields
    AvmCore* const core;
    RCList<String> fakeMethodNames;
    uint64_t nextObjectId = 1;
    uint64_t bufferGeneration = 0;
    uint8_t* buffer = nullptr;
    uint8_t* writePointer = nullptr;
    uint8_t* lastAllocationSample = nullptr;
    uint64_t lastSampleTime = 0;
    Krgc::RCPtr<ScriptObject*> callback;
    struct Timer;
    Timer* timer = nullptr;
    // Every recorded allocation not freed yet: its id and, once it was
    // created as an object, the object-pointer word of its creation sample.
    RecordedObjects recorded{&recordedSpan};
    // The VTables of the script's sample and slot iterators, made on first
    // use (this root keeps them).
    VTable* sampleIteratorVTable = nullptr;
    VTable* slotIteratorVTable = nullptr;
    uint32_t sampleCount = 0;
    size_t bufferSize = 0;
    // sampling is the heap sampler's field (read by new script objects).
    bool recordInternalAllocations = false;
    bool inCallback = false;
    bool enabled = true;

private:
    // Whether a record fits; may call the callback first (see makeRoom in
    // the source) and stops sampling when the buffer stays full.
    bool makeRoom(bool allowCallback);
    void callCallback();
    uint32_t currentDepth() const;
    // Writes a header and the current stack at p; answers the end.
    uint8_t* writeHeaderAndStack(uint8_t* p, uint64_t time, uint32_t kind);
    static size_t recordLength(const RecordHeader* header) { return recordLength(header->kind, header->depth); }
    static size_t recordLength(uint32_t kind, uint32_t depth)
    {
        const size_t stack = size_t{depth} * sizeof(FrameRecord);
        switch (kind) {
        case kTimeSample:
            return sizeof(RecordHeader) + stack;
        case kDeletionSample:
            return sizeof(RecordHeader) + sizeof(DeletionTail);
        default:
            return sizeof(RecordHeader) + stack + sizeof(ObjectTail);
        }
    }
    void stopTimer();
    // Forgets the buffer's records and what points into them.
    void forgetRecords();
    // The heap reports its allocations and frees while this sampler samples
    // or still has recorded allocations, other than script objects, that are
    // not freed: then it needs them (allocation records, deletion records).
    // Otherwise the heap keeps its fast paths.
    void updateHeapProfiling();
    // Appends an allocation or creation record with the current stack and
    // keeps its address recorded.
    ObjectTail* writeObjectRecord(const void* address, size_t size, uint32_t kind, uintptr_t word);
    // The type word of a creation sample.
    uintptr_t creationTypeWord(uintptr_t type) const;
    void recordDeallocationOf(ScriptObject* object);
    bool m_heapProfiling = false;
    // Recorded entries that only the heap's reports find.
    uint32_t m_heapTracked = 0;

    std::optional<CallStackEntry> m_phaseEntries[kPhaseCount];
};

template <uint32_t kKind>
inline void Sampler::decodeSample(const uint8_t*& cursor, Sample& out)
{
    const auto* header = reinterpret_cast<const RecordHeader*>(cursor);
    const uint32_t kind = kKind ? kKind : header->kind;
    out = Sample{};
    out.time = header->time;
    out.kind = kind;
    out.depth = header->depth;
    if (kind != kDeletionSample)
        out.frames = reinterpret_cast<const FrameRecord*>(header + 1);
    const uint8_t* after = cursor + sizeof(RecordHeader) + size_t{header->depth} * sizeof(FrameRecord);
    if (kind == kAllocationSample || kind == kCreationSample) {
        const auto* tail = reinterpret_cast<const ObjectTail*>(after);
        out.id = tail->id;
        out.object = tail->pointer;
        out.type = tail->word;
        out.size = tail->size;
        if (kind == kCreationSample && objectGone(out.object, out.type))
            out.object = 0;
    } else if (kind == kDeletionSample) {
        const auto* tail = reinterpret_cast<const DeletionTail*>(header + 1);
        out.id = tail->id;
        out.size = tail->size;
    }
    cursor += recordLength(kind, header->depth);
}

}  // namespace tolvane
