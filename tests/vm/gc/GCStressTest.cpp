// A randomised test of the whole collector. A random graph of plain,
// finalised, counted and pointer-free objects (some of them large) is
// mutated through the write barriers while incremental collections start,
// advance and finish at random points; weak references are made, read and
// used to bring unreachable objects back; a before-sweep callback reads weak
// references too. The test keeps a model of the graph and checks that:
//   - no object the model can reach is ever finalised, freed or damaged;
//   - no finaliser runs twice, and a finalised object's weak reference reads
//     null;
//   - after a full collection every unreachable object is gone, every weak
//     reference to one reads null, and no allocator keeps an empty page;
//   - destroying the collector finalises the rest, each object once.
//
// ZINTH_GC_STRESS_STEPS and ZINTH_GC_STRESS_SEED run it longer or with
// another seed by hand.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCWeakRef.h"

#include <cstdlib>
#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>

namespace Krgc {
namespace {

constexpr uint32_t kMagic = 0x5eed1e55;
constexpr uint32_t kPoison = 0xdeadbeef;
constexpr int32_t kNone = -1;

enum class Kind : uint8_t { kPlain, kFinalized, kCounted, kLeaf };

bool hasDestructor(Kind kind)
{
    return kind == Kind::kFinalized || kind == Kind::kCounted;
}
bool isScanned(Kind kind)
{
    return kind != Kind::kLeaf;
}

struct Header {
    uint32_t magic = kMagic;
    uint32_t id = 0;
};

// The slots of the scanned kinds: two for any object that is not counted
// (through the marking barrier) and one counted slot for a counted object.
// Counted objects are referred to only through counted slots, so that a
// count of zero means that only the stack can still hold one.
struct Slots {
    WriteBarrier<void*> any[2];
    WriteBarrierRC<RCObject*> counted;
};

class Stress;
Stress* g_stress = nullptr;
void recordDestruction(Header& header);

struct PlainNode : GCObject {
    Header header;
    Slots slots;
};
struct FinalNode : GCFinalizedObject {
    ~FinalNode() override { recordDestruction(header); }
    Header header;
    Slots slots;
};
struct CountedNode : RCObject {
    ~CountedNode() override { recordDestruction(header); }
    Header header;
    Slots slots;
};

struct ModelObject {
    Kind kind;
    void* address;
    int32_t any[2] = {kNone, kNone};
    int32_t counted = kNone;
    uint8_t destroyed = 0;
};

// The test's roots: slots for non-counted and counted objects, the slots
// only the before-sweep callback fills, and the weak references.
constexpr size_t kRootAny = 24;
constexpr size_t kRootCounted = 12;
constexpr size_t kSweepKept = 4;
constexpr size_t kWeak = 32;

struct RootArea {
    void* any[kRootAny + kSweepKept];
    uintptr_t counted[kRootCounted + kSweepKept];
    GCWeakRef* weak[kWeak];
};

struct Settings {
    int mode;
    uint64_t seed;
    size_t steps;
};

class Stress {
public:
    Stress(GC* gc, uint64_t seed) : m_gc(gc), m_random(seed)
    {
        m_roots = std::make_unique<RootArea>();
        *m_roots = RootArea{};
        for (auto& slot : m_rootAny)
            slot = kNone;
        for (auto& slot : m_rootCounted)
            slot = kNone;
        for (auto& slot : m_weakTarget)
            slot = kNone;
        m_root = std::make_unique<GCRoot>(gc, m_roots.get(), sizeof(RootArea));
        g_stress = this;
    }
    ~Stress()
    {
        g_stress = nullptr;
    }

    void run(size_t steps);
    void runStep(size_t step);
    void finalCheck();
    void checkAfterTeardown();
    // From here on the collector's teardown finalises everything.
    void beginTeardown()
    {
        m_root.reset();
        m_tearingDown = true;
    }

    void onDestroyed(Header& header);
    void onBeforeSweep();
    void onAfterSweep()
    {
        if (!m_tearingDown)
            checkReachable("after a sweep");
        checkItemCounts();
    }

