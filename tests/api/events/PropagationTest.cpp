// Dispatch along a display path: a sprite in a container on the stage, each
// a display object of the API block linked to its own display-list node.
// The phases and their order, the two stop flags, events that do not
// bubble, and the nesting limit of one object.
#include "tests/api/events/EventsFixture.h"
#include "tests/api/events/RaisingFixture.h"
#include "tests/api/events/TestListener.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "player/display/node/SObject.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/FunctionObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane {
namespace propagation_test {


class PropagationTest : public EventsFixture {
protected:
    static constexpr int32_t kDisplayObjectClassId = 345;
    static constexpr int32_t kStageClassId = 434;
    static constexpr int32_t kEventClassId = 29;

    // The objects (counted) and nodes of the test, rooted.
    struct Kept {
        ScriptObject* objects[64];
        SObject* nodes[4];
    };

    void SetUp() override
    {
        EventsFixture::SetUp();
        m_keptRoot = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        stage = displayObject(kStageClassId);
        container = displayObject(kDisplayObjectClassId);
        sprite = displayObject(kDisplayObjectClassId);
        // The path: the target's node first, the stage's last, each node
        // the parent of the one before.
        for (EventDispatcherObject* object : {stage, container, sprite}) {
            auto* node = new (gc) SObject();
            node->setScriptObject(object);
            if (m_nodeCount > 0)
                node->parent = m_kept.nodes[m_nodeCount - 1];
            TestDisplayObject::nodes()[static_cast<TestDisplayObject*>(object)] = node;
            m_kept.nodes[m_nodeCount++] = node;
        }
        std::reverse(m_kept.nodes, m_kept.nodes + m_nodeCount);
        path = std::make_unique<PropagationPath>(gc);
        for (uint32_t i = 0; i < m_nodeCount; ++i)
            path->append(gc->weakRefFor(m_kept.nodes[i]));
    }
    void TearDown() override
    {
        path.reset();
        for (ScriptObject*& object : m_kept.objects) {
            if (object)
                object->decrementRef();
        }
        m_kept = {};
        m_keptRoot.reset();
        TestListener::behaviours().clear();
        TestDisplayObject::nodes().clear();
        EventsFixture::TearDown();
    }

