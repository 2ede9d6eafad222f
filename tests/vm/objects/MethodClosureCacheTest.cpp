// The bound-method cache's own rules: receivers placed by their serial, the
// receiver newer than a table skipping its probe, a receiver older than the
// table's newest that the table never held, dead entries of a key before its
// live one, receivers that are no objects, and rebuilds keeping the live.
#include "ClassCreationTest.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/MethodClosureCache.h"

#include <set>
#include <vector>

namespace tolvane {
namespace {

class MethodClosureCacheTest : public ClassCreationTest {
protected:
    void SetUp() override
    {
        ClassCreationTest::SetUp();
        ContentBlock block;
        const uint32_t m = block.builder.method({});
        const uint32_t n = block.builder.method({});
        const uint32_t index = block.addClass("Gadget", "Object", false,
                                              {abctest::Trait::method(block.qname("m"), 0, m),
                                               abctest::Trait::method(block.qname("n"), 0, n)});
        PoolObject* pool = loadContent(block.bytes());
        ScriptEnv* content = scriptEnvironment(pool, AbcEnv::create(gc, pool, abcEnv->codeContext()));
        Traits* traits = pool->classAt(index);
        giveInitialisers(traits);
        giveBody(classMethodNamed(traits->itraits(), "m"), RecordingBody::invoke);
        giveBody(classMethodNamed(traits->itraits(), "n"), RecordingBody::invoke);
        gadget = defineClass(content, traits, objectClass);
        ScriptObject* sample = keep(newInstance(gadget));
        mEnv = sample->vtable->methodEnv(bindingOf(sample, "m"));
        nEnv = sample->vtable->methodEnv(bindingOf(sample, "n"));
    }

    uint32_t bindingOf(ScriptObject* object, const char* localName)
    {
        const Multiname name = publicName(localName);
        return bindingIndex(toplevel->getBinding(object->traits(), &name));
    }
    MethodClosure* bind(MethodEnv* env, Atom receiver) { return methodClosureClass->createBound(env, receiver); }
    // The pair of the cache that holds bound.
    static int64_t pairOf(const MethodClosureCache* cache, const MethodClosure* bound)
    {
        for (uint32_t pair = 0; pair < cache->capacity(); ++pair) {
            if (cache->boundAt(pair) == bound)
                return pair;
        }
        return -1;
    }

