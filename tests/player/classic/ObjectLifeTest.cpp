// The life of classic objects: the info record's shared default and its
// copies, clearing, destruction by reap and by sweep, and a whole graph built,
// enumerated, printed, cleared and reaped through the player's operations.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/ScriptWatchHashTable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/model/WatchEntry.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ObjectLifeTest : public ClassicTest {
protected:
    // What a native destructor saw.
    struct Destruction {
        int runs = 0;
        SecurityContext* scope = nullptr;
        uintptr_t data = 0;
    };
    static Destruction* current;

    static void recordDestruction(ScriptObject* obj, uintptr_t data) {
        ++current->runs;
        current->scope = static_cast<TestClassicPlayer*>(obj->player())->activeScope();
        current->data = data;
    }

};

ObjectLifeTest::Destruction* ObjectLifeTest::current = nullptr;

TEST_F(ObjectLifeTest, TheSharedDefaultInfoRecordIsCopiedOnTheFirstChange) {
    ScriptObject* obj = newObject();
    EXPECT_EQ(obj->info(), player->sharedDefaultInfo());
    EXPECT_FALSE(obj->hasOwnInfo());
    obj->setNativeData(0);
    obj->setNativeFunction(nullptr);
    obj->setBoundName(ScriptAtom::undefined());
    EXPECT_EQ(obj->info(), player->sharedDefaultInfo()) << "unchanged values make no copy";
    EXPECT_FALSE(obj->isCallable());
    obj->setNativeData(7);
    ASSERT_TRUE(obj->hasOwnInfo());
    const ScriptObjectInfo* own = obj->info();
    EXPECT_EQ(own->nativeData, 7u);
    EXPECT_EQ(own->typeTag, -1);
    EXPECT_TRUE(own->boundName.isUndefined());
    obj->setNativeFunction([](NativeCallInfo*) {});
    EXPECT_EQ(obj->info(), own) << "one copy per object";
    EXPECT_TRUE(obj->isCallable());
    const ScriptObjectInfo* shared = player->sharedDefaultInfo();
    EXPECT_EQ(shared->nativeData, 0u);
    EXPECT_EQ(shared->nativeFunction, nullptr);
}

TEST_F(ObjectLifeTest, DestructionByReap) {
    Destruction seen;
    current = &seen;
    FakeSecurityContext context{3};
    ScriptObject* held = newObject();
    ScriptObject* proto = newObject();
    ScriptObjectStrongHandle* strong = nullptr;
    ScriptObjectHandle* plain = nullptr;
    int link = 0;
    void* keep[2] = {};
    Krgc::GCRoot root(gc, keep, sizeof keep);
    [&] {
        ScriptObject* obj = player->newScriptObject(0);
        obj->setSecurityContext(context.opaque());
        obj->ownInfo()->nativeDestructor = recordDestruction;
        obj->setNativeData(99);
        obj->ownInfo()->ownedText = copyCString("owned");
        obj->ownInfo()->sharedObjectLink = &link;
        keep[0] = strong = obj->getWeakHandle();
        keep[1] = plain = obj->getHandle();
        obj->setVariable(name("held"), atomOf(held), 0);
        obj->setVariable(name("__proto__"), atomOf(proto), 0);
        EXPECT_EQ(held->refCount(), 2u);
        EXPECT_EQ(proto->refCount(), 3u);
    }();
    gc->reapZCT(false);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.scope, context.opaque()) << "inside the object's security-context scope";
    EXPECT_EQ(seen.data, 99u);
    EXPECT_EQ(player->scopesEntered, std::vector<SecurityContext*>{context.opaque()});
    EXPECT_EQ(strong->object(), nullptr);
    EXPECT_EQ(strong->getObject(true), nullptr);
    EXPECT_EQ(plain->getObject(true), nullptr);
    EXPECT_EQ(held->refCount(), 1u) << "its values are released";
    EXPECT_EQ(proto->refCount(), 1u) << "and its prototype";
    EXPECT_EQ(player->releasedLinks, std::vector<void*>{&link});
    current = nullptr;
}

TEST_F(ObjectLifeTest, ObjectsThatHoldEachOtherGoAtTheSweep) {
    Destruction seen;
    current = &seen;
    [&] {
        ScriptObject* a = player->newScriptObject(0);
        ScriptObject* b = player->newScriptObject(20);
        a->ownInfo()->nativeDestructor = recordDestruction;
        b->ownInfo()->nativeDestructor = recordDestruction;
        a->setVariable(name("b"), atomOf(b), 0);
        b->setVariable(name("a"), atomOf(a), 0);
        a->setVariable(name("__proto__"), atomOf(b), 0);
        ScriptObject* w = function([](NativeCallInfo& call) { return call.argv[2]; });
        b->watch(name("a"), atomOf(w), atomOf(a), true);
        a->getWeakHandle();
        for (int i = 0; i < 20; ++i) {
            b->setVariable(player->internIndexName(i), atomOf(a), 0);
        }
    }();
    gc->reapZCT(false);
    EXPECT_EQ(seen.runs, 0) << "counted: the reap leaves them";
    collectIgnoringStack();
    EXPECT_EQ(seen.runs, 2) << "unreachable: the sweep finalises both";
    current = nullptr;
}