    template <class T>
    T* keep(T* object)
    {
        EXPECT_LT(m_objectCount, std::size(m_kept.objects));
        object->incrementRef();
        m_kept.objects[m_objectCount++] = object;
        return object;
    }
    // A dispatcher instance of a display class of the API block, made
    // directly as a dispatcher that answers its node in the class's instance
    // size: the display natives' part stays unused.
    EventDispatcherObject* displayObject(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr);
        const Traits* traits = cls->ivtable()->traits;
        EXPECT_GE(traits->nativeSize(), sizeof(EventDispatcherObject)) << "instances are dispatchers";
        const size_t extra = traits->instanceSize() - sizeof(TestDisplayObject);
        auto* object = new (Krgc::GC::GetGC(cls->ivtable()), extra, Krgc::GC::kZero)
            TestDisplayObject(cls->ivtable(), cls->prototypePtr());
        EXPECT_TRUE(toplevel->isInstanceOfClassId(object->toAtom(), kDisplayObjectClassId));
        return keep(object);
    }
    // Kept for the test, or (kept false) held only by the caller's frames
    // while it dispatches.
    EventObject* newEvent(const char* type, bool bubbles, bool kept = true)
    {
        ClassClosure* cls = toplevel->resolveClassById(kEventClassId);
        Atom argv[] = {cls->toAtom(), core->internConstantCString(type)->toAtom(), bubbles ? kTrueAtom : kFalseAtom,
                       kFalseAtom};
        Atom made = kNullObjectAtom;
        EXPECT_FALSE(raised([&] { made = cls->construct(3, argv); }).raised);
        auto* event = dynamic_cast<EventObject*>(atomToObject(made));
        return kept ? keep(event) : event;
    }
    TestListener* listener(TestListener::Behaviour behaviour)
    {
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        return keep(TestListener::make(toplevel, m_behaviours.back().get()));
    }
    // A listener that records "label:phase".
    TestListener* recording(const std::string& label)
    {
        return listener([this, label](EventObject* e) { calls.push_back(label + ":" + std::to_string(e->eventPhase)); });
    }
    void add(EventDispatcherObject* d, ScriptObject* f, bool capture)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        const Raised r = raised([&] { d->addEventListener(core->internConstantCString("x"), f, capture, 0, false); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    }

    EventDispatcherObject* stage = nullptr;
    EventDispatcherObject* container = nullptr;
    EventDispatcherObject* sprite = nullptr;
    std::unique_ptr<PropagationPath> path;
    std::vector<std::string> calls;

private:
    Kept m_kept = {};
    size_t m_objectCount = 0;
    uint32_t m_nodeCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_keptRoot;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
};

TEST_F(PropagationTest, ThePhasesVisitThePathInOrderAndTheStopFlagsEndThem)
{
    enum Stop { kNone, kPropagation, kImmediate };
    const struct {
        const char* what;
        bool bubbles;
        Stop containerCapture;
        std::vector<std::string> expected;
    } rows[] = {
        {"bubbling", true, kNone,
         {"stage-capture:1", "container-capture:1", "container-capture2:1", "sprite:2", "container:3", "stage:3"}},
        {"not bubbling", false, kNone, {"stage-capture:1", "container-capture:1", "container-capture2:1", "sprite:2"}},
        {"stopPropagation ends after the container's listeners", true, kPropagation,
         {"stage-capture:1", "container-capture:1", "container-capture2:1"}},
        {"stopImmediatePropagation ends at once", true, kImmediate, {"stage-capture:1", "container-capture:1"}},
    };
    Stop stop = kNone;
    add(stage, recording("stage-capture"), true);
    add(container, listener([&](EventObject* e) {
            calls.push_back("container-capture:" + std::to_string(e->eventPhase));
            if (stop == kPropagation)
                e->stopPropagation();
            if (stop == kImmediate)
                e->stopImmediatePropagation();
        }),
        true);
    add(container, recording("container-capture2"), true);
    add(sprite, recording("sprite-capture"), true);
    add(sprite, recording("sprite"), false);
    add(container, recording("container"), false);
    add(stage, recording("stage"), false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        stop = row.containerCapture;
        EventObject* e = newEvent("x", row.bubbles);
        const Raised r = raised([&] { sprite->dispatchEventInternal(e, path.get()); });
        EXPECT_FALSE(r.raised);
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(e->get_target(), sprite->toAtom());
        EXPECT_EQ(sprite->dispatchDepth(), 0u);
    }
    // willTrigger sees the listeners of the path collected from the node.
    EXPECT_TRUE(sprite->willTriggerInternal(core->internConstantCString("x")->toAtom(), false, path.get()));
    EXPECT_FALSE(sprite->willTriggerInternal(core->internConstantCString("y")->toAtom(), false, path.get()));
}

// 256 nested dispatches on one object run; the 257th raises 2094 once and a
// further attempt in the same nesting returns without raising.
TEST_F(PropagationTest, NestingBeyondTheLimitRaises2094OnceThenRefusesSilently)
{
    int32_t depth = 0;
    int32_t overflows = 0;
    int32_t silent = 0;
    add(sprite, listener([&](EventObject*) {
            ++depth;
            const Raised first = raised([&] { sprite->dispatchEventInternal(newEvent("x", false, false), path.get()); });
            if (!first.raised)
                return;
            EXPECT_EQ(first.className, "Error");
            EXPECT_EQ(first.id, EventDispatcherObject::kRecursionOverflowError);
            ++overflows;
            const Raised again = raised([&] { sprite->dispatchEventInternal(newEvent("x", false, false), path.get()); });
            silent += again.raised ? 0 : 1;
        }),
        false);
    EXPECT_FALSE(raised([&] { sprite->dispatchEventInternal(newEvent("x", false), path.get()); }).raised);
    EXPECT_EQ(depth, 256);
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(sprite->dispatchDepth(), 0u);
    // The next dispatch starts a new nesting.
    depth = 0;
    EXPECT_FALSE(raised([&] { sprite->dispatchEventInternal(newEvent("x", false), path.get()); }).raised);
    EXPECT_EQ(depth, 256);
    EXPECT_EQ(overflows, 2);
}

// Records the frame registrations of display objects, with a display list
// of the player that is only compared, never used.
class FrameRegistrar final : public BroadcastRegistrar {
public:
    void addBroadcastListener(Kind kind, DisplayList* list, ScriptObject*, SecurityContext*) override
    {
        log.push_back("+" + std::to_string(kind) + (list == playerList ? "" : "?"));
    }
    void removeBroadcastListener(Kind kind, DisplayList* list, ScriptObject*, SecurityContext*) override
    {
        log.push_back("-" + std::to_string(kind) + (list == playerList ? "" : "?"));
    }
    DisplayList* playerDisplayList() override { return playerList; }

    DisplayList* playerList = reinterpret_cast<DisplayList*>(uintptr_t{0x1000});
    std::vector<std::string> log;
};

// "enterFrame" on a display object: one node and one registration for a
// duplicate add; capture and non-capture count twice and the registration
// stays until both are gone.
TEST_F(PropagationTest, FrameListenersOfDisplayObjectsRegisterOnceWhileCounted)
{
    FrameRegistrar frames;
    core->broadcastRegistrar = &frames;
    TestListener* f = recording("f");
    const auto addFrame = [&](bool capture) {
        MethodFrameGuard running(core, toplevel->codeContext());
        return sprite->addEventListener(core->internConstantCString("enterFrame"), f, capture, 0, false);
    };
    const auto removeFrame = [&](bool capture) {
        MethodFrameGuard running(core, toplevel->codeContext());
        return sprite->removeEventListener(core->internConstantCString("enterFrame"), f, capture);
    };
    EXPECT_TRUE(addFrame(false));
    EXPECT_FALSE(addFrame(false));
    EXPECT_EQ(sprite->listenerTables()->enterFrameCount, 1);
    EXPECT_TRUE(addFrame(true));
    EXPECT_EQ(sprite->listenerTables()->enterFrameCount, 2);
    EXPECT_TRUE(removeFrame(false));
    EXPECT_EQ(frames.log, (std::vector<std::string>{"+0"}));
    EXPECT_TRUE(removeFrame(true));
    EXPECT_EQ(sprite->listenerTables()->enterFrameCount, 0);
    EXPECT_EQ(frames.log, (std::vector<std::string>{"+0", "-0"}));
    // Without a display list nothing is counted or registered.
    frames.playerList = nullptr;
    EXPECT_TRUE(addFrame(false));
    EXPECT_EQ(sprite->listenerTables()->enterFrameCount, 0);
    EXPECT_EQ(frames.log.size(), 2u);
    core->broadcastRegistrar = nullptr;
}

}  // namespace propagation_test
}  // namespace tolvane
