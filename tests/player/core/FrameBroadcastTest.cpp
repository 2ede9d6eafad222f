// The core player's broadcast lists, frame broadcasts and queued frame
// scripts on a headless player with its script core: dispatchers are
// instances of the API block's DisplayObject class linked to display nodes
// of the player's display list, listeners are functions of the test.
#include "tests/player/core/CoreTest.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/loading/LoaderNotifications.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/ScriptTimeoutWatchdog.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/StandIn.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frame_broadcast_test {

using tolvane::EventDispatcherObject;
using tolvane::EventObject;
using tolvane::TestListener;

// A player whose display objects know their nodes through a table of the
// test (the display natives link them later).
class LinkedPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    SObject* displayObjectNode(tolvane::ScriptObject* object) override
    {
        const auto found = nodes.find(object);
        return found == nodes.end() ? nullptr : found->second;
    }
    std::map<tolvane::ScriptObject*, SObject*> nodes;
};

// A function whose call runs a behaviour of the test whatever its
// arguments (frame scripts are called with none).
class FrameFunction final : public tolvane::FunctionObject {
public:
    FrameFunction(tolvane::VTable* vtable, tolvane::MethodEnv* env) : FunctionObject(vtable, env) {}
    static FrameFunction* make(tolvane::Toplevel* toplevel, std::function<void()>* behaviour)
    {
        auto* model = static_cast<tolvane::FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = tolvane::ClassClosure::createSized<FrameFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        table()[f] = behaviour;
        return f;
    }
    tolvane::Atom call(int32_t, tolvane::Atom*) override
    {
        const auto found = table().find(this);
        if (found != table().end())
            (*found->second)();
        return tolvane::kUndefinedAtom;
    }
    static std::map<const FrameFunction*, std::function<void()>*>& table()
    {
        static std::map<const FrameFunction*, std::function<void()>*> t;
        return t;
    }
};

class FrameBroadcastTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        player.reset(new LinkedPlayer(&globals, gc));
        linked = static_cast<LinkedPlayer*>(player.get());
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        m_root = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        trace = new (gc) tolvane::CapturedStream();
        m_kept.trace = trace;
        core->setTraceOutput(trace);
        toplevel = core->toplevelForMovie(nullptr);
        ASSERT_NE(toplevel, nullptr);
        m_kept.toplevel = toplevel;
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->getRootNode(), nullptr);
        movie = rootWithPeriod(1000.0 / 30);
        movie->m_currentFrame = 0;
        stage = displayObject(list->getRootNode());
        list->getRootNode()->setScriptObject(stage);
    }
    void TearDown() override
    {
        for (auto* f : m_functions)
            FrameFunction::table().erase(f);
        for (auto* l : m_listeners)
            TestListener::behaviours().erase(l);
        if (core)
            core->setTraceOutput(nullptr);
        m_root.reset();
        CoreTest::TearDown();
    }

    // A DisplayObject instance linked to the node (and kept by the test
    // unless kept is false).
    EventDispatcherObject* displayObject(SObject* node, bool kept = true)
    {
        tolvane::ClassClosure* cls = toplevel->resolveClassById(EventDispatcherObject::kDisplayObjectClassId);
        auto* object = tolvane::makeStandIn<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr());
        if (kept)
            keep(object);
        if (node)
            linked->nodes[object] = node;
        return object;
    }
    SObject* newNode(SObject* parent)
    {
        auto* node = new (gc) SObject();
        keep(node);
        node->thread = movie;
        if (parent)
            parent->addChild(node);
        return node;
    }
    template <class T>
    T* keep(T* object)
    {
        EXPECT_LT(m_kept.count, std::size(m_kept.objects));
        // Script objects are counted: the test holds a count.
        if constexpr (requires { object->incrementRef(); })
            object->incrementRef();
        m_kept.objects[m_kept.count++] = object;
        return object;
    }
    TestListener* listener(std::function<void(EventObject*)> behaviour)
    {
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        auto* l = keep(TestListener::make(toplevel, m_behaviours.back().get()));
        m_listeners.push_back(l);
        return l;
    }
    FrameFunction* frameFunction(std::function<void()> behaviour)
    {
        m_frameBehaviours.push_back(std::make_unique<std::function<void()>>(std::move(behaviour)));
        auto* f = keep(FrameFunction::make(toplevel, m_frameBehaviours.back().get()));
        m_functions.push_back(f);
        return f;
    }
    void listen(EventDispatcherObject* d, const char* type, tolvane::ScriptObject* f)
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        d->addEventListener(core->internConstantCString(type), f, false, 0, false);
    }
    void unlisten(EventDispatcherObject* d, const char* type, tolvane::ScriptObject* f)
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        d->removeEventListener(core->internConstantCString(type), f, false);
    }
    // A listener of type on d that records name.
    void record(EventDispatcherObject* d, const char* type, const std::string& name)
    {
        listen(d, type, listener([this, name](EventObject*) { calls.push_back(name); }));
    }
    // The receivers leave the broadcast's list (the next case's receivers
    // are then alone on it).
    void leaveBroadcast(tolvane::BroadcastRegistrar::Kind kind, const std::vector<EventDispatcherObject*>& receivers)
    {
        for (EventDispatcherObject* d : receivers)
            player->broadcastRegistrar()->removeBroadcastListener(kind, list, d, nullptr);
    }
    // Broadcasts "enterFrame" and answers how many reported lines holding
    // the mark the broadcast added.
    size_t enterFrameReports(const char* mark)
    {
        const size_t before = trace->text.size();
        player->broadcastEnterFrame(stage);
        size_t found = 0;
        for (size_t at = trace->text.find(mark, before); at != std::string::npos; at = trace->text.find(mark, at + 1))
            ++found;
        return found;
    }
    uint32_t liveCount(PointerArray* weakList)
    {
        CorePlayer::ScopedList out(gc);
        player->snapshotWeakList(weakList, &out.pointers());
        return out.pointers().count();
    }

    LinkedPlayer* linked = nullptr;
    tolvane::PlayerAvmCore* core = nullptr;
    tolvane::PlayerToplevel* toplevel = nullptr;
    tolvane::CapturedStream* trace = nullptr;
    DisplayList* list = nullptr;
    ScriptPlayer* movie = nullptr;
    EventDispatcherObject* stage = nullptr;
    std::vector<std::string> calls;

private:
    struct Kept {
        void* objects[128] = {};
        size_t count = 0;
        tolvane::CapturedStream* trace = nullptr;
        tolvane::PlayerToplevel* toplevel = nullptr;
    } m_kept;
    std::unique_ptr<Krgc::GCRoot> m_root;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
    std::vector<std::unique_ptr<std::function<void()>>> m_frameBehaviours;
    std::vector<TestListener*> m_listeners;
    std::vector<FrameFunction*> m_functions;
};