TEST_F(ObjectLifeTest, ClearAllEmptiesTheObjectButKeepsItsRecords) {
    ScriptObject* obj = newObject(10);
    ScriptObject* value = newObject();
    set(obj, "a", atomOf(value));
    set(obj, "onLoad", ScriptAtom::integer(1));
    set(obj, "__proto__", atomOf(newObject()));
    ScriptObject* w = function([](NativeCallInfo& call) { return call.argv[2]; });
    ASSERT_TRUE(obj->watch(name("a"), atomOf(w), ScriptAtom::undefined(), true));
    int link = 0;
    obj->ownInfo()->sharedObjectLink = &link;
    const uint32_t count = obj->recordCount();
    const uint32_t capacity = obj->capacity();
    obj->clearAll();
    EXPECT_EQ(obj->findVariable(name("a")), nullptr);
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_EQ(obj->protoLink(), nullptr);
    EXPECT_EQ(obj->eventMask(), 0u);
    EXPECT_EQ(obj->info()->watchTable.value(), nullptr);
    EXPECT_EQ(obj->index()->usedSlots(), 0u);
    EXPECT_EQ(obj->recordCount(), count) << "count is not reset";
    EXPECT_EQ(obj->capacity(), capacity);
    EXPECT_EQ(player->releasedLinks, std::vector<void*>{&link});
    // The object still works.
    set(obj, "again", ScriptAtom::integer(2));
    EXPECT_EQ(get(obj, "again"), ScriptAtom::integer(2));
}

// Builds, enumerates, prints, clears and reaps a small graph through the
// player's public operations.
TEST_F(ObjectLifeTest, ARealGraph) {
    std::vector<std::string> printed;
    std::vector<std::string> log;
    Krgc::GCWeakRef* refs[3] = {};
    Krgc::GCRoot root(gc, refs, sizeof refs);
    [&] {
        ScriptObject* list = player->newArrayObject(0);
        ScriptObject* proto = player->newScriptObject(0);
        ScriptObject* item = player->newScriptObject(0);
        refs[0] = gc->weakRefFor(list);
        refs[1] = gc->weakRefFor(proto);
        refs[2] = gc->weakRefFor(item);

        // The prototype's accessor keeps a total on the prototype itself.
        ScriptObject* getter = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
        ScriptObject* setter = function([&](NativeCallInfo& call) {
            log.push_back("setter " + player->text(call.argv[0]));
            ScriptObject* self = call.thisAtom.objectValue();
            self->setVariable(player->name("seen"), call.argv[0], ScriptVariable::kNoPrototypeAccessor);
            return ScriptAtom::undefined();
        });
        ASSERT_TRUE(proto->addProperty(player->name("total"), atomOf(getter), atomOf(setter), 0));
        item->setVariable(player->name("__proto__"), atomOf(proto), ScriptVariable::kHidden);
        ScriptObject* watch = function([&](NativeCallInfo& call) {
            log.push_back("watch " + player->text(call.argv[0]));
            return player->number(player->atomToNumber(call.argv[2], false) * 2);
        });
        ASSERT_TRUE(item->watch(player->name("label"), atomOf(watch), ScriptAtom::undefined(), true));
        item->setVariable(player->name("label"), player->number(1.25), 0);
        item->setVariable(player->name("total"), ScriptAtom::integer(10), 0);
        item->setVariable(player->name("name"), player->string("first"), 0);

        for (int i = 0; i < 3; ++i) {
            ScriptAtom element;
            element.setInt(i * i, player.get());
            list->setVariable(player->internIndexName(i), element, 0);
        }
        list->setVariable(player->internIndexName(3), atomOf(item), 0);
        EXPECT_EQ(list->getLength(), 4);

        for (ScriptObject* obj : {list, item}) {
            VariableIterator it(obj, false);
            while (ScriptVariable* record = it.next()) {
                if (record->hasFlag(ScriptVariable::kHidden)) {
                    continue;
                }
                printed.push_back(player->text(record->getName()) + "=" + player->text(record->m_value.atom()));
            }
        }
        list->clearAll();
        item->clearAll();
    }();
    EXPECT_EQ(log, (std::vector<std::string>{"watch label", "setter 10"}));
    EXPECT_EQ(printed, (std::vector<std::string>{"0=0", "1=1", "2=4", "3=[type Object]", "label=2.5", "seen=10",
                                                 "name=first"}));
    gc->reapZCT(false);
    EXPECT_EQ(refs[0]->get(), nullptr);
    EXPECT_EQ(refs[1]->get(), nullptr);
    EXPECT_EQ(refs[2]->get(), nullptr);
}

}  // namespace