    std::string failures() const { return m_failures.str(); }
    size_t failureCount() const { return m_failureCount; }
    size_t objectCount() const { return m_objects.size(); }
    size_t resurrections() const { return m_resurrections; }
    size_t sweepResurrections() const { return m_sweepResurrections; }

private:
    template <class... Parts>
    void fail(const Parts&... parts)
    {
        if (m_failureCount++ < 20) {
            (m_failures << ... << parts);
            m_failures << "\n";
        }
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    int32_t allocate(Kind kind);
    size_t randomExtra();
    Header* headerOf(int32_t id) const;
    Slots* slotsOf(int32_t id) const;
    void computeReachable();
    bool reachable(int32_t id) const { return m_reachEpoch[static_cast<size_t>(id)] == m_epoch; }
    int32_t randomReachable(bool counted);
    void store(int32_t id);
    void link();
    void makeWeak();
    void readWeak();
    void collectionStep();
    void garbage();
    bool intactAsItself(int32_t id) const;
    void checkReachable(const char* when);
    // The allocators' running counts of items in use against a count of
    // their blocks' and fast lists' free items.
    void checkItemCounts();

    // A counted store releases the old value, which may fill the zero-count
    // table and so reap before the model knows of the store: objects
    // finalised meanwhile are checked against the model after it.
    class CountedStore {
    public:
        explicit CountedStore(Stress& stress) : m_stress(stress) { m_stress.m_countedStore = true; }
        ~CountedStore()
        {
            m_stress.m_countedStore = false;
            if (m_stress.m_destroyedInStore.empty())
                return;
            m_stress.computeReachable();
            for (int32_t id : m_stress.m_destroyedInStore) {
                if (m_stress.reachable(id))
                    m_stress.fail("reachable #", id, " finalised by a counted store");
            }
            m_stress.m_destroyedInStore.clear();
        }

    private:
        Stress& m_stress;
    };

    // Holders of a reference: a root slot or a slot of a reachable object.
    void setRootAny(size_t slot, int32_t id);
    void setRootCounted(size_t slot, int32_t id);
    void setObjectAny(int32_t holder, size_t slot, int32_t id);
    void setObjectCounted(int32_t holder, int32_t id);

    GC* m_gc;
    std::mt19937_64 m_random;
    std::unique_ptr<RootArea> m_roots;
    std::unique_ptr<GCRoot> m_root;
    int32_t m_rootAny[kRootAny + kSweepKept];
    int32_t m_rootCounted[kRootCounted + kSweepKept];
    int32_t m_weakTarget[kWeak];

    std::vector<ModelObject> m_objects;
    std::vector<uint32_t> m_reachEpoch;
    uint32_t m_epoch = 0;
    std::vector<int32_t> m_reachable[2];

    std::ostringstream m_failures;
    size_t m_failureCount = 0;
    size_t m_resurrections = 0;
    size_t m_sweepResurrections = 0;
    bool m_tearingDown = false;
    bool m_countedStore = false;
    std::vector<int32_t> m_destroyedInStore;
};

void recordDestruction(Header& header)
{
    if (g_stress)
        g_stress->onDestroyed(header);
}

// Runs the model's checks around every sweep, and reads weak references
// before it.
class StressCallback : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeSweep() override
    {
        if (g_stress)
            g_stress->onBeforeSweep();
    }
    void afterSweep() override
    {
        if (g_stress)
            g_stress->onAfterSweep();
    }
};

size_t Stress::randomExtra()
{
    if (chance(0.02))
        return 2000 + below(7000);  // a large object
    return below(160);
}

int32_t Stress::allocate(Kind kind)
{
    const auto id = static_cast<int32_t>(m_objects.size());
    const size_t extra = randomExtra();
    void* address = nullptr;
    Header* header = nullptr;
    switch (kind) {
    case Kind::kPlain: {
        auto* node = new (m_gc, extra, GC::kContainsPointers) PlainNode;
        header = &node->header;
        address = node;
        break;
    }
    case Kind::kFinalized: {
        auto* node = new (m_gc, extra, GC::kContainsPointers) FinalNode;
        header = &node->header;
        address = node;
        break;
    }
    case Kind::kCounted: {
        auto* node = new (m_gc, extra, 0) CountedNode;
        header = &node->header;
        address = node;
        break;
    }
    case Kind::kLeaf:
        address = m_gc->alloc(sizeof(Header) + extra, 0);
        header = new (address) Header;
        break;
    }
    header->id = static_cast<uint32_t>(id);
    m_objects.push_back({kind, address});
    m_reachEpoch.push_back(0);
    return id;
}

// Calls fn with the typed node at object (not for leaves, which have no
// slots).
template <class Fn>
auto onNode(const ModelObject& object, Fn&& fn)
{
    switch (object.kind) {
    case Kind::kPlain: return fn(static_cast<PlainNode*>(object.address));
    case Kind::kFinalized: return fn(static_cast<FinalNode*>(object.address));
    case Kind::kCounted: return fn(static_cast<CountedNode*>(object.address));
    case Kind::kLeaf: break;
    }
    return decltype(fn(static_cast<PlainNode*>(nullptr))){};
}

Header* Stress::headerOf(int32_t id) const
{
    const ModelObject& object = m_objects[static_cast<size_t>(id)];
    if (object.kind == Kind::kLeaf)
        return static_cast<Header*>(object.address);
    return onNode(object, [](auto* node) { return &node->header; });
}

Slots* Stress::slotsOf(int32_t id) const
{
    return onNode(m_objects[static_cast<size_t>(id)], [](auto* node) { return &node->slots; });
}

void Stress::computeReachable()
{
    ++m_epoch;
    m_reachable[0].clear();
    m_reachable[1].clear();
    std::vector<int32_t> work;
    auto visit = [&](int32_t id) {
        if (id == kNone || reachable(id))
            return;
        m_reachEpoch[static_cast<size_t>(id)] = m_epoch;
        work.push_back(id);
        m_reachable[m_objects[static_cast<size_t>(id)].kind == Kind::kCounted].push_back(id);
    };
    for (int32_t id : m_rootAny)
        visit(id);
    for (int32_t id : m_rootCounted)
        visit(id);
    while (!work.empty()) {
        const ModelObject& object = m_objects[static_cast<size_t>(work.back())];
        work.pop_back();
        visit(object.any[0]);
        visit(object.any[1]);
        visit(object.counted);
    }
}

int32_t Stress::randomReachable(bool counted)
{
    const auto& list = m_reachable[counted];
    return list.empty() ? kNone : list[below(list.size())];
}

void Stress::setRootAny(size_t slot, int32_t id)
{
    m_roots->any[slot] = id == kNone ? nullptr : m_objects[static_cast<size_t>(id)].address;
    m_rootAny[slot] = id;
}

void Stress::setRootCounted(size_t slot, int32_t id)
{
    const uintptr_t value = id == kNone ? 0 : reinterpret_cast<uintptr_t>(m_objects[static_cast<size_t>(id)].address);
    CountedStore store(*this);
    storeCountedNoBarrier(&m_roots->counted[slot], value);
    m_rootCounted[slot] = id;
}

void Stress::setObjectAny(int32_t holder, size_t slot, int32_t id)
{
    slotsOf(holder)->any[slot] = id == kNone ? nullptr : m_objects[static_cast<size_t>(id)].address;
    m_objects[static_cast<size_t>(holder)].any[slot] = id;
}

void Stress::setObjectCounted(int32_t holder, int32_t id)
{
    CountedStore store(*this);
    slotsOf(holder)->counted =
        id == kNone ? nullptr : static_cast<RCObject*>(static_cast<CountedNode*>(m_objects[static_cast<size_t>(id)].address));
    m_objects[static_cast<size_t>(holder)].counted = id;
}

// Stores object id (just made, or reachable) into a random holder that can
// take it: a root slot or a slot of a reachable scanned object.
void Stress::store(int32_t id)
{
    const bool counted = m_objects[static_cast<size_t>(id)].kind == Kind::kCounted;
    int32_t holder = kNone;
    if (chance(0.7)) {
        for (int attempt = 0; attempt < 4 && holder == kNone; ++attempt) {
            const int32_t candidate = randomReachable(chance(0.3));
            if (candidate != kNone && isScanned(m_objects[static_cast<size_t>(candidate)].kind))
                holder = candidate;
        }
    }
    if (holder == kNone) {
        if (counted)
            setRootCounted(below(kRootCounted), id);
        else
            setRootAny(below(kRootAny), id);
        return;
    }
    if (counted)
        setObjectCounted(holder, id);
    else
        setObjectAny(holder, below(2), id);
}

void Stress::link()
{
    // A reference between reachable objects, or a cleared slot.
    const bool counted = chance(0.35);
    const int32_t target = chance(0.15) ? kNone : randomReachable(counted);
    if (target == kNone && chance(0.5)) {
        if (counted)
            setRootCounted(below(kRootCounted + kSweepKept), kNone);
        else
            setRootAny(below(kRootAny + kSweepKept), kNone);
        return;
    }
    const int32_t holder = randomReachable(chance(0.3));
    if (holder == kNone || !isScanned(m_objects[static_cast<size_t>(holder)].kind))
        return;
    if (counted)
        setObjectCounted(holder, target);
    else
        setObjectAny(holder, below(2), target);
}

void Stress::makeWeak()
{
    const int32_t target = randomReachable(chance(0.3));
    if (target == kNone)
        return;
    const size_t slot = below(kWeak);
    // May allocate, and so collect: the target stays reachable meanwhile.
    GCWeakRef* ref = m_gc->weakRefFor(m_objects[static_cast<size_t>(target)].address);
    if (ref->get() != m_objects[static_cast<size_t>(target)].address)
        fail("a new weak reference to #", target, " does not read its referent");
    m_roots->weak[slot] = ref;
    m_weakTarget[slot] = target;
}

void Stress::readWeak()
{
    const size_t slot = below(kWeak);
    const int32_t target = m_weakTarget[slot];
    if (target == kNone)
        return;
    void* read = m_roots->weak[slot]->get();
    const ModelObject& object = m_objects[static_cast<size_t>(target)];
    if (reachable(target) && read != object.address)
        fail("a weak reference to reachable #", target, " reads ", read);
    if (read && read != object.address)
        fail("a weak reference to #", target, " reads another object");
    if (read && object.destroyed)
        fail("a weak reference to finalised #", target, " does not read null");
    if (!read || reachable(target) || !chance(0.5))
        return;
    // An unreachable object that is still there: a weak read brings it back.
    if (!intactAsItself(target))
        fail("a weak reference reads #", target, ", which is not intact");
    ++m_resurrections;
    if (object.kind == Kind::kCounted)
        setRootCounted(below(kRootCounted), target);
    else
        setRootAny(below(kRootAny), target);
}

void Stress::onBeforeSweep()
{
    if (m_tearingDown)
        return;
    // While the before-sweep callbacks run a weak read keeps its referent:
    // an unreachable one is kept in a slot of its own. The read itself keeps
    // it, so it is made only when a free slot can take what it returns; a
    // read whose result is dropped would keep an object the model cannot
    // reach.
    for (size_t attempt = 0; attempt < 2; ++attempt) {
        const size_t slot = below(kWeak);
        const int32_t target = m_weakTarget[slot];
        if (target == kNone || reachable(target))
            continue;
        const bool counted = m_objects[static_cast<size_t>(target)].kind == Kind::kCounted;
        const size_t kept = below(kSweepKept);
        if (counted ? m_rootCounted[kRootCounted + kept] != kNone : m_rootAny[kRootAny + kept] != kNone)
            continue;
        void* read = m_roots->weak[slot]->get();
        if (!read)
            continue;
        ++m_sweepResurrections;
        if (counted)
            setRootCounted(kRootCounted + kept, target);
        else
            setRootAny(kRootAny + kept, target);
        computeReachable();
    }
}

void Stress::onDestroyed(Header& header)
{
    if (header.magic != kMagic) {
        fail("a destructor ran on a damaged or finalised object");
        return;
    }
    const auto id = static_cast<int32_t>(header.id);
    ModelObject& object = m_objects[static_cast<size_t>(id)];
    if (object.destroyed)
        fail("#", id, " finalised twice");
    if (m_countedStore)
        m_destroyedInStore.push_back(id);
    else if (reachable(id) && !m_tearingDown)
        fail("reachable #", id, " finalised");
    object.destroyed = 1;
    header.magic = kPoison;
}

void Stress::garbage()
{
    const size_t count = 1 + below(8);
    for (size_t i = 0; i < count; ++i) {
        const size_t size = chance(0.03) ? 2000 + below(6000) : 8 + below(300);
        m_gc->alloc(size, chance(0.5) ? GC::kContainsPointers : 0);
    }
}

void Stress::checkItemCounts()
{
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        for (int flags : {0, int{GC::kContainsPointers}, int{GC::kRCObject}}) {
            const GCAlloc* allocator = m_gc->allocator(flags, sizeClass);
            size_t free = allocator->fastListLength();
            size_t whollyFree = 0;
            for (SmallBlock* block = allocator->firstBlock(); block; block = block->nextBlock()) {
                free += static_cast<size_t>(block->numFree);
                if (static_cast<uint32_t>(block->numFree) == allocator->itemsPerBlock())
                    ++whollyFree;
            }
            if (allocator->itemsInUse() != allocator->itemCapacity() - free)
                fail("allocator of class ", sizeClass, " counts ", allocator->itemsInUse(), " items in use, not ",
                     allocator->itemCapacity() - free);
            // A flush skips its walk over the blocks while this count is 0.
            if (allocator->whollyFreeBlocks() != whollyFree)
                fail("allocator of class ", sizeClass, " counts ", allocator->whollyFreeBlocks(),
                     " wholly free blocks, not ", whollyFree);
        }
    }
}

void Stress::collectionStep()
{
    switch (below(6)) {
    case 0:
        if (!m_gc->isMarking())
            m_gc->startCycle();
        break;
    case 1:
    case 2:
        if (m_gc->isMarking())
            m_gc->markIncrement();
        break;
    case 3:
        if (m_gc->isMarking())
            m_gc->finishMarking(true);
        break;
    case 4:
        m_gc->reapZCT(true);
        break;
    case 5:
        m_gc->collect(chance(0.5));
        break;
    }
}

bool Stress::intactAsItself(int32_t id) const
{
    const ModelObject& object = m_objects[static_cast<size_t>(id)];
    if (m_gc->findObjectStart(object.address) != object.address)
        return false;
    if ((*GC::stateByteOf(object.address) & kItemMarkBits) == kItemFree)
        return false;
    const Header* header = headerOf(id);
    return header->magic == kMagic && header->id == static_cast<uint32_t>(id);
}

void Stress::checkReachable(const char* when)
{
    for (bool counted : {false, true}) {
        for (int32_t id : m_reachable[counted]) {
            if (!intactAsItself(id))
                fail("reachable #", id, " is not intact ", when);
        }
    }
}

void Stress::run(size_t steps)
{
    // Leaving and entering again reaps without looking at the stack.
    constexpr size_t kStepsPerEntry = 200;
    for (size_t first = 0; first < steps; first += kStepsPerEntry) {
        GCAutoEnter enter(m_gc);
        for (size_t step = first; step < std::min(steps, first + kStepsPerEntry); ++step)
            runStep(step);
        // The leave reaps: the model must know the last step's stores.
        computeReachable();
    }
    computeReachable();
    checkReachable("at the end of the run");
}

void Stress::runStep(size_t step)
{
    {
        computeReachable();
        const size_t live = m_reachable[0].size() + m_reachable[1].size();
        const double grow = live < 1500 ? 0.35 : 0.1;
        const double roll = std::uniform_real_distribution<double>(0, 1)(m_random);
        if (roll < grow) {
            const size_t draw = below(20);
            const Kind kind = draw < 6 ? Kind::kPlain : draw < 11 ? Kind::kFinalized : draw < 16 ? Kind::kCounted
                                                                                              : Kind::kLeaf;
            store(allocate(kind));
        } else if (roll < grow + 0.3) {
            link();
        } else if (roll < grow + 0.38) {
            makeWeak();
        } else if (roll < grow + 0.5) {
            readWeak();
        } else if (roll < grow + 0.53) {
            collectionStep();
        } else {
            garbage();
        }
        if (step % 512 == 0)
            checkReachable("during the run");
    }
}

void Stress::finalCheck()
{
    GCAutoEnter enter(m_gc);
    // Finish the cycle under way (it may keep floating garbage), then collect
    // from scratch without the stack.
    while (m_gc->isMarking())
        m_gc->finishMarking(false);
    computeReachable();
    m_gc->collect(false);
    computeReachable();
    // Sweep what the sweep left pending, so that every dead item is free.
    m_gc->clearMarks();

    size_t alive = 0;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const auto id = static_cast<int32_t>(i);
        const ModelObject& object = m_objects[i];
        const bool intact = intactAsItself(id);
        if (reachable(id)) {
            ++alive;
            if (!intact || object.destroyed)
                fail("reachable #", id, " lost");
            continue;
        }
        if (intact)
            fail("unreachable #", id, " survived a full collection");
        if (hasDestructor(object.kind) && !object.destroyed)
            fail("unreachable #", id, " was freed without its finaliser");
    }
    if (alive == 0)
        fail("nothing was left alive to check");
    for (size_t slot = 0; slot < kWeak; ++slot) {
        const int32_t target = m_weakTarget[slot];
        if (target == kNone)
            continue;
        void* read = m_roots->weak[slot]->get();
        void* expected = reachable(target) ? m_objects[static_cast<size_t>(target)].address : nullptr;
        if (read != expected)
            fail("weak slot ", slot, " to #", target, " reads ", read, " instead of ", expected);
    }
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        for (GCAlloc* allocator : {GCTestAccess::scanned(*m_gc, sizeClass), GCTestAccess::counted(*m_gc, sizeClass),
                                   GCTestAccess::plain(*m_gc, sizeClass)}) {
            for (SmallBlock* block = allocator->firstBlock(); block; block = block->nextBlock()) {
                if (static_cast<uint32_t>(block->numFree) == allocator->itemsPerBlock())
                    fail("an empty page of class ", sizeClass, " was kept");
            }
        }
    }
}