TEST_F(FrameBroadcastTest, AnEnterFrameListenerRemovingTheOthersDoesNotChangeWhoReceivesTheCurrentBroadcast)
{
    // The first receiver takes the others out of the broadcast list (as
    // leaving the stage does) and removes the listener of the last one.
    SObject* root = list->getRootNode();
    EventDispatcherObject* a = displayObject(newNode(root));
    EventDispatcherObject* b = displayObject(newNode(root));
    EventDispatcherObject* c = displayObject(newNode(root));
    EventDispatcherObject* d = displayObject(newNode(root));
    TestListener* ld = listener([this](EventObject*) { calls.push_back("d"); });
    listen(a, "enterFrame", listener([&](EventObject* e) {
               calls.push_back("a:" + std::to_string(e->eventPhase));
               for (EventDispatcherObject* other : {b, c})
                   player->broadcastRegistrar()->removeBroadcastListener(tolvane::BroadcastRegistrar::kEnterFrame,
                                                                         list, other, nullptr);
               unlisten(d, "enterFrame", ld);
           }));
    record(b, "enterFrame", "b");
    record(c, "enterFrame", "c");
    listen(d, "enterFrame", ld);
    ASSERT_EQ(liveCount(&list->enterFrameListeners), 4u);

    player->broadcastEnterFrame(stage);
    // b and c were collected for this broadcast; d has no listener left
    // when its turn comes.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:" + std::to_string(EventObject::kAtTarget), "b", "c"}));
    EXPECT_EQ(liveCount(&list->enterFrameListeners), 1u);
    calls.clear();
    player->broadcastEnterFrame(stage);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:" + std::to_string(EventObject::kAtTarget)}));
    EXPECT_EQ(player->broadcastRoot(), nullptr) << "restored after the broadcast";
}

TEST_F(FrameBroadcastTest, EveryReceiverGetsAFreshLookingEventAndAKeptEventIsNeverChangedAgain)
{
    // Each receiver's first listener records what it was handed and stops
    // the event's immediate propagation (its second listener must not run);
    // the receiver at keptBy also keeps the event, as a script storing it
    // in a variable would.
    struct Case {
        const char* name;
        int keptBy;
    };
    const Case cases[] = {{"nobody keeps it", -1}, {"the first keeps it", 0}, {"the second keeps it", 1}};
    constexpr int kReceivers = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            EventObject* event;
            tolvane::ScriptObject* target;
            tolvane::ScriptObject* currentTarget;
            uint32_t phase;
            bool stoppedOnArrival;
        };
        std::vector<Seen> seen;
        std::vector<EventDispatcherObject*> receivers;
        EventObject* kept = nullptr;
        SObject* root = list->getRootNode();
        for (int i = 0; i < kReceivers; ++i) {
            EventDispatcherObject* d = displayObject(newNode(root));
            receivers.push_back(d);
            listen(d, "exitFrame", listener([&, i](EventObject* e) {
                       seen.push_back({e, e->target, e->currentTarget, e->eventPhase, e->stopped()});
                       if (i == c.keptBy)
                           kept = keep(e);
                       e->stopImmediatePropagation();
                   }));
            record(d, "exitFrame", "second listener " + std::to_string(i));
        }
        calls.clear();
        player->broadcastExitFrame(stage);
        EXPECT_TRUE(calls.empty()) << "stopImmediatePropagation still ends the walk of one receiver";
        ASSERT_EQ(seen.size(), static_cast<size_t>(kReceivers));
        for (int i = 0; i < kReceivers; ++i) {
            EXPECT_EQ(seen[i].target, receivers[i]) << i;
            EXPECT_EQ(seen[i].currentTarget, receivers[i]) << i;
            EXPECT_EQ(seen[i].phase, EventObject::kAtTarget) << i;
            EXPECT_FALSE(seen[i].stoppedOnArrival) << i;
            if (i > 0) {
                // The event goes on to the next receiver unless the one
                // before kept it.
                const bool keptBefore = c.keptBy == i - 1;
                EXPECT_EQ(seen[i].event != seen[i - 1].event, keptBefore) << i;
            }
        }
        if (c.keptBy >= 0) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->target.value(), receivers[c.keptBy]) << "the kept event still names its own target";
            EXPECT_TRUE(kept->immediatePropagationStopped);
        }
        // The next case's receivers only.
        for (EventDispatcherObject* d : receivers)
            player->broadcastRegistrar()->removeBroadcastListener(tolvane::BroadcastRegistrar::kExitFrame, list, d,
                                                                  nullptr);
    }
}

TEST_F(FrameBroadcastTest, EachFrameBroadcastReachesOnlyItsOwnListenersInRegistrationOrder)
{
    struct Case {
        const char* type;
        std::function<void(CorePlayer*, tolvane::ScriptObject*)> broadcast;
    };
    const Case cases[] = {
        {"enterFrame", [](CorePlayer* p, tolvane::ScriptObject* s) { p->broadcastEnterFrame(s); }},
        {"frameConstructed", [](CorePlayer* p, tolvane::ScriptObject* s) { p->broadcastFrameConstructed(s); }},
        {"exitFrame", [](CorePlayer* p, tolvane::ScriptObject* s) { p->broadcastExitFrame(s); }},
    };
    SObject* root = list->getRootNode();
    EventDispatcherObject* first = displayObject(newNode(root));
    EventDispatcherObject* second = displayObject(newNode(root));
    for (const Case& c : cases) {
        record(second, c.type, std::string(c.type) + " second");
        record(first, c.type, std::string(c.type) + " first");
    }
    for (const Case& c : cases) {
        calls.clear();
        c.broadcast(player.get(), stage);
        EXPECT_EQ(calls, (std::vector<std::string>{std::string(c.type) + " second", std::string(c.type) + " first"}))
            << c.type;
    }
    // Another object than a stage of the player names no display list.
    calls.clear();
    player->broadcastEnterFrame(first);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FrameBroadcastTest, ACollectedDispatcherIsPrunedBeforeTheBroadcast)
{
    SObject* root = list->getRootNode();
    EventDispatcherObject* kept = displayObject(newNode(root));
    record(kept, "enterFrame", "kept");
    [&] {
        EventDispatcherObject* lost = displayObject(nullptr, false);
        listen(lost, "enterFrame", listener([this](EventObject*) { calls.push_back("lost"); }));
    }();
    ASSERT_EQ(list->enterFrameListeners.count(), 2u);
    gc->collect(false);
    player->broadcastEnterFrame(stage);
    EXPECT_EQ(calls, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(list->enterFrameListeners.count(), 1u) << "the dead reference left the list";
}

TEST_F(FrameBroadcastTest, RenderRegistrationsCountFromVersionTenAndReachOnlyMutuallyAccessibleListeners)
{
    struct Case {
        int32_t version;
        int32_t count;
    };
    const Case cases[] = {{10, 2}, {9, 1}};
    SObject* root = list->getRootNode();
    for (const Case& c : cases) {
        auto* context = keep(new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), c.version, true, false,
                                                      nullptr, nullptr));
        EventDispatcherObject* object = displayObject(newNode(root));
        list->addBroadcastListener(object, context);
        list->addBroadcastListener(object, context);
        DisplayList::RenderListener* found = list->findRenderListener(object, context);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->count, c.count) << "version " << c.version;
    }

    auto* context = keep(new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr));
    EventDispatcherObject* onStage = displayObject(newNode(root));
    EventDispatcherObject* offStage = displayObject(newNode(nullptr));
    record(onStage, "render", "on stage");
    record(offStage, "render", "off stage");
    list->addBroadcastListener(onStage, context);
    list->addBroadcastListener(offStage, context);
    player->broadcastRender(stage, nullptr, 0);
    EXPECT_TRUE(calls.empty()) << "no contexts, no render";
    SecurityContext* given[] = {context};
    player->broadcastRender(stage, given, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"on stage"}));
    EXPECT_FALSE(player->renderBroadcastActive());
}