    ClassClosure* gadget = nullptr;
    MethodEnv* mEnv = nullptr;
    MethodEnv* nEnv = nullptr;
};

TEST_F(MethodClosureCacheTest, ReceiversMadeOneAfterAnotherFillNeighbouringPairs)
{
    constexpr int kReceivers = 100;
    std::vector<Krgc::RCPtr<ScriptObject*>> receivers(kReceivers);
    std::vector<Krgc::RCPtr<MethodClosure*>> bound(kReceivers);
    Krgc::GCRoot receiverRoot(gc, receivers.data(), kReceivers * sizeof(receivers[0]));
    Krgc::GCRoot boundRoot(gc, bound.data(), kReceivers * sizeof(bound[0]));
    for (int i = 0; i < kReceivers; ++i) {
        receivers[i] = newInstance(gadget);
        EXPECT_EQ(receivers[i]->boundSerial(), 0u) << "no serial before the first bound method";
        bound[i] = bind(nEnv, receivers[i]->toAtom());
        ASSERT_NE(receivers[i]->boundSerial(), 0u);
        // The same receiver in a second table keeps its serial.
        const uint32_t serial = receivers[i]->boundSerial();
        bind(mEnv, receivers[i]->toAtom());
        EXPECT_EQ(receivers[i]->boundSerial(), serial);
        if (i > 0) {
            EXPECT_EQ(serial, receivers[i - 1]->boundSerial() + 1) << i;
        }
    }
    // The 100 receivers' entries lie side by side in the table (modulo its
    // length), in the order of their serials.
    const MethodClosureCache* cache = nEnv->closureCache();
    const int64_t first = pairOf(cache, bound[0].value());
    ASSERT_GE(first, 0);
    for (int i = 1; i < kReceivers; ++i)
        EXPECT_EQ(pairOf(cache, bound[i].value()), (first + i) % cache->capacity()) << i;
    for (int i = 0; i < kReceivers; ++i)
        ASSERT_EQ(bind(nEnv, receivers[i]->toAtom()), bound[i].value()) << i;
}

TEST_F(MethodClosureCacheTest, AReceiverOlderThanTheTablesNewestIsLookedUpAndFoundOnlyWhenHeld)
{
    // older gets its serial through m; newer, made later, is n's first
    // entry. older's serial is then below the newest n holds, so its lookup
    // in n must probe, miss and make a bound method of its own.
    ScriptObject* older = keep(newInstance(gadget));
    ScriptObject* newer = keep(newInstance(gadget));
    MethodClosure* olderM = keep(bind(mEnv, older->toAtom()));
    MethodClosure* newerN = keep(bind(nEnv, newer->toAtom()));
    ASSERT_LT(older->boundSerial(), newer->boundSerial());
    EXPECT_EQ(nEnv->closureCache()->find(older->toAtom(), older->boundSerial()), nullptr);
    MethodClosure* olderN = keep(bind(nEnv, older->toAtom()));
    EXPECT_NE(olderN, olderM);
    EXPECT_EQ(olderN->callMethodEnv(), nEnv);
    EXPECT_EQ(olderN->receiver(), older->toAtom());
    EXPECT_EQ(bind(nEnv, older->toAtom()), olderN);
    EXPECT_EQ(bind(nEnv, newer->toAtom()), newerN);
    EXPECT_EQ(bind(mEnv, older->toAtom()), olderM);
    // A serial above every one a table holds answers null without a probe,
    // whatever the table holds at that receiver's place.
    EXPECT_EQ(nEnv->closureCache()->find(older->toAtom(), ScriptObject::kMaxBoundSerial), nullptr);
}

TEST_F(MethodClosureCacheTest, ADeadEntryOfAKeyBeforeItsLiveOneIsPassedOver)
{
    struct Kept {
        ClassClosure* gadgetClass;
        ClassClosure* boundClass;
        MethodEnv* env;
        ScriptObject* receiver;
        Krgc::GCWeakRef* deadRef;
    } held{gadget, methodClosureClass, nEnv, keep(newInstance(gadget)), nullptr};
    Krgc::GCRoot root(gc, &held, sizeof held);
    {
        MethodClosure* bound = bind(held.env, held.receiver->toAtom());
        held.deadRef = gc->weakRefFor(bound);
    }
    gc->collect(false);
    ASSERT_EQ(held.deadRef->peek(), nullptr) << "only the cache knew the bound method";
    // The dead entry keeps its pair at the receiver's place: the new bound
    // method's entry goes after it, and every later read passes the dead one.
    const MethodClosureCache* cache = held.env->closureCache();
    const uint32_t pairsBefore = cache->count();
    MethodClosure* again = keep(bind(held.env, held.receiver->toAtom()));
    EXPECT_EQ(cache->count(), pairsBefore + 1);
    for (int read = 0; read < 3; ++read)
        ASSERT_EQ(bind(held.env, held.receiver->toAtom()), again) << read;
    // Rebuilds drop the dead entry and keep the live one where reads find it.
    std::vector<Krgc::RCPtr<MethodClosure*>> more(200);
    Krgc::GCRoot moreRoot(gc, more.data(), more.size() * sizeof(more[0]));
    for (int i = 0; i < 200; ++i)
        more[i] = bind(held.env, keep(newInstance(gadget))->toAtom());
    EXPECT_EQ(bind(held.env, held.receiver->toAtom()), again);
    for (uint32_t pair = 0; pair < cache->capacity(); ++pair)
        EXPECT_NE(cache->refAt(pair), held.deadRef) << "dropped at a rebuild";
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(bind(held.env, more[i]->receiver()), more[i].value()) << i;
}

TEST_F(MethodClosureCacheTest, ReceiversThatAreNoObjectsHaveOneBoundMethodPerValue)
{
    std::vector<Atom> receivers;
    for (int32_t i = -40; i < 40; ++i)
        receivers.push_back(integerToAtom(i));
    receivers.push_back(kUndefinedAtom);
    receivers.push_back(kNullObjectAtom);
    receivers.push_back(key("text"));
    std::vector<Krgc::RCPtr<MethodClosure*>> bound(receivers.size());
    Krgc::GCRoot root(gc, bound.data(), bound.size() * sizeof(bound[0]));
    std::set<MethodClosure*> distinct;
    for (size_t i = 0; i < receivers.size(); ++i) {
        bound[i] = bind(mEnv, receivers[i]);
        distinct.insert(bound[i].value());
        EXPECT_EQ(bound[i]->receiver(), receivers[i]);
    }
    EXPECT_EQ(distinct.size(), receivers.size());
    for (size_t i = 0; i < receivers.size(); ++i)
        ASSERT_EQ(bind(mEnv, receivers[i]), bound[i].value()) << i;
}

}  // namespace
}  // namespace tolvane
