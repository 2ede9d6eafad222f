// Dispatch over the real display list: display objects of the API classes on
// nodes of a headless player's display list (the stage's root node, a
// container, a sprite). The path collected from the target's node, the
// phases along it with the application's dispatcher and the Stage, the
// Stage's listeners of another domain, and uncaught errors routed along the
// chain of loaders of a movie.
#include "tests/api/display/DisplayFixture.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/RenderContextList.h"
#include "player/swf/SCharacter.h"
#include "vm/core/Exception.h"
#include "vm/gc/GCWeakRef.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
namespace display_path_test {

constexpr int32_t kKeyboardEventClassId = 276;
constexpr int32_t kIOErrorEventClassId = 419;
constexpr int32_t kUncaughtErrorEventsClassId = 351;
constexpr int32_t kNativeApplicationClassId = 374;
// A forced access decision that refuses.
constexpr int32_t kRefuse = 2;

// Stands for NativeApplication's class while its natives are missing: a
// construction gives a plain dispatcher, which becomes the core's
// application dispatcher.
// It adds no fields, so no slot of the class traits it is made with can fall
// on a field of its own.
class ApplicationStandInClass final : public ClassClosure {
public:
    explicit ApplicationStandInClass(VTable* cvtable) : ClassClosure(cvtable) {}
    static constexpr int32_t kDispatcherClassId = 259;  // EventDispatcher's pinned id
    Atom construct(int32_t, Atom*) override
    {
        ClassClosure* dispatcherClass =
            static_cast<PlayerToplevel*>(toplevel())->resolveClassById(kDispatcherClassId);
        return ClassClosure::createSized<EventDispatcherObject>(dispatcherClass->ivtable(),
                                                                dispatcherClass->prototypePtr())
            ->toAtom();
    }
};

// The loader natives' answers, from tables the test fills.
class TestLoaderChain final : public LoaderChainSource {
public:
    EventDispatcherObject* loaderInfoOfContent(ScriptObject* root) override { return find(infos, root); }
    EventDispatcherObject* loaderOfLoaderInfo(EventDispatcherObject* info) override { return find(loaders, info); }
    EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* owner) override { return find(errors, owner); }

    std::map<const ScriptObject*, EventDispatcherObject*> infos;
    std::map<const ScriptObject*, EventDispatcherObject*> loaders;
    std::map<const ScriptObject*, EventDispatcherObject*> errors;

private:
    static EventDispatcherObject* find(const std::map<const ScriptObject*, EventDispatcherObject*>& table,
                                       const ScriptObject* key)
    {
        const auto found = table.find(key);
        return found == table.end() ? nullptr : found->second;
    }
};

class DisplayPathTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_movieCodeRoot = std::make_unique<Krgc::GCRoot>(gc, &m_movieCode, sizeof m_movieCode);
        // The one stage of the player, made by the core on the stage root
        // (content may not construct a Stage).
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = core->createStageObject(toplevel, runningContext, player->mainDisplayList());
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        theStage = dynamic_cast<ContainerObject*>(made);
        ASSERT_NE(theStage, nullptr);
        keep(theStage);
        ASSERT_EQ(theStage->node(), stageRoot());
        box = container(stageRoot());
        sprite = interactive(box->node());
    }
    void TearDown() override
    {
        if (core)
            core->loaderChainSource = nullptr;
        m_movieCode = nullptr;
        m_movieCodeRoot.reset();
        DisplayFixture::TearDown();
    }

    // The script objects of the path's nodes, in order.
    static std::vector<ScriptObject*> objectsOf(const PropagationPath& path)
    {
        std::vector<ScriptObject*> objects;
        for (uint32_t i = 0; i < path.count(); ++i) {
            auto* node = static_cast<SObject*>(path.at(i)->get());
            objects.push_back(node ? node->getScriptObject() : nullptr);
        }
        return objects;
    }

    // A listener that records "label:phase".
    TestListener* recording(const std::string& label)
    {
        return listener([this, label](EventObject* e) { calls.push_back(label + ":" + std::to_string(e->eventPhase)); });
    }
    // Registers under the running code of the context (the test's own by
    // default).
    void add(EventDispatcherObject* d, const char* type, ScriptObject* f, bool capture,
             PlayerCodeContext* context = nullptr)
    {
        const Thrown thrown = run([&] { d->addEventListener(name(type), f, capture, 0, false); }, context);
        EXPECT_FALSE(thrown.raised) << thrown.message;
    }
    EventObject* newEvent(int32_t classId, const char* type, bool bubbles)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EventObject* made = nullptr;
        const Thrown thrown = run(
            [&] { made = dynamic_cast<EventObject*>(toplevel->constructWithSignature(cls, "Sbb", name(type), bubbles ? 1 : 0, 0)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_NE(made, nullptr);
        return keep(made);
    }
    // The core's application dispatcher, made through a stand-in class.
    EventDispatcherObject* makeApplication()
    {
        // Made as large as the class traits lay out (their native part is
        // larger than the stand-in, which adds nothing to a class object).
        VTable* cvtable = eventClass->vtable;
        const Traits* traits = cvtable->traits;
        EXPECT_GE(traits->instanceSize(), sizeof(ApplicationStandInClass));
        auto* standIn = new (core->gc, traits->instanceSize() - sizeof(ApplicationStandInClass), Krgc::GC::kZero)
            ApplicationStandInClass(cvtable);
        toplevel->setApiClass(kNativeApplicationClassId, keep(standIn));
        const Thrown thrown = run([&] { core->createNativeApplication(toplevel, name("2.6"), 0, false); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return dynamic_cast<EventDispatcherObject*>(core->applicationDispatcher());
    }

    // A code context of the test's own security context whose movie is the
    // given one.
    PlayerCodeContext* codeContextOfMovie(ScriptPlayer* movie)
    {
        CodeContext* api = toplevel->codeContext();
        auto* made = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), movie, ownContext);
        m_movieCode = made;
        return made;
    }

    ContainerObject* theStage = nullptr;
    ContainerObject* box = nullptr;
    InteractiveObject* sprite = nullptr;
    std::vector<std::string> calls;

private:
    // The code context of codeContextOfMovie, rooted while the test runs.
    PlayerCodeContext* m_movieCode = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_movieCodeRoot;
};

// The path from a target's node up: to the stage's root node on the stage,
// else as far as the parents can reach each other; it ends at a parent of
// another domain, at a node without an object, and after a parent whose
// flag word holds the path-end bit.
TEST_F(DisplayPathTest, ThePathRunsFromTheTargetUpAsFarAsItMayReach)
{
    SecurityContext* closed = securityContext(kRefuse);
    struct Scene {
        DisplayObject* target;
        std::vector<ScriptObject*> expected;
    };
    const struct {
        const char* what;
        std::function<Scene()> build;
    } rows[] = {
        {"on the stage", [&] { return Scene{sprite, {sprite, box, theStage}}; }},
        {"off the stage",
         [&] {
             ContainerObject* loose = container();
             DisplayObject* inner = displayObject(loose->node());
             return Scene{inner, {inner, loose}};
         }},
        {"a parent of another domain ends it",
         [&] {
             ContainerObject* foreign = container(stageRoot());
             foreign->setSecurityContext(closed);
             DisplayObject* inner = displayObject(foreign->node());
             return Scene{inner, {inner}};
         }},
        {"a parent with the path-end bit ends it after itself",
         [&] {
             ContainerObject* holder = container(stageRoot());
             holder->setFlags(holder->flags() | EventDispatcherObject::kPathEndFlag);
             DisplayObject* inner = displayObject(holder->node());
             return Scene{inner, {inner, holder}};
         }},
        {"a node without an object ends it",
         [&] {
             SObject* bare = placedNode(box->node());
             DisplayObject* inner = displayObject(bare);
             return Scene{inner, {inner}};
         }},
        {"a target without a node has none", [&] {
             DisplayObject* detached = displayObject();
             detached->setNode(nullptr);
             return Scene{detached, {}};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Scene scene = row.build();
        PropagationPath path(gc);
        path.append(gc->weakRefFor(stageRoot()));  // cleared first
        scene.target->collectPropagationPath(&path);
        EXPECT_EQ(objectsOf(path), scene.expected);
    }
    EXPECT_EQ(EventDispatcherObject::stageObjectOfNode(sprite->node()), theStage);
    EXPECT_EQ(EventDispatcherObject::stageObjectOfNode(container()->node()), nullptr);
}

// Whether an object is on the stage, and the roll chain of the mouse: the
// nodes from the object up to the stage's root, ending before an ancestor of
// another domain; none off the stage.
TEST_F(DisplayPathTest, TheRollChainClimbsToTheStageWhileTheDomainsMeet)
{
    SecurityContext* closed = securityContext(kRefuse);
    ContainerObject* foreign = container(stageRoot());
    foreign->setSecurityContext(closed);
    DisplayObject* underForeign = displayObject(foreign->node());
    ContainerObject* loose = container();
    DisplayObject* offStage = displayObject(loose->node());
    const struct {
        const char* what;
        DisplayObject* object;
        bool onStage;
        std::vector<ScriptObject*> chain;
    } rows[] = {
        {"on the stage", sprite, true, {sprite, box, theStage}},
        {"the stage itself", theStage, true, {theStage}},
        {"below a parent of another domain", underForeign, true, {underForeign}},
        {"off the stage", offStage, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.object->isDisplayObjectOnStage(), row.onStage);
        PropagationPath chain(gc);
        EventDispatcherObject::collectRollChain(row.object, &chain);
        EXPECT_EQ(objectsOf(chain), row.chain);
    }
    EXPECT_FALSE(dispatcher(kEventDispatcherClassId)->isDisplayObjectOnStage());
    PropagationPath none(gc);
    EventDispatcherObject::collectRollChain(nullptr, &none);
    EXPECT_EQ(none.count(), 0u);
}

// A dispatcher whose display list is the one the test gives it (kept in a
// side table: no member of its own).
class RenderTestObject final : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    DisplayList* getBroadcastPlayer() override
    {
        const auto found = lists().find(this);
        return found == lists().end() ? nullptr : found->second;
    }
    static std::map<const RenderTestObject*, DisplayList*>& lists()
    {
        static std::map<const RenderTestObject*, DisplayList*> table;
        return table;
    }
};

// Records the render registrations as "object-label@context-label".
class RenderRegistrar final : public BroadcastRegistrar {
public:
    void addBroadcastListener(Kind kind, DisplayList* list, ScriptObject* object, SecurityContext* context) override
    {
        log.push_back(labels[object] + "@" + labels[context] + (kind == kRender && list == expectedList ? "" : "?"));
    }
    void removeBroadcastListener(Kind, DisplayList*, ScriptObject*, SecurityContext*) override { log.push_back("-"); }
    DisplayList* playerDisplayList() override { return nullptr; }

    std::map<const void*, std::string> labels;
    DisplayList* expectedList = nullptr;
    std::vector<std::string> log;
};

// A subtree entering a display list hands the render registrations its
// objects kept to their lists: each object after its children, the
// children first to last, contexts in the order they were added; an object
// still without a list keeps its own.
TEST_F(DisplayPathTest, RenderRegistrationsMoveToTheListChildrenFirst)
{
    RenderRegistrar registrar;
    core->broadcastRegistrar = &registrar;
    DisplayList* list = player->mainDisplayList();
    registrar.expectedList = list;
    SecurityContext* a = securityContext(SecurityContext::kForceAllow);
    SecurityContext* b = securityContext(SecurityContext::kForceAllow);
    registrar.labels[a] = "a";
    registrar.labels[b] = "b";
    ClassClosure* cls = toplevel->resolveClassById(kEventDispatcherClassId);
    // top: first (with inner below it), unlisted, last.
    SObject* topNode = newNode(nullptr);
    std::map<std::string, RenderTestObject*> objects;
    auto object = [&](const std::string& label, SObject* node, std::vector<SecurityContext*> contexts, bool listed) {
        auto* made = keep(ClassClosure::createSized<RenderTestObject>(cls->ivtable(), cls->prototypePtr()));
        node->setScriptObject(made);
        if (listed)
            RenderTestObject::lists()[made] = list;
        registrar.labels[made] = label;
        add(made, "x", recording(label), false);
        made->listenerTables()->renderContexts = RenderContextList::create(gc);
        for (SecurityContext* context : contexts)
            made->listenerTables()->renderContexts->add(context);
        objects[label] = made;
        return node;
    };
    object("top", topNode, {a}, true);
    SObject* firstNode = object("first", newNode(topNode), {b, a}, true);
    object("inner", newNode(firstNode), {a}, true);
    newNode(topNode);  // a node without an object
    object("unlisted", newNode(topNode), {b}, false);
    object("last", newNode(topNode), {}, true);

    objects["top"]->transferRenderRegistrations(topNode);
    EXPECT_EQ(registrar.log, (std::vector<std::string>{"inner@a", "first@b", "first@a", "top@a"}));
    for (const char* moved : {"top", "first", "inner", "last"})
        EXPECT_EQ(objects[moved]->listenerTables()->renderContexts.value(), nullptr) << moved;
    ASSERT_NE(objects["unlisted"]->listenerTables()->renderContexts.value(), nullptr);
    EXPECT_EQ(objects["unlisted"]->listenerTables()->renderContexts->count(), 1u);
    core->broadcastRegistrar = nullptr;
    RenderTestObject::lists().clear();
}

// The native dispatch along the collected path, as one table: the phases in
// order, the Stage as its own target, the application's dispatcher around a
// keyboard event unless the path ends early, and a targeted event again.
TEST_F(DisplayPathTest, TheNativeDispatchWalksTheCollectedPath)
{
    EventDispatcherObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    ContainerObject* holder = container(stageRoot());
    holder->setFlags(holder->flags() | EventDispatcherObject::kPathEndFlag);
    InteractiveObject* held = interactive(holder->node());
    for (const char* type : {"x", "keyDown"}) {
        add(application, type, recording("app-capture"), true);
        add(application, type, recording("app"), false);
        add(theStage, type, recording("stage-capture"), true);
        add(theStage, type, recording("stage"), false);
        add(box, type, recording("container-capture"), true);
        add(box, type, recording("container"), false);
        add(holder, type, recording("holder-capture"), true);
        add(holder, type, recording("holder"), false);
        add(sprite, type, recording("sprite"), false);
        add(held, type, recording("held"), false);
    }
    const struct {
        const char* what;
        EventDispatcherObject* target;
        int32_t classId;
        const char* type;
        bool bubbles;
        std::vector<std::string> expected;
    } rows[] = {
        {"a sprite's event", sprite, kEventClassId, "x", true,
         {"stage-capture:1", "container-capture:1", "sprite:2", "container:3", "stage:3"}},
        {"not bubbling", sprite, kEventClassId, "x", false, {"stage-capture:1", "container-capture:1", "sprite:2"}},
        {"the Stage's own event", theStage, kEventClassId, "x", true, {"stage-capture:1", "stage:2"}},
        {"a keyboard event goes past the application first and last", sprite, kKeyboardEventClassId, "keyDown", true,
         {"app-capture:1", "stage-capture:1", "container-capture:1", "sprite:2", "container:3", "stage:3", "app:3"}},
        {"a keyboard event that does not bubble meets the application at target phase", sprite, kKeyboardEventClassId,
         "keyDown", false, {"app-capture:1", "stage-capture:1", "container-capture:1", "sprite:2", "app:2"}},
        {"a path that ends early keeps the application out", held, kKeyboardEventClassId, "keyDown", true,
         {"holder-capture:1", "held:2", "holder:3"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        EventObject* e = newEvent(row.classId, row.type, row.bubbles);
        bool result = false;
        const Thrown thrown = run([&] { result = row.target->dispatchEventFunction(e); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_TRUE(result);
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(e->get_target(), row.target->toAtom());
        // Once targeted, the event goes nowhere again.
        calls.clear();
        EXPECT_TRUE(row.target->dispatchEventFunction(e));
        EXPECT_TRUE(calls.empty());
    }
    // willTrigger sees the application's listeners too.
    EXPECT_TRUE(displayObject()->willTriggerInternal(name("keyDown")->toAtom(), false, nullptr));
    EXPECT_FALSE(displayObject()->willTriggerInternal(name("nobody")->toAtom(), false, nullptr));
}

// The Stage's listeners of code that cannot reach the target's domain do
// not see its events; its own domain's do, and the filter is the Stage's
// alone.
TEST_F(DisplayPathTest, StageListenersOfAnotherDomainDoNotSeeAnInaccessibleTarget)
{
    SecurityContext* closed = securityContext(kRefuse);
    PlayerCodeContext* closedCode = codeContextFor(closed);
    ContainerObject* closedStage = theStage;  // the player's one stage, in the closed domain here
    InteractiveObject* closedSprite = interactive(closedStage->node());
    closedStage->setSecurityContext(closed);
    closedSprite->setSecurityContext(closed);
    add(closedStage, "x", recording("stage-own-domain"), false, closedCode);
    add(closedStage, "x", recording("stage-other-domain"), false);
    add(closedSprite, "x", recording("sprite-other-domain"), false);
    EventObject* e = newEvent(kEventClassId, "x", true);
    const Thrown thrown = run([&] { closedSprite->dispatchEventFunction(e); }, closedCode);
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(calls, (std::vector<std::string>{"sprite-other-domain:2", "stage-own-domain:3"}));
}

// Uncaught errors of a movie loaded by a Loader inside the root movie's
// content travel: the outer LoaderInfo and the Loader capturing, the movie's
// own LoaderInfo at target, then back out.
class UncaughtErrorRoutingTest : public DisplayPathTest {
protected:
    void SetUp() override
    {
        DisplayPathTest::SetUp();
        if (HasFatalFailure())
            return;
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &m_held, sizeof m_held);
        // The root movie's content, a Loader in it, and the loaded movie's
        // content under the Loader.
        outerRoot = container(stageRoot());
        loader = container(outerRoot->node());
        innerRoot = container(loader->node());
        m_held.movie = new (gc) ScriptPlayer(player.get());
        m_outerCharacter = std::make_unique<SCharacter>(m_held.movie, 1, 97, 0);
        m_innerCharacter = std::make_unique<SCharacter>(m_held.movie, 2, 98, 0);
        outerRoot->node()->character = m_outerCharacter.get();
        innerRoot->node()->character = m_innerCharacter.get();
        m_held.movie->setRootNode(innerRoot->node());

        outerInfo = dispatcher(kEventDispatcherClassId);
        innerInfo = dispatcher(kEventDispatcherClassId);
        chain.infos = {{outerRoot, outerInfo}, {innerRoot, innerInfo}};
        chain.loaders = {{innerInfo, loader}};
        for (EventDispatcherObject* owner : {static_cast<EventDispatcherObject*>(outerInfo),
                                             static_cast<EventDispatcherObject*>(innerInfo),
                                             static_cast<EventDispatcherObject*>(loader)})
            chain.errors[owner] = dispatcher(kUncaughtErrorEventsClassId);
        core->loaderChainSource = &chain;
    }
    void TearDown() override
    {
        if (outerRoot) {
            outerRoot->node()->character = nullptr;
            innerRoot->node()->character = nullptr;
        }
        if (m_held.movie)
            m_held.movie->setRootNode(nullptr);
        m_held = {};
        m_heldRoot.reset();
        DisplayPathTest::TearDown();
    }

    EventDispatcherObject* errorsOf(EventDispatcherObject* owner) { return chain.errors[owner]; }
    // Registers an "uncaughtError" listener on the owner's uncaughtErrorEvents.
    void onUncaught(EventDispatcherObject* owner, TestListener* f, bool capture = false)
    {
        add(errorsOf(owner), "uncaughtError", f, capture);
    }
    // Offers the value as an uncaught error of the loaded movie; true while
    // it stays unhandled.
    bool offer(Atom value, SecurityContext* context)
    {
        return EventDispatcherObject::raiseUncaughtError(core, toplevel, context, m_held.movie, value);
    }

    ContainerObject* outerRoot = nullptr;
    ContainerObject* loader = nullptr;
    ContainerObject* innerRoot = nullptr;
    EventDispatcherObject* outerInfo = nullptr;
    EventDispatcherObject* innerInfo = nullptr;
    TestLoaderChain chain;

    struct Held {
        ScriptPlayer* movie;
    };
    Held m_held = {};

private:
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
    std::unique_ptr<SCharacter> m_outerCharacter;
    std::unique_ptr<SCharacter> m_innerCharacter;
};

TEST_F(UncaughtErrorRoutingTest, TheErrorTravelsTheLoaderChainAndTheFlagsEndIt)
{
    enum Act { kNothing, kPrevent, kStop, kStopImmediate, kThrow };
    struct Step {
        EventDispatcherObject* owner;
        const char* label;
        bool capture;
    };
    const Step steps[] = {
        {outerInfo, "outer-info-capture", true}, {loader, "loader-capture", true},
        {innerInfo, "inner-info", false},         {loader, "loader", false},
        {outerInfo, "outer-info", false},         {outerInfo, "outer-info-second", false},
    };
    // What the listener of each label does in the current row.
    std::map<std::string, Act> acts;
    Atom seenError = kUndefinedAtom;
    for (const Step& step : steps) {
        const std::string label = step.label;
        onUncaught(step.owner, listener([&, label](EventObject* e) {
                       calls.push_back(label + ":" + std::to_string(e->eventPhase));
                       seenError = toplevel->getPublicProperty(e, "error");
                       EXPECT_EQ(e->get_target(), innerInfo->toAtom());
                       switch (acts[label]) {
                       case kPrevent: e->preventDefault(); break;
                       case kStop: e->stopPropagation(); break;
                       case kStopImmediate: e->stopImmediatePropagation(); break;
                       case kThrow: core->throwAtom(name("thrown by a listener")->toAtom()); break;
                       case kNothing: break;
                       }
                   }),
                   step.capture);
    }
    const std::vector<std::string> all = {"outer-info-capture:1", "loader-capture:1", "inner-info:2",
                                          "loader:3",             "outer-info:3",     "outer-info-second:3"};
    const struct {
        const char* what;
        std::map<std::string, Act> acts;
        bool unhandled;
        std::vector<std::string> expected;
    } rows[] = {
        {"nobody prevents it", {}, true, all},
        {"a listener prevents it", {{"loader", kPrevent}}, false, all},
        {"stopPropagation ends it after that member", {{"loader-capture", kStop}}, true,
         {"outer-info-capture:1", "loader-capture:1"}},
        {"stopImmediatePropagation ends it at once", {{"outer-info", kStopImmediate}}, true,
         {"outer-info-capture:1", "loader-capture:1", "inner-info:2", "loader:3", "outer-info:3"}},
        {"a listener's error is dropped and the walk goes on", {{"inner-info", kThrow}}, true, all},
    };
    const Atom error = name("the error")->toAtom();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        acts = row.acts;
        const std::string console = consoleText();
        EXPECT_EQ(offer(error, ownContext), row.unhandled);
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(seenError, error);
        EXPECT_EQ(consoleText(), console) << "nothing reported";
    }
}

TEST_F(UncaughtErrorRoutingTest, MembersThatCannotReachTheErrorAreLeftOutAndNoCountNoRouting)
{
    onUncaught(outerInfo, recording("outer-info"));
    onUncaught(loader, recording("loader"));
    onUncaught(innerInfo, recording("inner-info"));
    const Atom error = name("e")->toAtom();
    // The error of a closed domain: the Loader, whose domain cannot reach
    // it, is left out of its link; the outer content of that same domain
    // takes part.
    SecurityContext* closed = securityContext(kRefuse);
    outerRoot->setSecurityContext(closed);
    EXPECT_TRUE(offer(error, closed));
    EXPECT_EQ(calls, (std::vector<std::string>{"inner-info:2", "outer-info:3"}));
    SecurityContext* open = securityContext(SecurityContext::kForceAllow);
    // No context, no listener count, or no chain source: nothing is routed.
    calls.clear();
    EXPECT_TRUE(offer(error, nullptr));
    EXPECT_TRUE(calls.empty());
    core->loaderChainSource = nullptr;
    EXPECT_TRUE(offer(error, open));
    EXPECT_TRUE(calls.empty());
    core->loaderChainSource = &chain;
    const int32_t listeners = core->uncaughtErrorListeners();
    core->setUncaughtErrorListeners(0);
    EXPECT_TRUE(offer(error, open));
    EXPECT_TRUE(calls.empty());
    core->setUncaughtErrorListeners(listeners);
}

// The core's report offers a thrown value first; a handled one writes
// nothing. An error event nobody hears is offered the same way before its
// console line.
TEST_F(UncaughtErrorRoutingTest, ReportsAreOfferedToScriptBeforeTheConsole)
{
    bool prevent = false;
    onUncaught(innerInfo, listener([&](EventObject* e) {
                   calls.push_back("inner-info");
                   if (prevent)
                       e->preventDefault();
               }));
    // The movie of the running code is the one the error belongs to.
    PlayerCodeContext* movieCode = codeContextOfMovie(m_held.movie);
    const struct {
        const char* what;
        bool prevent;
        bool written;
    } rows[] = {{"unhandled", false, true}, {"handled", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prevent = row.prevent;
        calls.clear();
        std::string console = consoleText();
        run([&] { core->reportUncaughtError(Exception::create(core, name("plain")->toAtom()), toplevel, ownContext); },
            movieCode);
        EXPECT_EQ(calls, std::vector<std::string>{"inner-info"});
        EXPECT_EQ(consoleText() != console, row.written);

        // An IOErrorEvent nobody hears, dispatched from script.
        calls.clear();
        console = consoleText();
        // Made by the movie's code: its errors are the movie's.
        EventDispatcherObject* source = nullptr;
        run([&] { source = dispatcher(kEventDispatcherClassId); }, movieCode);
        ClassClosure* cls = toplevel->resolveClassById(kIOErrorEventClassId);
        EventObject* e = nullptr;
        run([&] {
            e = dynamic_cast<EventObject*>(toplevel->constructWithSignature(
                cls, "SbbSi", name("ioError"), 0, 0, core->formatErrorMessage(2032), 2032));
        });
        ASSERT_NE(e, nullptr);
        keep(e);
        run([&] { EXPECT_TRUE(source->dispatchEventFunction(e)); }, movieCode);
        EXPECT_EQ(calls, std::vector<std::string>{"inner-info"});
        const std::string line = "Error #2044: Unhandled ioError:. text=Error #2032: Stream Error.\n";
        EXPECT_EQ(consoleText() == console + line, row.written) << consoleText().substr(console.size());
    }
}

// The error and status events that native code raises and nobody hears
// are offered to script as uncaught errors: a listener that prevents the
// default leaves the console quiet, one that does not lets the line out.
TEST_F(UncaughtErrorRoutingTest, UnheardNativeErrorEventsAreOfferedToScriptBeforeTheConsole)
{
    bool prevent = false;
    onUncaught(innerInfo, listener([&](EventObject* e) {
                   calls.push_back("heard");
                   if (prevent)
                       e->preventDefault();
               }));
    PlayerCodeContext* movieCode = codeContextOfMovie(m_held.movie);
    // Made by the movie's code: its errors are the movie's.
    EventDispatcherObject* source = nullptr;
    run([&] { source = dispatcher(kEventDispatcherClassId); }, movieCode);
    ASSERT_NE(source, nullptr);
    ScriptObject* info = keep(toplevel->objectClass->newScriptObjectInstance());
    toplevel->setPublicProperty(info, "code", core->newStringFromUtf8CString("NetConnection.Connect.Failed")->toAtom());
    toplevel->setPublicProperty(info, "level", core->newStringFromUtf8CString("error")->toAtom());
    const struct {
        const char* what;
        std::function<void()> raise;
    } helpers[] = {
        {"ioError",
         [&] {
             source->dispatchIOErrorEvent(name("ioError"), false, false, 2032,
                                          core->newStringFromUtf8CString("http://a.example/f.xml"));
         }},
        {"securityError", [&] { source->dispatchSecurityErrorEvent(2048, nullptr, nullptr, nullptr); }},
        {"netStatus of level error", [&] { source->dispatchNetStatusEvent(name("netStatus"), false, false, info); }},
    };
    for (const auto& helper : helpers) {
        for (const bool prevented : {false, true}) {
            SCOPED_TRACE(std::string(helper.what) + (prevented ? ", prevented" : ", not prevented"));
            prevent = prevented;
            calls.clear();
            const std::string console = consoleText();
            run(helper.raise, movieCode);
            EXPECT_EQ(calls, std::vector<std::string>{"heard"});
            const std::string written = consoleText().substr(console.size());
            if (prevented)
                EXPECT_EQ(written, "");
            else
                EXPECT_NE(written.find("Error #2044"), std::string::npos) << written;
        }
    }
}

}  // namespace display_path_test
}  // namespace tolvane