TEST_F(FrameBroadcastTest, FrameScriptsRunParentFirstOnceEachAndPlacedChildrenAreConstructedBeforeTheNext)
{
    SObject* root = list->getRootNode();
    SObject* parent = newNode(root);
    SObject* child = newNode(parent);
    SObject* other = newNode(root);
    for (SObject* node : {parent, child, other})
        node->setScriptObject(displayObject(node));
    player->addFrameScript(parent, 0, frameFunction([&] { calls.push_back("parent"); }));
    player->addFrameScript(child, 0, frameFunction([&] { calls.push_back("child"); }));
    player->addFrameScript(other, 0, frameFunction([&] {
                               calls.push_back("other");
                               // A node placed now waits for construction.
                               player->queueConstruction(newNode(other));
                           }));
    player->addFrameScript(other, 1, frameFunction([&] { calls.push_back("frame 1"); }));
    player->queueFrameScript(child);
    player->queueFrameScript(other);
    player->queueFrameScript(parent);
    player->queueFrameScript(child);
    player->executeQueued();
    EXPECT_EQ(calls, (std::vector<std::string>{"parent", "child", "other"}));
    EXPECT_EQ(player->frameScriptQueueCount(), 0u);
    EXPECT_EQ(player->constructionQueueCount(), 0u) << "drained right after the frame script";
    EXPECT_FALSE(player->callFrameScript(other->getScriptObject(), 2));
}

TEST_F(FrameBroadcastTest, AfterAReportedVerifyErrorQueuedScriptsStopButBroadcastsGoOn)
{
    SObject* root = list->getRootNode();
    SObject* node = newNode(root);
    EventDispatcherObject* object = displayObject(node);
    node->setScriptObject(object);
    record(object, "enterFrame", "enterFrame");
    record(object, "exitFrame", "exitFrame");
    player->addFrameScript(node, 0, frameFunction([&] { calls.push_back("script"); }));

    tolvane::Atom argv[] = {toplevel->verifyErrorClass()->toAtom()};
    const tolvane::Atom error = toplevel->verifyErrorClass()->construct(0, argv);
    auto* thrown = new (gc) tolvane::Exception(core, error);
    core->reportUncaughtError(thrown, toplevel);
    ASSERT_TRUE(core->verifyErrorReported());
    const std::string reported = trace->text;

    for (int frame = 0; frame < 3; ++frame) {
        player->broadcastEnterFrame();
        player->queueFrameScript(node);
        player->executeQueued();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"enterFrame", "enterFrame", "enterFrame"}));
    EXPECT_EQ(trace->text, reported) << "reported once";
}

// The root-LoaderInfo answers of the Loader natives, replaced for one test:
// a root whose parent is the display list's root node answers the test's
// dispatcher.
struct RootInfoAnswers {
    static SObject*& stageNode()
    {
        static SObject* node = nullptr;
        return node;
    }
    static EventDispatcherObject*& info()
    {
        static EventDispatcherObject* object = nullptr;
        return object;
    }
    RootInfoAnswers() : saved(LoaderNotifications::installed())
    {
        answers.rootLoaderInfo = [](SObject* root, bool onStage) -> EventDispatcherObject* {
            if (onStage && root->parent.value() != stageNode())
                return nullptr;
            return info();
        };
        LoaderNotifications::installed() = &answers;
    }
    ~RootInfoAnswers()
    {
        LoaderNotifications::installed() = saved;
        stageNode() = nullptr;
        info() = nullptr;
    }
    LoaderNotifications answers{};
    const LoaderNotifications* saved;
};

// A movie's root object made this frame: its LoaderInfo hears "init" after
// the frame's broadcasts, once, and only while the root sits on the Stage.
TEST_F(FrameBroadcastTest, ANewRootObjectOnTheStageInitialisesItsLoaderInfoAfterTheFrame)
{
    RootInfoAnswers answers;
    RootInfoAnswers::stageNode() = list->getRootNode();
    // A plain dispatcher stands for the LoaderInfo.
    constexpr int32_t kEventDispatcherClassId = 259;
    tolvane::ClassClosure* dispatcherClass = toplevel->resolveClassById(kEventDispatcherClassId);
    auto* info = keep(tolvane::makeStandIn<EventDispatcherObject>(dispatcherClass->ivtable(),
                                                                   dispatcherClass->prototypePtr()));
    RootInfoAnswers::info() = info;
    record(info, "init", "init");
    record(stage, "exitFrame", "exitFrame");
    SCharacter character(movie, 1, SCharacter::kLoadedMovie, 0);
    const struct {
        const char* what;
        bool onStage;
        std::vector<std::string> expected;
    } rows[] = {
        {"on the stage", true, {"exitFrame", "init"}},
        {"under a node off the stage", false, {"exitFrame"}},
    };
    std::vector<SObject*> roots;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SObject* root = newNode(row.onStage ? list->getRootNode() : newNode(nullptr));
        roots.push_back(root);
        root->character = &character;
        movie->setRootNode(root);
        calls.clear();
        player->queueConstruction(root);
        player->executeQueued();
        ASSERT_NE(root->getScriptObject(), nullptr);
        EXPECT_EQ(calls, row.expected);
        // The next frame makes no root object: no second "init".
        calls.clear();
        player->executeQueued();
        EXPECT_EQ(calls, std::vector<std::string>{"exitFrame"});
    }
    movie->setRootNode(nullptr);
    for (SObject* root : roots)
        root->character = nullptr;
}

TEST_F(FrameBroadcastTest, UnloadingAMovieRemovesOnlyItsDisplayObjectsAndKeepsTheOthersOrder)
{
    ScriptPlayer* other = keep(new (gc) ScriptPlayer(player.get()));
    SObject* root = list->getRootNode();
    std::vector<EventDispatcherObject*> objects;
    for (int i = 0; i < 5; ++i) {
        SObject* node = newNode(root);
        if (i % 2)
            node->thread = other;
        objects.push_back(displayObject(node));
        player->appendWeakRef(player->activateListeners(), objects.back());
        DisplayList::addWeakListener(list, &list->enterFrameListeners, objects.back());
    }
    player->purgeMovie(other);
    for (PointerArray* weak : {player->activateListeners(), &list->enterFrameListeners}) {
        CorePlayer::ScopedList out(gc);
        player->snapshotWeakList(weak, &out.pointers());
        ASSERT_EQ(out.pointers().count(), 3u);
        EXPECT_EQ(out.pointers().at(0), objects[0]);
        EXPECT_EQ(out.pointers().at(1), objects[2]);
        EXPECT_EQ(out.pointers().at(2), objects[4]);
    }
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

TEST_F(FrameBroadcastTest, DisplayNodesMadeWithoutACharacterShareTheMoviesPlaceholderSprite)
{
    SObject* root = list->getRootNode();
    ASSERT_EQ(CharacterDictionary::find(movie, CorePlayer::kPlaceholderCharacterId), nullptr);
    // No running code, no active movie: nothing is placed.
    EXPECT_EQ(player->createDisplayNode(nullptr, nullptr, root, toplevel), nullptr);

    tolvane::MethodFrameGuard running(core, core->setCodeContextFields(movie, nullptr));
    SObject* first = player->createDisplayNode(nullptr, nullptr, root, toplevel);
    SObject* second = player->createDisplayNode(nullptr, nullptr, root, toplevel);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    SCharacter* placeholder = CharacterDictionary::find(movie, CorePlayer::kPlaceholderCharacterId);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->m_type, static_cast<uint32_t>(SCharacter::kSprite));
    for (SObject* node : {first, second}) {
        EXPECT_EQ(node->character, placeholder);
        EXPECT_EQ(node->parent.value(), root);
        EXPECT_TRUE(node->flags & SObject::PlacedByScript);
    }
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

TEST_F(FrameBroadcastTest, ActivationAndStageEventsReachTheirListeners)
{
    SObject* root = list->getRootNode();
    SObject* parentNode = newNode(root);
    SObject* childNode = newNode(parentNode);
    EventDispatcherObject* parent = displayObject(parentNode);
    EventDispatcherObject* child = displayObject(childNode);
    parentNode->setScriptObject(parent);
    childNode->setScriptObject(child);
    auto recordPhase = [this](const std::string& name) {
        return listener([this, name](EventObject* e) { calls.push_back(name + ":" + std::to_string(e->eventPhase)); });
    };
    listen(parent, "activate", recordPhase("activate"));
    listen(child, "deactivate", recordPhase("deactivate"));
    listen(stage, "resize", recordPhase("resize"));
    listen(stage, "mouseLeave", recordPhase("mouseLeave"));
    listen(parent, "added", recordPhase("added at parent"));
    listen(child, "addedToStage", recordPhase("addedToStage"));
    const std::string target = std::to_string(EventObject::kAtTarget);
    const std::string bubbling = std::to_string(EventObject::kBubblingPhase);

    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"activate", [&] { player->broadcastActivation(true); }, {"activate:" + target}},
        {"deactivate", [&] { player->broadcastActivation(false); }, {"deactivate:" + target}},
        {"one activation", [&] { player->dispatchActivation(parent, true); }, {"activate:" + target}},
        {"resize", [&] { player->dispatchStageResize(stage); }, {"resize:" + target}},
        {"mouse leave", [&] { player->dispatchMouseLeave(stage); }, {"mouseLeave:" + target}},
        {"added bubbles", [&] { player->dispatchDisplayEvent(childNode, DisplayPlayerServices::DisplayEvent::Added); },
         {"added at parent:" + bubbling}},
        {"added to stage",
         [&] { player->dispatchDisplayEvent(childNode, DisplayPlayerServices::DisplayEvent::AddedToStage); },
         {"addedToStage:" + target}},
        {"a node without object", [&] {
             player->dispatchDisplayEvent(newNode(root), DisplayPlayerServices::DisplayEvent::Added);
         }, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.run();
        EXPECT_EQ(calls, c.expected) << c.what;
    }
    EXPECT_EQ(player->m_mouseState, -1);
}