void Stress::checkAfterTeardown()
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (hasDestructor(m_objects[i].kind) && m_objects[i].destroyed != 1)
            fail("#", i, " was not finalised exactly once by the teardown");
    }
}

size_t fromEnvironment(const char* name, size_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return static_cast<size_t>(std::strtoull(text, nullptr, 10));
}

class StressTest : public HeapTest, public ::testing::WithParamInterface<Settings> {};

TEST_P(StressTest, TheModelAndTheHeapAgree)
{
    const Settings settings = GetParam();
    const size_t steps = fromEnvironment("ZINTH_GC_STRESS_STEPS", settings.steps);
    const uint64_t seed = fromEnvironment("ZINTH_GC_STRESS_SEED", settings.seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(steps) + " steps");
    const uint64_t pagesBefore = GCHeapTestAccess::clientPagesInUse(*heap);

    GC* gc = new GC(heap, settings.mode);
    // Short increments, the same on every run: each reading of the clock
    // moves it past the slice, so an increment scans one round of items and
    // marking spreads over many of them.
    ManualClock clock;
    clock.step = 10 * GCClock::kTicksPerMillisecond;
    gc->setClock(&clock);
    // Small budgets: many cycles over a small heap.
    gc->setMinimumHeapPages(32);
    StressCallback callback(gc);
    auto stress = std::make_unique<Stress>(gc, seed);

    stress->run(steps);
    EXPECT_EQ(stress->failureCount(), 0u) << stress->failures();
    stress->finalCheck();
    EXPECT_EQ(stress->failureCount(), 0u) << stress->failures();

    const CollectionPolicy& policy = gc->policy();
    EXPECT_GE(gc->sweepCount(), 5u) << "the run went through many cycles";
    if (settings.mode == GC::kModeIncremental) {
        EXPECT_GE(policy.eventCount[CollectionPolicy::kMarkIncrement], 50u);
    }
    EXPECT_GT(policy.eventCount[CollectionPolicy::kReap], 10u);
    EXPECT_GT(stress->resurrections(), 0u) << "weak reads brought objects back";
    RecordProperty("objects", std::to_string(stress->objectCount()));
    RecordProperty("sweeps", std::to_string(gc->sweepCount()));
    RecordProperty("increments", std::to_string(policy.eventCount[CollectionPolicy::kMarkIncrement]));
    RecordProperty("resurrections", std::to_string(stress->resurrections() + stress->sweepResurrections()));

    stress->beginTeardown();
    delete gc;
    stress->checkAfterTeardown();
    EXPECT_EQ(stress->failureCount(), 0u) << stress->failures();
    EXPECT_EQ(GCHeapTestAccess::clientPagesInUse(*heap), pagesBefore) << "every page went back";
    EXPECT_EQ(consistency(), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, StressTest,
                         ::testing::Values(Settings{GC::kModeIncremental, 1, 50000},
                                           Settings{GC::kModeIncremental, 2, 50000},
                                           Settings{GC::kModeNonIncremental, 3, 20000}),
                         [](const ::testing::TestParamInfo<Settings>& info) {
                             return std::string(info.param.mode == GC::kModeIncremental ? "Incremental"
                                                                                        : "NonIncremental")
                                    + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace Krgc