TEST_F(FrameBroadcastTest, RemovingASubtreeFromTheFrameBroadcastsTakesEveryObjectOfIt)
{
    SObject* root = list->getRootNode();
    SObject* top = newNode(root);
    SObject* inner = newNode(top);
    SObject* aside = newNode(root);
    for (SObject* node : {top, inner, aside}) {
        EventDispatcherObject* object = displayObject(node);
        node->setScriptObject(object);
        record(object, "enterFrame", "enterFrame");
        record(object, "exitFrame", "exitFrame");
    }
    EXPECT_FALSE(player->frameBroadcastsEmpty());
    player->removeFromFrameBroadcasts(top);
    EXPECT_EQ(liveCount(&list->enterFrameListeners), 1u);
    EXPECT_EQ(liveCount(&list->exitFrameListeners), 1u);
    player->removeFromFrameBroadcasts(aside);
    EXPECT_TRUE(player->frameBroadcastsEmpty());
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

TEST_F(FrameBroadcastTest, SoundCompleteIsRaisedOnTheCounterpartOnly)
{
    // A sound channel's counterpart is a plain dispatcher (EventDispatcher).
    constexpr int32_t kEventDispatcherClassId = 259;
    tolvane::ClassClosure* cls = toplevel->resolveClassById(kEventDispatcherClassId);
    ASSERT_NE(cls, nullptr);
    auto* counterpart = keep(tolvane::ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr()));
    auto* other = keep(tolvane::ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr()));
    record(counterpart, "soundComplete", "counterpart");
    record(other, "soundComplete", "other");
    player->raiseSoundComplete(counterpart);
    player->raiseSoundComplete(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"counterpart"}));
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

// The "enterFrame" calls of one table row: each carries the row's prefix,
// so that receivers earlier rows left listed are not compared.
// A row of the repeated-broadcast tables: what happens, and the calls of
// the broadcast it happens in and of the broadcasts after it.
template <class Kind>
struct BroadcastRow {
    const char* name;
    Kind kind;
    std::vector<std::string> during;
    std::vector<std::string> after;
};

struct RowCalls {
    explicit RowCalls(int row) : prefix(std::to_string(row) + ":") {}
    std::function<void(EventObject*)> recorder(const char* name)
    {
        return [this, name](EventObject*) { seen.push_back(prefix + name); };
    }
    // Clears the record, runs the broadcast and answers the row's calls.
    template <class Broadcast>
    std::vector<std::string> during(Broadcast&& broadcast)
    {
        seen.clear();
        broadcast();
        std::vector<std::string> plain;
        for (const std::string& s : seen)
            plain.push_back(s.substr(prefix.size()));
        return plain;
    }
    std::string prefix;
    std::vector<std::string> seen;
};

TEST_F(FrameBroadcastTest, RepeatedBroadcastsSeeListenerChangesMadeDuringTheWalk)
{
    // Three objects with one "enterFrame" listener each are broadcast to
    // until their listeners are well known, then the first receiver changes
    // listeners during one broadcast: what it changed on a later receiver
    // shows in that same broadcast, what it registered anew in the next.
    enum Action { kNothing, kRemoveThird, kAddToThird, kReplaceThird, kSecondThrows, kAddFourth, kRemoveItself };
    const BroadcastRow<Action> rows[] = {
        {"nothing", kNothing, {"a", "b", "c"}, {"a", "b", "c"}},
        {"the third's listener removed", kRemoveThird, {"a", "b"}, {"a", "b"}},
        {"a second listener on the third", kAddToThird, {"a", "b", "c", "c2"}, {"a", "b", "c", "c2"}},
        {"the third's listener replaced", kReplaceThird, {"a", "b", "c2"}, {"a", "b", "c2"}},
        {"the second throws", kSecondThrows, {"a", "b", "c"}, {"a", "b", "c"}},
        {"a fourth object listens", kAddFourth, {"a", "b", "c"}, {"a", "b", "c", "d"}},
        {"the first removes its own listener", kRemoveItself, {"a", "b", "c"}, {"b", "c"}},
    };
    SObject* root = list->getRootNode();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RowCalls rowCalls(index++);
        auto recorder = [&rowCalls](const char* name) { return rowCalls.recorder(name); };
        EventDispatcherObject* a = displayObject(newNode(root));
        EventDispatcherObject* b = displayObject(newNode(root));
        EventDispatcherObject* c = displayObject(newNode(root));
        EventDispatcherObject* d = displayObject(newNode(root));
        TestListener* lc = listener(recorder("c"));
        TestListener* lc2 = listener(recorder("c2"));
        TestListener* ld = listener(recorder("d"));
        bool armed = false;
        TestListener* la = nullptr;
        la = listener([&, row_action = row.kind](EventObject* e) {
            recorder("a")(e);
            if (!armed)
                return;
            armed = false;
            switch (row_action) {
            case kRemoveThird: unlisten(c, "enterFrame", lc); break;
            case kAddToThird: listen(c, "enterFrame", lc2); break;
            case kReplaceThird:
                unlisten(c, "enterFrame", lc);
                listen(c, "enterFrame", lc2);
                break;
            case kAddFourth: listen(d, "enterFrame", ld); break;
            case kRemoveItself: unlisten(a, "enterFrame", la); break;
            default: break;
            }
        });
        const bool throws = row.kind == kSecondThrows;
        listen(a, "enterFrame", la);
        listen(b, "enterFrame", listener([&, throws](EventObject* e) {
                   recorder("b")(e);
                   if (throws)
                       core->throwAtom(core->internConstantCString("thrown by b")->toAtom());
               }));
        listen(c, "enterFrame", lc);
        auto broadcast = [&] {
            return rowCalls.during([&] {
                EXPECT_EQ(enterFrameReports("thrown by b"), throws ? 1u : 0u) << "one report for each throw";
            });
        };
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(broadcast(), (std::vector<std::string>{"a", "b", "c"})) << "round " << round;
        armed = true;
        EXPECT_EQ(broadcast(), row.during);
        EXPECT_FALSE(armed);
        EXPECT_EQ(broadcast(), row.after);
        EXPECT_EQ(broadcast(), row.after) << "and again";
        // The row's objects leave the broadcasts.
        for (EventDispatcherObject* object : {a, b, c, d})
            player->broadcastRegistrar()->removeBroadcastListener(tolvane::BroadcastRegistrar::kEnterFrame, list,
                                                                  object, nullptr);
    }
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

TEST_F(FrameBroadcastTest, RepeatedBroadcastsSeeReceiversLeaveTheListWithoutListenerChanges)
{
    // Three objects with one "enterFrame" listener each are broadcast to
    // until the broadcast reuses what it knows of them; then a receiver
    // leaves the frame list, or is collected, with no listener table
    // changed. A receiver leaving during a broadcast still hears it (the
    // walk's receivers are fixed at its start, and held by it); one that
    // left before a broadcast is not called by it.
    enum Change { kLeavesBetween, kLeavesDuring, kCollectedBetween, kLeavesAndCollectedDuring };
    const BroadcastRow<Change> rows[] = {
        {"the second leaves the list between broadcasts", kLeavesBetween, {"a", "c"}, {"a", "c"}},
        {"the first takes the third off the list", kLeavesDuring, {"a", "b", "c"}, {"a", "b"}},
        {"the unreferenced second is collected between broadcasts", kCollectedBetween, {"a", "c"}, {"a", "c"}},
        {"the first takes the unreferenced third off the list and collects",
         kLeavesAndCollectedDuring,
         {"a", "b", "c"},
         {"a", "b"}},
    };
    SObject* root = list->getRootNode();
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RowCalls rowCalls(index++);
        auto recorder = [&rowCalls](const char* name) { return rowCalls.recorder(name); };
        // A listed object; an unreferenced one has no node (a node would
        // hold it) and is made out of this frame's sight.
        auto listed = [&](const char* name, bool referenced, SObject** nodeOut) {
            SObject* node = referenced ? newNode(root) : nullptr;
            EventDispatcherObject* object = displayObject(node, referenced);
            if (node)
                node->setScriptObject(object);
            listen(object, "enterFrame", listener(recorder(name)));
            if (nodeOut)
                *nodeOut = node;
            return reinterpret_cast<uintptr_t>(object) ^ 1;
        };
        bool armed = false;
        SObject* bNode = nullptr;
        uintptr_t cHidden = 0;
        SObject* aNode = newNode(root);
        EventDispatcherObject* a = displayObject(aNode);
        aNode->setScriptObject(a);
        listen(a, "enterFrame", listener([&, change = row.kind](EventObject* e) {
                   recorder("a")(e);
                   if (!armed)
                       return;
                   armed = false;
                   auto* c = reinterpret_cast<EventDispatcherObject*>(cHidden ^ 1);
                   player->broadcastRegistrar()->removeBroadcastListener(tolvane::BroadcastRegistrar::kEnterFrame,
                                                                         list, c, nullptr);
                   if (change == kLeavesAndCollectedDuring)
                       gc->collect(false);
               }));
        [&] { listed("b", row.kind != kCollectedBetween, &bNode); }();
        [&] { cHidden = listed("c", row.kind != kLeavesAndCollectedDuring, nullptr); }();
        auto broadcast = [&] { return rowCalls.during([&] { player->broadcastEnterFrame(stage); }); };
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(broadcast(), (std::vector<std::string>{"a", "b", "c"})) << "round " << round;
        switch (row.kind) {
        case kLeavesBetween: player->removeFromFrameBroadcasts(bNode); break;
        case kCollectedBetween: gc->collect(false); break;
        default: armed = true; break;
        }
        EXPECT_EQ(broadcast(), row.during);
        EXPECT_FALSE(armed);
        EXPECT_EQ(broadcast(), row.after);
        EXPECT_EQ(broadcast(), row.after) << "and again";
        // The row's listed objects leave the broadcasts.
        player->removeFromFrameBroadcasts(root);
        EXPECT_EQ(broadcast(), std::vector<std::string>{});
    }
}


TEST_F(FrameBroadcastTest, OtherBroadcastsHoldAReceiverTakenOffTheirListDuringTheWalk)
{
    // Three receivers of a "render", "activate" or "deactivate" broadcast;
    // the first takes the unreferenced third off the list and collects.
    // The third still hears this broadcast (its receivers are fixed at the
    // start and held by the walk, so it is not freed under it) and is gone
    // from the next one.
    auto* context = keep(new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr));
    SecurityContext* given[] = {context};
    struct Row {
        const char* type;
        tolvane::BroadcastRegistrar::Kind kind;
        std::function<void()> broadcast;
    };
    const Row rows[] = {
        {"render", tolvane::BroadcastRegistrar::kRender, [&] { player->broadcastRender(stage, given, 1); }},
        {"activate", tolvane::BroadcastRegistrar::kActivate, [&] { player->broadcastActivation(true); }},
        {"deactivate", tolvane::BroadcastRegistrar::kDeactivate, [&] { player->broadcastActivation(false); }},
    };
    SObject* root = list->getRootNode();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        RowCalls rowCalls(index++);
        // Registered for the row's broadcast; a render receiver is on the
        // stage (linked to a node that does not hold it).
        auto enlist = [&](EventDispatcherObject* object) {
            if (row.kind == tolvane::BroadcastRegistrar::kRender)
                list->addBroadcastListener(object, context);
        };
        auto unlist = [&](EventDispatcherObject* object) {
            player->broadcastRegistrar()->removeBroadcastListener(row.kind, list, object, context);
        };
        bool armed = false;
        uintptr_t cHidden = 0;
        EventDispatcherObject* a = displayObject(newNode(root));
        listen(a, row.type, listener([&](EventObject* e) {
                   rowCalls.recorder("a")(e);
                   if (!armed)
                       return;
                   armed = false;
                   unlist(reinterpret_cast<EventDispatcherObject*>(cHidden ^ 1));
                   gc->collect(false);
               }));
        enlist(a);
        EventDispatcherObject* b = displayObject(newNode(root));
        listen(b, row.type, listener(rowCalls.recorder("b")));
        enlist(b);
        // Made out of this frame's sight and referenced by nothing.
        [&] {
            EventDispatcherObject* c = displayObject(newNode(root), false);
            listen(c, row.type, listener(rowCalls.recorder("c")));
            enlist(c);
            cHidden = reinterpret_cast<uintptr_t>(c) ^ 1;
        }();
        auto broadcast = [&] { return rowCalls.during(row.broadcast); };
        EXPECT_EQ(broadcast(), (std::vector<std::string>{"a", "b", "c"}));
        armed = true;
        EXPECT_EQ(broadcast(), (std::vector<std::string>{"a", "b", "c"})) << "taken off during the walk";
        EXPECT_FALSE(armed);
        EXPECT_EQ(broadcast(), (std::vector<std::string>{"a", "b"})) << "gone from the next broadcast";
        // The row's receivers leave the broadcast.
        unlist(a);
        unlist(b);
        EXPECT_EQ(broadcast(), std::vector<std::string>{});
    }
}


TEST_F(FrameBroadcastTest, AFrameBroadcastIsOneScriptRunStartedByOneClockReading)
{
    // Each receiver's listener notes the script start time and the script
    // timer, then lets 30 ms pass: with one reading per broadcast every
    // listener sees the broadcast's start. The run arms the timer from that
    // reading unless an outer entry armed it, and disarms what it armed;
    // inside running script it leaves both alone.
    constexpr int32_t kUntouched = -12345;
    constexpr int32_t kLimit = 4000;
    core->setScriptTimeLimit(kLimit);
    struct Row {
        const char* what;
        uint32_t receivers;
        uint16_t callDepth;
        bool armedBefore;
    };
    const Row rows[] = {
        {"one receiver", 1, 0, false},
        {"four receivers", 4, 0, false},
        {"sixteen receivers", 16, 0, false},
        {"an outer entry armed the timer", 4, 0, true},
        {"called from running script", 4, 1, false},
    };
    SObject* root = list->getRootNode();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RowCalls rowCalls(index++);
        struct Seen {
            int32_t startTime;
            bool armed;
            int deadline;
        };
        std::vector<Seen> seen;
        std::vector<EventDispatcherObject*> receivers;
        for (uint32_t i = 0; i < row.receivers; ++i) {
            SObject* node = newNode(root);
            EventDispatcherObject* object = displayObject(node);
            node->setScriptObject(object);
            listen(object, "enterFrame", listener([&](EventObject*) {
                       tolvane::ScriptTimerBlock& timer = core->scriptTimer();
                       seen.push_back({player->m_scriptStartTime, timer.armed(), timer.deadline()});
                       clock.advanceMilliseconds(30);
                   }));
            receivers.push_back(object);
        }
        clock.advanceMilliseconds(1000);
        const int outerStart = getElapsedMilliseconds() - 500;
        if (row.armedBefore)
            core->scriptTimer().arm(outerStart);
        player->m_callDepth = row.callDepth;
        player->m_scriptStartTime = kUntouched;
        const int atStart = getElapsedMilliseconds();
        player->broadcastEnterFrame(stage);
        player->m_callDepth = 0;
        ASSERT_EQ(seen.size(), row.receivers);
        const bool runStarted = row.callDepth == 0;
        const int32_t expectedStart = runStarted ? atStart : kUntouched;
        const int expectedDeadline = elapsedDeadlineAfter(row.armedBefore ? outerStart : atStart, kLimit);
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE("receiver " + std::to_string(i));
            EXPECT_EQ(seen[i].startTime, expectedStart);
            EXPECT_EQ(seen[i].armed, runStarted || row.armedBefore);
            if (seen[i].armed) {
                EXPECT_EQ(seen[i].deadline, expectedDeadline);
            }
        }
        EXPECT_EQ(player->m_scriptStartTime, expectedStart);
        EXPECT_EQ(core->scriptTimer().armed(), row.armedBefore) << "what the broadcast armed is disarmed";
        core->scriptTimer().disarm();
        for (EventDispatcherObject* object : receivers)
            player->broadcastRegistrar()->removeBroadcastListener(tolvane::BroadcastRegistrar::kEnterFrame, list,
                                                                  object, nullptr);
    }
}

TEST_F(FrameBroadcastTest, AnEnterFrameListenerThatLoopsIsStoppedByTheScriptTimeout)
{
    // The second of three receivers loops; each pass lets a second go by,
    // runs the watchdog's check and polls for an interrupt as a compiled
    // loop does. The limit of 2 s from the broadcast's start stops it with
    // one reported 1502 on its third pass; the third receiver still runs,
    // and the next broadcast goes on with no report.
    constexpr int32_t kLimit = 2000;
    constexpr int kMostPasses = 10;
    core->setScriptTimeLimit(kLimit);
    SObject* root = list->getRootNode();
    bool looping = true;
    int passes = 0;
    auto receiver = [&](std::function<void(EventObject*)> behaviour) {
        SObject* node = newNode(root);
        EventDispatcherObject* object = displayObject(node);
        node->setScriptObject(object);
        listen(object, "enterFrame", listener(std::move(behaviour)));
    };
    receiver([&](EventObject*) { calls.push_back("a"); });
    receiver([&](EventObject*) {
        calls.push_back("b");
        while (looping) {
            if (++passes > kMostPasses) {
                looping = false;
                core->throwAtom(tolvane::kNullObjectAtom);
            }
            clock.advanceMilliseconds(tolvane::ScriptTimerBlock::kWatchPeriodMs);
            core->scriptTimer().check(getElapsedMilliseconds());
            core->checkInterrupt(toplevel);
        }
    });
    receiver([&](EventObject*) { calls.push_back("c"); });

    player->broadcastEnterFrame(stage);
    looping = false;
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(passes, kLimit / tolvane::ScriptTimerBlock::kWatchPeriodMs + 1);
    const std::string reported = trace->text;
    size_t count = 0;
    for (size_t at = reported.find("Error #1502"); at != std::string::npos; at = reported.find("Error #1502", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << reported;
    EXPECT_FALSE(core->scriptTimer().armed()) << "script returned to the player";
    EXPECT_EQ(core->interruptReason, 0u);

    calls.clear();
    player->broadcastEnterFrame(stage);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(trace->text, reported) << "nothing more reported";
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

// Loaders of the core's pending-completion list, as the walk at the end of
// a frame's queued work sees them: the list holds them by address only, so
// the test's stand-ins are plain records that the replaced answers read.
struct PendingLoaderStandIn {
    std::string name;
    bool handedOver = false;     // its content was handed over
    bool leavesWhenDone = true;  // initialising takes it off the list
    PendingLoaderStandIn* lists = nullptr;  // initialising lists this one
    bool listed = false;
    tolvane::LoaderObject* address() { return reinterpret_cast<tolvane::LoaderObject*>(this); }
};

struct PendingWalkAnswers {
    static tolvane::PlayerAvmCore*& core()
    {
        static tolvane::PlayerAvmCore* c = nullptr;
        return c;
    }
    static std::vector<std::string>*& calls()
    {
        static std::vector<std::string>* c = nullptr;
        return c;
    }
    PendingWalkAnswers(tolvane::PlayerAvmCore* c, std::vector<std::string>* out)
        : saved(LoaderNotifications::installed())
    {
        core() = c;
        calls() = out;
        answers.initialiseContent = [](tolvane::LoaderObject* loader) {
            auto* standIn = reinterpret_cast<PendingLoaderStandIn*>(loader);
            if (!standIn->handedOver)
                return false;
            calls()->push_back("init " + standIn->name);
            if (standIn->leavesWhenDone)
                core()->pendingCompletions.remove(loader);
            if (PendingLoaderStandIn* next = standIn->lists)
                core()->pendingCompletions.add(next->address(), &next->listed);
            return true;
        };
        LoaderNotifications::installed() = &answers;
    }
    ~PendingWalkAnswers()
    {
        LoaderNotifications::installed() = saved;
        core() = nullptr;
        calls() = nullptr;
    }
    LoaderNotifications answers{};
    const LoaderNotifications* saved;
};

// At the end of each frame's queued work, after "exitFrame", every listed
// loader whose content was handed over initialises, in list order; one
// whose content has not shown stays listed until a later frame; a loader
// listed during the walk is initialised in the same walk; a loader that
// stays listed after initialising is visited once per walk (the walk ends).
TEST_F(FrameBroadcastTest, TheFramesQueuedWorkEndsWithThePendingLoadersWhoseContentShows)
{
    record(stage, "exitFrame", "exitFrame");
    PendingLoaderStandIn a{"a", true}, b{"b", false}, c{"c", true}, d{"d", true}, e{"e", true, false};
    c.lists = &d;
    PendingWalkAnswers answers(core, &calls);
    for (PendingLoaderStandIn* loader : {&a, &b, &c, &e})
        core->pendingCompletions.add(loader->address(), &loader->listed);
    const auto listedNames = [&] {
        std::vector<std::string> names;
        for (size_t i = 0; i < core->pendingCompletions.size(); ++i)
            names.push_back(reinterpret_cast<PendingLoaderStandIn*>(core->pendingCompletions.at(i))->name);
        return names;
    };
    const struct Row {
        const char* frame;
        std::function<void()> before;
        std::vector<std::string> heard;
        std::vector<std::string> listed;
    } rows[] = {
        {"first frame", [] {}, {"exitFrame", "init a", "init c", "init e", "init d"}, {"b", "e"}},
        {"b's content has not shown", [] {}, {"exitFrame", "init e"}, {"b", "e"}},
        {"b's content shows", [&] { b.handedOver = true; e.handedOver = false; }, {"exitFrame", "init b"}, {"e"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        row.before();
        calls.clear();
        player->executeQueued();
        EXPECT_EQ(calls, row.heard);
        EXPECT_EQ(listedNames(), row.listed);
    }
    core->pendingCompletions.remove(e.address());
    EXPECT_FALSE(e.listed);
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

// Stage.invalidate's requests wait in the display list until the next
// screen update, which first sends "render" to the listeners the asking
// contexts reach and then forgets the requests: a drawing without requests
// sends nothing, and a request is answered once.
TEST_F(FrameBroadcastTest, ScreenUpdatesSendRenderOnceToTheRequestersListeners)
{
    auto* context = keep(new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr));
    EventDispatcherObject* onStage = displayObject(newNode(list->getRootNode()));
    record(onStage, "render", "render");
    list->addBroadcastListener(onStage, context);
    player->onScreen = [this] { calls.push_back("screen"); };
    const struct Row {
        const char* update;
        int requests;
        std::vector<std::string> heard;
    } rows[] = {
        {"nothing asked", 0, {"screen"}},
        {"asked once", 1, {"render", "screen"}},
        {"answered already", 0, {"screen"}},
        {"asked twice by one context", 2, {"render", "screen"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.update);
        for (int i = 0; i < row.requests; ++i)
            list->renderRequesters.push(gc, context);
        calls.clear();
        player->updateScreens();
        EXPECT_EQ(calls, row.heard);
        EXPECT_EQ(list->renderRequesters.count(), 0u);
    }
    player->onScreen = nullptr;
}

}  // namespace frame_broadcast_test

namespace frame_broadcast_test {

TEST_F(FrameBroadcastTest, AListenerThatAsksToQuitEndsTheWalkAtOnce)
{
    // The dispatch test is made once as a walk begins; what a listener can
    // change of it (the player quitting) still stops every later receiver,
    // also when the walk serves receivers from what the last one resolved.
    struct Case {
        const char* name;
        int quitBy;  // -1: nobody; kBefore: asked before the walk
        std::vector<std::string> expected;
    };
    constexpr int kBefore = 9;
    const Case cases[] = {
        {"nobody quits", -1, {"a", "b", "c"}},
        {"the first receiver quits", 0, {"a"}},
        {"the second receiver quits", 1, {"a", "b"}},
        {"the last receiver quits", 2, {"a", "b", "c"}},
        {"asked before the walk", kBefore, {}},
    };
    SObject* root = list->getRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool armed = false;
        std::vector<EventDispatcherObject*> receivers;
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            EventDispatcherObject* d = displayObject(newNode(root));
            receivers.push_back(d);
            listen(d, "enterFrame", listener([&, i, name = std::string(names[i])](EventObject*) {
                       calls.push_back(name);
                       if (armed && i == c.quitBy)
                           player->requestQuit();
                   }));
        }
        for (int round = 0; round < 3; ++round) {
            calls.clear();
            player->broadcastEnterFrame(stage);
            EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"})) << "warm-up round " << round;
        }
        armed = true;
        if (c.quitBy == kBefore)
            player->requestQuit();
        calls.clear();
        player->broadcastEnterFrame(stage);
        EXPECT_EQ(calls, c.expected);
        if (c.quitBy >= 0) {
            calls.clear();
            player->broadcastEnterFrame(stage);
            EXPECT_TRUE(calls.empty()) << "nothing reaches script while the player quits";
        }
        player->setQuitRequested(false);
        armed = false;
        calls.clear();
        player->broadcastEnterFrame(stage);
        EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"})) << "and everything once it no longer does";
        leaveBroadcast(tolvane::BroadcastRegistrar::kEnterFrame, receivers);
    }
}

TEST_F(FrameBroadcastTest, TheEventHandedOnKeepsEveryReceiversCountWhole)
{
    // The one event of a walk points its target and current target at each
    // receiver in turn: each receiver's counted references go up by two
    // while the event names it and back when the event moves on, whatever
    // the count (none, one, the highest that two more leave unsaturated,
    // saturated), and a kept event keeps its two until it goes.
    struct Case {
        const char* name;
        int counts;  // counted references each receiver starts with; -1: saturated
        int keptBy;
    };
    const Case cases[] = {
        {"no counted reference", 0, -1},
        {"one", 1, -1},
        {"one, the second keeps the event", 1, 1},
        {"no counted reference, the first keeps the event", 0, 0},
        {"two short of saturation", 251, -1},
        {"two short of saturation, the last keeps the event", 251, 2},
        {"saturated", -1, -1},
        {"saturated, the first keeps the event", -1, 0},
    };
    SObject* root = list->getRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EventDispatcherObject*> receivers;
        std::vector<uint32_t> during;
        EventObject* kept = nullptr;
        for (int i = 0; i < 3; ++i) {
            EventDispatcherObject* d = displayObject(newNode(root));  // the test's root holds it
            // keep() counted one.
            d->decrementRef();
            const int extra = c.counts < 0 ? 300 : c.counts;
            for (int n = 0; n < extra; ++n)
                d->incrementRef();
            receivers.push_back(d);
            listen(d, "exitFrame", listener([&, d, i](EventObject* e) {
                       during.push_back(d->refCount());
                       if (i == c.keptBy) {
                           kept = e;
                           e->incrementRef();
                       }
                   }));
        }
        std::vector<uint32_t> before;
        for (EventDispatcherObject* d : receivers) {
            before.push_back(d->refCount());
            EXPECT_EQ(d->isSticky(), c.counts < 0);
        }
        for (int round = 0; round < 2; ++round) {
            during.clear();
            player->broadcastExitFrame(stage);
            ASSERT_EQ(during.size(), receivers.size()) << "round " << round;
            for (size_t i = 0; i < receivers.size(); ++i) {
                const bool saturated = c.counts < 0;
                EXPECT_EQ(receivers[i]->isSticky(), saturated) << "round " << round << ", " << i;
                EXPECT_EQ(during[i], saturated ? before[i] : before[i] + 2) << "round " << round << ", " << i;
                const uint32_t keptNow = !saturated && static_cast<int>(i) == c.keptBy ? 2 : 0;
                EXPECT_EQ(receivers[i]->refCount(), saturated ? before[i] : before[i] + keptNow)
                    << "round " << round << ", " << i;
            }
            if (kept) {
                EXPECT_EQ(kept->target.value(), receivers[c.keptBy]);
                // The kept event goes; what it named is counted down.
                kept->decrementRef();
                delete kept;
                kept = nullptr;
                for (size_t i = 0; i < receivers.size(); ++i)
                    EXPECT_EQ(receivers[i]->refCount(), before[i]) << "after the kept event went, " << i;
            }
        }
        leaveBroadcast(tolvane::BroadcastRegistrar::kExitFrame, receivers);
    }
}


TEST_F(FrameBroadcastTest, AReceiverKnownFromEarlierWalksIsServedAsItStandsNow)
{
    // Three receivers are broadcast to until the walk serves them from what
    // it kept of them; then one of them may be given a target override. Each
    // listener sees the event aimed at its object's effective target, made
    // by its object's own toplevel, in every round (a weak listener as well
    // as a strong one; a receiver of a second toplevel between two of this
    // one's).
    struct Case {
        const char* name;
        bool weak;
        int otherToplevelAt;  // the receiver made in a second toplevel; -1: none
        int overriddenAt;     // the receiver given a target override after the warm-up; -1: none
    };
    const Case cases[] = {
        {"strong listeners", false, -1, -1},
        {"weak listeners", true, -1, -1},
        {"the middle receiver of another toplevel", false, 1, -1},
        {"the middle receiver of another toplevel, weak listeners", true, 1, -1},
        {"the first receiver given a target override", false, -1, 0},
        {"the last receiver given a target override, weak listeners", true, -1, 2},
    };
    tolvane::PlayerToplevel* second = keep(core->newToplevel(nullptr));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, toplevel);
    SObject* root = list->getRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            tolvane::ScriptObject* target;
            tolvane::ScriptObject* currentTarget;
            tolvane::Toplevel* eventToplevel;
        };
        std::vector<Seen> seen;
        std::vector<EventDispatcherObject*> receivers;
        for (int i = 0; i < 3; ++i) {
            tolvane::PlayerToplevel* own = i == c.otherToplevelAt ? second : toplevel;
            tolvane::ClassClosure* cls = own->resolveClassById(EventDispatcherObject::kDisplayObjectClassId);
            auto* d = keep(tolvane::makeStandIn<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr()));
            linked->nodes[d] = newNode(root);
            ASSERT_EQ(d->toplevel(), own);
            receivers.push_back(d);
            TestListener* f = listener([&seen](EventObject* e) {
                seen.push_back({e->target.value(), e->currentTarget.value(), e->toplevel()});
            });
            tolvane::MethodFrameGuard running(core, toplevel->codeContext());
            d->addEventListener(core->internConstantCString("enterFrame"), f, false, 0, c.weak);
        }
        EventDispatcherObject* stand = displayObject(nullptr);
        std::vector<tolvane::ScriptObject*> expected(receivers.begin(), receivers.end());
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (round == 3 && c.overriddenAt >= 0) {
                receivers[c.overriddenAt]->ctor(stand);
                expected[c.overriddenAt] = stand;
            }
            seen.clear();
            player->broadcastEnterFrame(stage);
            ASSERT_EQ(seen.size(), receivers.size());
            for (size_t i = 0; i < receivers.size(); ++i) {
                EXPECT_EQ(seen[i].target, expected[i]) << i;
                EXPECT_EQ(seen[i].currentTarget, expected[i]) << i;
                EXPECT_EQ(seen[i].eventToplevel, receivers[i]->toplevel()) << i;
            }
        }
        leaveBroadcast(tolvane::BroadcastRegistrar::kEnterFrame, receivers);
    }
}


TEST_F(FrameBroadcastTest, ABroadcastStartedByAListenerLeavesTheOuterWalksReceiversWhole)
{
    // Three receivers are broadcast to until the walk serves them from what
    // it kept of them; then the first one's listener starts a broadcast of
    // the same event once. The inner walk calls every receiver, the outer
    // one goes on with the second and third as they stand, and later
    // broadcasts are as before the nesting (or show what changed in it).
    // An error leaving the first listener after its inner walk grew the
    // list is reported once, and the outer walk goes on.
    enum Inner { kPlain, kSecondThrows, kSecondRemovesThird, kFirstAddsFourthThenThrows };
    struct Case {
        const char* name;
        Inner inner;
        std::vector<std::string> during;
        std::vector<std::string> after;
        size_t reports;
    };
    const Case cases[] = {
        {"nothing else", kPlain, {"a", "a", "b", "c", "b", "c"}, {"a", "b", "c"}, 0},
        {"the second throws in both walks", kSecondThrows, {"a", "a", "b", "c", "b", "c"}, {"a", "b", "c"}, 2},
        {"the second removes the third's listener in the inner walk", kSecondRemovesThird, {"a", "a", "b", "b"},
         {"a", "b"}, 0},
        {"the first adds a fourth receiver, nests, then throws", kFirstAddsFourthThenThrows,
         {"a", "a", "b", "c", "d", "b", "c"}, {"a", "b", "c", "d"}, 1},
    };
    SObject* root = list->getRootNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        bool nest = false;
        bool armed = false;
        EventDispatcherObject* a = displayObject(newNode(root));
        EventDispatcherObject* b = displayObject(newNode(root));
        EventDispatcherObject* third = displayObject(newNode(root));
        EventDispatcherObject* fourth = displayObject(newNode(root));
        TestListener* lc = listener([&seen](EventObject*) { seen.push_back("c"); });
        TestListener* ld = listener([&seen](EventObject*) { seen.push_back("d"); });
        listen(a, "enterFrame", listener([&](EventObject*) {
                   seen.push_back("a");
                   if (!nest)
                       return;
                   nest = false;
                   if (c.inner == kFirstAddsFourthThenThrows)
                       listen(fourth, "enterFrame", ld);
                   armed = true;
                   player->broadcastEnterFrame(stage);
                   armed = false;
                   if (c.inner == kFirstAddsFourthThenThrows)
                       core->throwAtom(core->internConstantCString("thrown by a")->toAtom());
               }));
        listen(b, "enterFrame", listener([&](EventObject*) {
                   seen.push_back("b");
                   if (c.inner == kSecondRemovesThird && armed)
                       unlisten(third, "enterFrame", lc);
                   if (c.inner == kSecondThrows)
                       core->throwAtom(core->internConstantCString("thrown by b")->toAtom());
               }));
        listen(third, "enterFrame", lc);
        auto broadcast = [&](size_t reports) {
            seen.clear();
            EXPECT_EQ(enterFrameReports("thrown by "), reports);
            return seen;
        };
        const size_t throwsEachRound = c.inner == kSecondThrows ? 1 : 0;
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(broadcast(throwsEachRound), (std::vector<std::string>{"a", "b", "c"})) << "round " << round;
        nest = true;
        EXPECT_EQ(broadcast(c.reports), c.during);
        EXPECT_FALSE(nest);
        EXPECT_EQ(broadcast(throwsEachRound), c.after);
        EXPECT_EQ(broadcast(throwsEachRound), c.after) << "and again";
        leaveBroadcast(tolvane::BroadcastRegistrar::kEnterFrame, {a, b, third, fourth});
    }
}

}  // namespace frame_broadcast_test
