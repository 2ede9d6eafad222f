// The compiled members of Stage (the refused display-object properties, the
// owner check in front of the container and dispatcher members, the members
// without one, the focus, orientation and aspect-ratio argument checks),
// FocusDirection's constants, and InteractiveObject's constructor and
// context-menu property and handler, called as content calls them; the
// edit menu of selectable text (its ContextMenu with configured clipboard
// items, the fixed menu of five edit items, the refresh of the handler).
#include "tests/library/api/EventClassesFixture.h"

#include "api.ids.h"
#include "library/api/display/MenuClasses.h"
#include "library/api/events/EventPattern.h"
#include "tests/api/display/FakeTextEditor.h"

#include "api/display/StageObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/render/StageViewClient.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContext.h"
#include "vm/core/MethodFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace stage_classes_test {

// These ids go to construct() and resolveClassById(), so a test can make or look up a class
// without its name.
constexpr int32_t kSpriteId = 431;
constexpr int32_t kMovieClipId = 437;
constexpr int32_t kInteractiveObjectId = 406;
constexpr int32_t kMouseEventId = 266;
// Passed to setForcedDecision() for both contexts. Because owner and stranger get the same
// decision, a call that works for one and fails for the other shows that the stage compares who is
// calling and does not just read the decision.
constexpr int32_t kRefuse = 2;

// Records the orientation settings the stage passes on.
class OrientationView final : public coreplayer::StageViewClient {
public:
    bool isFullScreen() const override { return false; }
    bool isInteractiveFullScreen() const override { return false; }
    void setFullScreen(bool, bool) override {}
    void contentSize(int32_t* width, int32_t* height) const override { *width = *height = 0; }
    bool windowSize(int32_t*, int32_t*) const override { return false; }
    void screenPixelSize(int32_t* width, int32_t* height) const override { *width = *height = 0; }
    int32_t orientationClass() const override { return 0; }
    void resizeWindow(int32_t, int32_t, bool) override {}
    // Hands back the last value stored by setOrientation(), so a test sees its own setting when it
    // reads the orientation.
    std::string orientation() const override { return orientationSet; }
    void setOrientation(const std::string& value) override { orientationSet = value; }
    void setAspectRatio(const std::string& value) override { aspectRatioSet = value; }
    std::string deviceOrientation() const override { return "default"; }
    bool autoOrients() const override { return false; }
    void setAutoOrients(bool) override {}
    std::vector<std::string> supportedOrientations() const override { return {}; }

    // Starts at a value that the argument test does not accept in any of its rows, so "upsideDown"
    // at the end can only have come through setOrientation().
    std::string orientationSet = "default";
    // Empty until setAspectRatio() is reached, which makes a value that was not passed on visible
    // as an empty string.
    std::string aspectRatioSet;
};

// Makes one stage owned by the code context owner() and offers a second context, stranger(). The
// helpers ending in As push a frame of the chosen context before touching an object, so the same
// member can be tried from both sides of the owner check.
class StageClassesTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because gc, core, toplevel and player used below come from
        // it. A fatal failure there only returns from its own SetUp, so it has to be asked for
        // here before these are used.
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The root is registered over the still empty struct before the contexts are allocated, so
        // each one is visible to the collector from the moment it is stored. The fixture's own
        // memory is otherwise not something the collector is told about.
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
        m_contexts.owner = codeContextFor(kRefuse);
        m_contexts.stranger = codeContextFor(kRefuse);
        // Installed before the stage is made, and as a bare pointer to a member of this fixture,
        // which is why TearDown() has to take it back.
        player->setStageViewClient(&view);
        ScriptObject* made = nullptr;
        // The stage is created while code of the owner runs and is also given the owner's context.
        // An error is caught in r, so the assertion below can print its class and id.
        const Raised r = as(owner(), [&] {
            made = core->createStageObject(toplevel, owner(), player->mainDisplayList());
        });
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        // Gives null when another class was created, which the assertion then stops on instead of
        // letting tests use a wrongly typed stage.
        stage = dynamic_cast<StageObject*>(made);
        ASSERT_NE(stage, nullptr);
        keep(stage);
    }
    // googletest runs this even when SetUp() failed fatally, so it must cope with a null player
    // and an unset root. The view is unhooked and the contexts are cleared first, and the base
    // fixture goes last because its objects are still used here.
    void TearDown() override
    {
        if (player)
            player->setStageViewClient(nullptr);
        // The pointers are dropped while the root still covers them, so the struct holds no stale
        // contexts once the root is gone.
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
    }

    // Each call builds a new security context with the forced decision and a new code context over
    // the toplevel's domain environment. Two calls with the same argument therefore give contexts
    // that differ in identity only, which is what the owner check tests rely on.
    PlayerCodeContext* codeContextFor(int32_t decision)
    {
        auto* security =
            new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        security->setForcedDecision(decision);
        CodeContext* api = toplevel->codeContext();
        // The const_cast is needed because the constructor takes a non-const pointer to the
        // version set.
        return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
    }
    PlayerCodeContext* owner() { return m_contexts.owner; }
    PlayerCodeContext* stranger() { return m_contexts.stranger; }

    // The body run as code of the context.
    Raised as(PlayerCodeContext* context, const std::function<void()>& body)
    {
        // The guard lives until the return value is made, so the whole body runs under the frame
        // of the context. raised() turns an error into a value inside that scope, before the frame
        // is left.
        MethodFrameGuard running(core, context);
        return raised(body);
    }
    // stage.name(args...) as code of the context; the error, if any.
    Raised callAs(PlayerCodeContext* context, ScriptObject* object, const char* name, const std::vector<Atom>& args)
    {
        // The property lookup happens inside the same frame and the same raised() as the call, so
        // an error from either step is reported in one result.
        MethodFrameGuard running(core, context);
        return raised([&] {
            const Atom function = toplevel->getPublicProperty(object, name);
            // The receiver takes the first place and the arguments follow. For addEventListener
            // with two arguments argv has three entries while the count passed to call() is two.
            std::vector<Atom> argv{object->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            // A member that is missing or null is reported as error 1006 in the result, rather
            // than being converted to an object and called.
            if (!isNonNullObject(function))
                toplevel->throwTypeError(1006);
            atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
        });
    }
    // Asks through the script method as the owner. The frame is needed here because call() is used
    // directly and not through as().
    bool listensForContextMenu(ScriptObject* object)
    {
        MethodFrameGuard running(core, owner());
        return core->atomToBoolean(call(object, "hasEventListener", {str("contextMenu")}));
    }
    Raised writeAs(PlayerCodeContext* context, ScriptObject* object, const char* name, Atom value)
    {
        return as(context, [&] { toplevel->setPublicProperty(object, name, value); });
    }
    // For reads that are expected to work: an error fails the test but does not stop it, and the
    // caller then gets undefined. A read that should raise goes through as() instead.
    Atom readAs(PlayerCodeContext* context, ScriptObject* object, const char* name)
    {
        Atom value = kUndefinedAtom;
        const Raised r = as(context, [&] { value = toplevel->getPublicProperty(object, name); });
        EXPECT_FALSE(r.raised) << name << ": " << r.className << " " << r.id;
        return value;
    }
    // Constructs with no arguments under the context's frame. The check is not fatal, so a caller
    // that goes on to use the object has to allow for null.
    ScriptObject* makeAs(PlayerCodeContext* context, int32_t classId)
    {
        MethodFrameGuard running(core, context);
        ScriptObject* made = construct(classId, {});
        EXPECT_FALSE(lastError.raised) << classId << ": " << lastError.className << " " << lastError.id;
        return made;
    }

    // A script-made display object gets a node of its own, as placement
    // leaves it (this headless player makes none).
    void placeOnNewNode(ScriptObject* object)
    {
        auto* node = new (gc) SObject();
        matrixSetIdentity(&node->matrix, nullptr);
        // The scales are percentages, so 100 agrees with the identity matrix set just before.
        node->xScalePercent = node->yScalePercent = 100;
        node->flags |= SObject::Visible;
        // An unchecked cast: the caller must pass a display object.
        static_cast<DisplayObject*>(object)->setNode(node);
    }

    OrientationView view;
    StageObject* stage = nullptr;

private:
    // Holds nothing but collected pointers, so one root of sizeof m_contexts bytes covers both. A
    // new collected pointer added here is covered without another root.
    struct Contexts {
        PlayerCodeContext* owner;
        PlayerCodeContext* stranger;
    } m_contexts = {};
    // Refers to the address of m_contexts, so it must be released before the fixture goes away.
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

TEST_F(StageClassesTest, RefusedPropertiesRaise2071AndLeaveTheStageAsItWas)
{
    // Read before any write is tried, to be compared again after the loop.
    const double x = core->atomToNumber(readAs(owner(), stage, "x"));
    const double alpha = core->atomToNumber(readAs(owner(), stage, "alpha"));
    // Most rows carry a value that would suit the property, such as 5 for x or false for visible,
    // so the error is about the property and not about a failed conversion. The object-valued rows
    // use null.
    const struct {
        const char* name;
        Atom value;
    } refused[] = {
        {"x", num(5)},           {"y", num(5)},           {"alpha", num(0.5)},     {"name", str("root")},
        {"width", num(100)},     {"height", num(100)},    {"visible", boolean(false)}, {"rotation", num(90)},
        {"scaleX", num(2)},      {"mask", kNullObjectAtom}, {"tabIndex", integer(3)}, {"mouseEnabled", boolean(false)},
        {"contextMenu", kNullObjectAtom}, {"z", num(1)},   {"filters", kNullObjectAtom}, {"blendMode", str("add")},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        // Written as the owner on purpose: these properties refuse even the code the stage belongs
        // to.
        const Raised r = writeAs(owner(), stage, row.name, row.value);
        EXPECT_EQ(r.className, "IllegalOperationError");
        EXPECT_EQ(r.id, 2071);
    }
    // A setter that stored its value and raised afterwards would pass the loop. It would be caught
    // here, with x reading 5 or alpha reading 0.5.
    EXPECT_EQ(core->atomToNumber(readAs(owner(), stage, "x")), x);
    EXPECT_EQ(core->atomToNumber(readAs(owner(), stage, "alpha")), alpha);
    // textSnapshot is refused on reading already, unlike x and alpha, which were read above
    // without an error.
    const Raised snapshot = as(owner(), [&] { toplevel->getPublicProperty(stage, "textSnapshot"); });
    EXPECT_EQ(snapshot.className, "IllegalOperationError");
    EXPECT_EQ(snapshot.id, 2071);
    // The owner may read the width through the owner check.
    EXPECT_FALSE(as(owner(), [&] { toplevel->getPublicProperty(stage, "width"); }).raised);
}

// The calls build on each other: the stage starts with no children, gets the sprite at index 0,
// keeps it through the refused calls and loses it at the end. Moving a call changes which indexes
// are valid for those after it.
TEST_F(StageClassesTest, OwnerCheckedMembersRefuseAnotherSandboxWhileOthersRunNoCheck)
{
    ScriptObject* sprite = keep(makeAs(owner(), kSpriteId));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(stage->node(), nullptr);
    // The stage has a node from its creation, but the sprite needs one made for it before it can
    // go into the display list.
    placeOnNewNode(sprite);
    // Only some function object is needed as a listener, and toString is one that is at hand. No
    // resize event is dispatched in this test.
    Atom listener = toplevel->getPublicProperty(sprite, "toString");
    // Owner-checked: SecurityError 2070 for the stranger, fine for the owner.
    const struct {
        const char* name;
        std::vector<Atom> args;
    } checked[] = {
        {"addEventListener", {str("resize"), listener}},
        {"hasEventListener", {str("resize")}},
        {"willTrigger", {str("resize")}},
        {"addChild", {sprite->toAtom()}},
    };
    // The arguments are valid ones, so the calls have no other reason to fail and the id must be
    // that of the owner check.
    for (const auto& row : checked) {
        SCOPED_TRACE(row.name);
        const Raised r = callAs(stranger(), stage, row.name, row.args);
        EXPECT_EQ(r.className, "SecurityError");
        EXPECT_EQ(r.id, 2070);
    }
    const Raised count = as(stranger(), [&] { toplevel->getPublicProperty(stage, "numChildren"); });
    EXPECT_EQ(count.id, 2070);
    // Still 0, which shows that the stranger's addChild was refused before the child was linked
    // in.
    EXPECT_EQ(core->atomToInt32(readAs(owner(), stage, "numChildren")), 0);
    // The very call that was refused in the table, now made by the owner. From here on index 0 is
    // the only valid one.
    EXPECT_FALSE(callAs(owner(), stage, "addChild", {sprite->toAtom()}).raised);
    EXPECT_EQ(core->atomToInt32(readAs(owner(), stage, "numChildren")), 1);

    // No check of the stage's own: the container's errors come through.
    Raised r = callAs(stranger(), stage, "getChildAt", {integer(7)});
    // With one child, index 7 is out of range. A stranger getting 2006 instead of 2070 shows that
    // the call went past the stage to the container's own range check.
    EXPECT_EQ(r.className, "RangeError");
    EXPECT_EQ(r.id, 2006);
    // Null is turned down by the container's argument check, again without the stranger being
    // noticed.
    r = callAs(stranger(), stage, "getChildIndex", {kNullObjectAtom});
    EXPECT_EQ(r.className, "TypeError");
    EXPECT_EQ(r.id, 2007);
    // removeChildAt checks the index first, then the child's sandbox.
    r = callAs(owner(), stage, "removeChildAt", {integer(3)});
    // The owner is used here so that the sandbox cannot be the cause: index 3 is simply beyond the
    // single child.
    EXPECT_EQ(r.id, 2006);
    // Now the index is valid and the caller is not. The id is 2047 and not 2070, so the refusal is
    // a different one from the owner check of the table above.
    r = callAs(stranger(), stage, "removeChildAt", {integer(0)});
    EXPECT_EQ(r.className, "SecurityError");
    EXPECT_EQ(r.id, 2047);
    // The child is still there, so the refusal came before the removal.
    EXPECT_EQ(core->atomToInt32(readAs(owner(), stage, "numChildren")), 1);
    EXPECT_EQ(callAs(owner(), stage, "removeChildAt", {integer(0)}).raised, false);
    EXPECT_EQ(core->atomToInt32(readAs(owner(), stage, "numChildren")), 0);
}

TEST_F(StageClassesTest, FocusOrientationAndAspectRatioArgumentsAreCheckedExactly)
{
    ScriptObject* sprite = keep(makeAs(owner(), kSpriteId));
    // For each method the last row is an accepted one. That order matters, because the checks
    // after the loop look at what the last accepted call left behind.
    const struct {
        const char* method;
        std::vector<Atom> args;
        bool accepted;
    } rows[] = {
        {"assignFocus", {sprite->toAtom(), str("TOP")}, false},
        {"assignFocus", {sprite->toAtom(), kNullObjectAtom}, false},
        {"assignFocus", {sprite->toAtom(), str("top")}, true},
        {"assignFocus", {kNullObjectAtom, str("none")}, true},
        {"setOrientation", {str("Default")}, false},
        {"setOrientation", {kNullObjectAtom}, false},
        {"setOrientation", {str("upsideDown")}, true},
        {"setAspectRatio", {str("square")}, false},
        {"setAspectRatio", {str("landscape")}, true},
    };
    for (const auto& row : rows) {
        // Method names repeat, so the row's index is added to the trace. The pointer difference
        // gives it, for example 2 for the first accepted assignFocus.
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(&row - rows));
        const Raised r = callAs(owner(), stage, row.method, row.args);
        if (row.accepted) {
            EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        } else {
            // Wrong case and null give the same error as an unknown word: "TOP" fails where "top"
            // passes, and "Default" fails although "default" is an orientation the view itself
            // reports.
            EXPECT_EQ(r.className, "ArgumentError");
            EXPECT_EQ(r.id, 2004);
        }
    }
    // The accepted ones reached their natives: the last focus request was
    // null, the orientation and aspect ratio reached the view.
    EXPECT_EQ(player->mainDisplayList()->focusNode.value(), nullptr);
    EXPECT_EQ(view.orientationSet, "upsideDown");
    // "square" was tried before "landscape" and must not have replaced it or been kept.
    EXPECT_EQ(view.aspectRatioSet, "landscape");
    // readAs() also fails on an error, so this asks for a plain null and not a refusal.
    EXPECT_EQ(readAs(owner(), stage, "nativeWindow"), kNullObjectAtom);
}

TEST_F(StageClassesTest, FocusDirectionConstants)
{
    ScriptObject* directions = apiClass("zinth.display.FocusDirection");
    // Fatal, since the loop below reads from the object.
    ASSERT_NE(directions, nullptr);
    const struct {
        const char* name;
        const char* value;
    } rows[] = {{"TOP", "top"}, {"BOTTOM", "bottom"}, {"NONE", "none"}};
    for (const auto& row : rows)
        EXPECT_EQ(printed(read(directions, row.name)), row.value) << row.name;
}

TEST_F(StageClassesTest, ContainersGetNoContextMenuListenerUntilAMenuIsAssigned)
{
    for (int32_t id : {kSpriteId, kMovieClipId}) {
        SCOPED_TRACE(id);
        ScriptObject* object = keep(makeAs(owner(), id));
        ASSERT_NE(object, nullptr);
        // Taken before contextMenu is touched at all, so it shows what construction alone leaves
        // registered.
        EXPECT_FALSE(listensForContextMenu(object));
        // Nothing is built for an object that is not selectable text.
        EXPECT_EQ(readAs(owner(), object, "contextMenu"), kNullObjectAtom);

        ScriptObject* menu = keep(constructNamed("zinth.display.NativeMenu", {}));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(writeAs(owner(), object, "contextMenu", menu->toAtom()).raised);
        // Comparing atoms checks that the same menu object comes back, not merely an equal one.
        EXPECT_EQ(readAs(owner(), object, "contextMenu"), menu->toAtom());
        // Assigning the menu is the only step between this and the earlier negative answer, so the
        // setter is what adds the listener.
        EXPECT_TRUE(listensForContextMenu(object));
        EXPECT_FALSE(writeAs(owner(), object, "contextMenu", kNullObjectAtom).raised);
        EXPECT_EQ(readAs(owner(), object, "contextMenu"), kNullObjectAtom);
    }
}

TEST_F(StageClassesTest, ConstructingInteractiveObjectItselfRaises2012AndRegistersNothing)
{
    ClassClosure* cls = toplevel->resolveClassById(kInteractiveObjectId);
    ASSERT_NE(cls, nullptr);
    const Raised r = as(owner(), [&] {
        // The receiver's place holds the class itself and the argument count is 0, so the error
        // cannot stem from surplus arguments.
        Atom argv[1] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_EQ(r.className, "ArgumentError");
    EXPECT_EQ(r.id, 2012);
}

// Sends two contextMenu events through a child in a parent: one while the child has a menu and one
// after the menu was taken away. The recorded owner and the parent's listener must change in
// opposite ways.
TEST_F(StageClassesTest, TheContextMenuHandlerRecordsTheOwnerAndStopsTheEvent)
{
    ScriptObject* parent = keep(makeAs(owner(), kSpriteId));
    ScriptObject* child = keep(makeAs(owner(), kSpriteId));
    placeOnNewNode(parent);
    placeOnNewNode(child);
    ASSERT_FALSE(callAs(owner(), parent, "addChild", {child->toAtom()}).raised);
    ScriptObject* menu = keep(constructNamed("zinth.display.NativeMenu", {}));
    ASSERT_FALSE(writeAs(owner(), child, "contextMenu", menu->toAtom()).raised);

    // Captured by reference in the listener, so it counts the events that get up to the parent
    // during this test body.
    int parentCalls = 0;
    listen(static_cast<EventDispatcherObject*>(parent), "contextMenu", [&](EventObject*) { ++parentCalls; });
    // The event has to bubble. Otherwise the parent would not hear it in either case, and a count
    // of 0 would say nothing about the handler stopping it.
    EventObject* event = newEvent(kMouseEventId, {str("contextMenu"), boolean(true), boolean(true)});
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(callAs(owner(), child, "dispatchEvent", {event->toAtom()}).raised);
    // What is recorded is the object that carries the menu, not the menu and not the parent.
    EXPECT_EQ(player->contextMenuOwner(), child);
    EXPECT_EQ(parentCalls, 0);

    // Without a menu the event goes on up.
    player->setContextMenuOwner(nullptr);
    // Clearing the menu is the one difference from the first dispatch. The owner was set to null
    // just before, so a value found later would have to come from the second event.
    ASSERT_FALSE(writeAs(owner(), child, "contextMenu", kNullObjectAtom).raised);
    // A new event is used because the first one has already been stopped.
    EventObject* second = newEvent(kMouseEventId, {str("contextMenu"), boolean(true), boolean(true)});
    EXPECT_FALSE(callAs(owner(), child, "dispatchEvent", {second->toAtom()}).raised);
    EXPECT_EQ(player->contextMenuOwner(), nullptr);
    EXPECT_EQ(parentCalls, 1);
}

// The menu of selectable text: an object whose node carries a text editor
// that is rich text, focused on the main display list so that the edit
// queries reach the same editor.
class SelectableTextMenuTest : public StageClassesTest {
protected:
    using FakeEditor = fake_text_editor::FakeEditor;

    void SetUp() override
    {
        StageClassesTest::SetUp();
        if (HasFatalFailure())
            return;
        // Registered once over the pointer field, so every editor that selectableText() stores
        // there later is covered as well.
        m_editorRoot = std::make_unique<Krgc::GCRoot>(gc, &m_editor, sizeof m_editor);
        // The two hooks belong to the class and not to an object, so they would carry over into
        // other tests if TearDown() did not clear them.
        InteractiveObject::textEditorQueries() = &fake_text_editor::kFakeEditorQueries;
        // Records each key in the order asked and returns a label made from it, so EDIT__CUT gives
        // "label EDIT__CUT".
        InteractiveObject::editStringSource() = [](CorePlayer*, const char* key) {
            askedLabels().push_back(key);
            return std::string("label ") + key;
        };
        // Both lists outlive a single test, so each test starts by emptying them.
        fake_text_editor::askedCommands().clear();
        askedLabels().clear();
    }
    // Takes the fake editor out from the outside in: first the focus, then the node's link to it,
    // then the hooks that know how to query it, and last the rooted pointer. The base TearDown()
    // comes after, since the player is still needed for the focus.
    void TearDown() override
    {
        if (DisplayList* list = player ? player->mainDisplayList() : nullptr)
            list->focusNode = nullptr;
        // The field is null when a test did not call selectableText() or when SetUp() stopped
        // early.
        if (m_field && m_field->node())
            m_field->node()->setEditText(nullptr);
        m_field = nullptr;
        InteractiveObject::textEditorQueries() = nullptr;
        InteractiveObject::editStringSource() = nullptr;
        m_editor = nullptr;
        m_editorRoot.reset();
        StageClassesTest::TearDown();
    }
    static std::vector<std::string>& askedLabels()
    {
        // A function-local static, so the label hook can reach it without capturing the fixture.
        static std::vector<std::string> asked;
        return asked;
    }
    // A sprite standing for a selectable text field (rich says whether its
    // editor reports rich text), focused, with cut and paste possible.
    InteractiveObject* selectableText(bool rich)
    {
        // One field at a time: the one before gives its editor up.
        if (m_field && m_field->node())
            m_field->node()->setEditText(nullptr);
        ScriptObject* made = keep(makeAs(owner(), kSpriteId));
        placeOnNewNode(made);
        m_field = static_cast<InteractiveObject*>(made);
        SObject* node = m_field->node();
        node->setRenderRecord(player->mainDisplayList()->getRootNode()->renderRecord);
        // Stored straight into the rooted field, so the editor is already held while it is being
        // set up and before the node refers to it.
        m_editor = new (gc) FakeEditor;
        m_editor->richText = rich;
        // Only cut and paste are switched on here. Copy and clear are left as the fake editor has
        // them.
        m_editor->allowed[InteractiveObject::kEditCut] = true;
        m_editor->allowed[InteractiveObject::kEditPaste] = true;
        // The cast only changes the pointer's type. The object stays a FakeEditor and may be used
        // only through the queries installed in SetUp(); code treating it as a real RichEdit would
        // misread its memory.
        node->setEditText(reinterpret_cast<RichEdit*>(m_editor));
        player->mainDisplayList()->focusNode = node;
        return m_field;
    }
    // The expected record of one refresh: four questions in this order, with none for select all.
    static std::vector<int32_t> clipboardQueries()
    {
        return {InteractiveObject::kEditCut, InteractiveObject::kEditCopy, InteractiveObject::kEditPaste,
                InteractiveObject::kEditClear};
    }
    // Null and undefined both give the text "null", so a missing menu shows as a readable mismatch
    // instead of a failed conversion.
    std::string classOf(Atom value)
    {
        return isNonNullObject(value) ? text(atomToObject(value)->traits()->name()) : std::string("null");
    }

    // Read by the collector through m_editorRoot, so it has to stay at the address given there.
    FakeEditor* m_editor = nullptr;

private:
    InteractiveObject* m_field = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_editorRoot;
};

// Selectable text builds a ContextMenu on the first read and configures its
// clipboard items from the text's state (cut, copy, paste, clear asked in
// that order); later reads return it unchanged; null clears it and the next
// read builds another. Other objects read null and ask nothing.
TEST_F(SelectableTextMenuTest, SelectableTextBuildsOneContextMenuWithConfiguredClipboardItems)
{
    InteractiveObject* field = selectableText(true);
    const Atom first = readAs(owner(), field, "contextMenu");
    EXPECT_EQ(classOf(first), "ContextMenu");
    EXPECT_EQ(fake_text_editor::askedCommands(), clipboardQueries());
    // The fixed edit menu was not built: ContextMenu offers clipboard items.
    EXPECT_TRUE(askedLabels().empty());
    // The slot is filled by the fixed menu, so a null here confirms, along with the empty label
    // list, that the other builder did not run.
    EXPECT_EQ(field->slots._cutItem, nullptr);

    // Emptied so that the next check sees only what the second read asks.
    fake_text_editor::askedCommands().clear();
    EXPECT_EQ(readAs(owner(), field, "contextMenu"), first);
    EXPECT_TRUE(fake_text_editor::askedCommands().empty());

    EXPECT_FALSE(writeAs(owner(), field, "contextMenu", kNullObjectAtom).raised);
    const Atom second = readAs(owner(), field, "contextMenu");
    EXPECT_EQ(classOf(second), "ContextMenu");
    EXPECT_NE(second, first);
    // The list was empty before the menu was cleared, so four entries mean one configuration and
    // not an addition to earlier ones.
    EXPECT_EQ(fake_text_editor::askedCommands(), clipboardQueries());

    // Text that is not rich builds nothing.
    InteractiveObject* plain = selectableText(false);
    // selectableText() gave the first field's editor up, so from here a question could only
    // concern the plain text.
    fake_text_editor::askedCommands().clear();
    EXPECT_EQ(readAs(owner(), plain, "contextMenu"), kNullObjectAtom);
    EXPECT_TRUE(fake_text_editor::askedCommands().empty());
}

// The handler refreshes the clipboard items of selectable text before it
// records the owner's menu as shown; a prevented event does nothing at all.
TEST_F(SelectableTextMenuTest, TheHandlerRefreshesSelectableTextUnlessPrevented)
{
    const struct Row {
        const char* name;
        bool prevented;
        bool ownerRecorded;
        std::vector<int32_t> asked;
    } rows[] = {
        {"prevented", true, false, {}},
        {"shown", false, true, clipboardQueries()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InteractiveObject* field = selectableText(true);
        // The first read builds the menu and asks its own four questions. It must come before the
        // list is emptied, so that only the handler's questions are counted.
        ASSERT_TRUE(isNonNullObject(readAs(owner(), field, "contextMenu")));
        player->setContextMenuOwner(nullptr);
        fake_text_editor::askedCommands().clear();
        EventObject* event = newEvent(kMouseEventId, {str("contextMenu"), boolean(true), boolean(true)});
        const Raised r = as(owner(), [&] {
            // Called inside the same frame just before the handler, so the handler receives an
            // event that is already prevented.
            if (row.prevented)
                call(event, "preventDefault");
            // The handler is called directly rather than through dispatchEvent, so the result does
            // not depend on which listeners are registered or on how dispatch treats the event.
            aot::api::InteractiveObject::onContextMenuEvent(
                field, reinterpret_cast<MouseEventObject*>(event),
                aot::api::apiDirectEnv(aot::api::InteractiveObject::method::onContextMenuEvent));
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        // Compares two truth values: in the prevented row the owner is still null, so false is
        // expected and found.
        EXPECT_EQ(player->contextMenuOwner() == field, row.ownerRecorded);
        EXPECT_EQ(fake_text_editor::askedCommands(), row.asked);
    }
    // The shown row leaves the field recorded, so the player is made to forget it before the field
    // is torn down.
    player->setContextMenuOwner(nullptr);
}

// The fixed edit menu: five NativeMenuItems, labelled from the keys in the
// table's order, stored in their slots and enabled from the text's state;
// selecting each runs its command without raising.
TEST_F(SelectableTextMenuTest, TheFixedEditMenuHoldsFiveItemsInTableOrder)
{
    InteractiveObject* field = selectableText(true);
    Atom menu = kNullObjectAtom;
    // The builder is called directly because reading contextMenu gives a ContextMenu instead, as
    // the test above shows.
    const Raised built = as(owner(), [&] {
        menu = aot::api::referenceAtom(reinterpret_cast<ScriptObject*>(aot::api::InteractiveObject::_defaultZP9ContextMenu(
            field, aot::api::apiDirectEnv(aot::api::InteractiveObject::method::_defaultZP9ContextMenu))));
    });
    ASSERT_FALSE(built.raised) << built.className << " " << built.id;
    EXPECT_EQ(classOf(menu), "NativeMenu");
    const std::vector<std::string> keys = {"EDIT__CUT", "EDIT__COPY", "EDIT__PASTE", "EDIT__DELETE",
                                           "EDIT__SELECT_ALL"};
    EXPECT_EQ(askedLabels(), keys);
    // Five labels but only four questions: the select-all item is made without asking the editor
    // whether it is possible.
    EXPECT_EQ(fake_text_editor::askedCommands(), clipboardQueries());
    // Listed in the same order as keys, so the index i names the right item in the trace.
    ScriptObject* items[] = {field->slots._cutItem,    field->slots._copyItem,      field->slots._pasteItem,
                             field->slots._deleteItem, field->slots._selectAllItem};
    for (size_t i = 0; i < std::size(items); ++i) {
        SCOPED_TRACE(keys[i]);
        ASSERT_NE(items[i], nullptr);
        EXPECT_EQ(classOf(items[i]->toAtom()), "NativeMenuItem");
        // Compares each item with all those before it, so a single item stored in two slots is
        // found.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(items[i], items[j]);
        // Without this listener the dispatch below would pass without running any command.
        EXPECT_TRUE(core->atomToBoolean(call(items[i], "hasEventListener", {str("select")})));
        EventObject* select = newEvent(kEventId, {str("select")});
        EXPECT_FALSE(callAs(owner(), items[i], "dispatchEvent", {select->toAtom()}).raised);
    }
}

// configureClipboardItems asks whether cut is possible before it touches
// the items: null items raise 1009 after that one question.
TEST_F(SelectableTextMenuTest, NullClipboardItemsRaiseAfterCutWasAsked)
{
    InteractiveObject* field = selectableText(true);
    const Raised r = as(owner(), [&] {
        aot::api::InteractiveObject::configureClipboardItems(
            field, nullptr, aot::api::apiDirectEnv(aot::api::InteractiveObject::method::configureClipboardItems));
    });
    EXPECT_EQ(r.className, "TypeError");
    EXPECT_EQ(r.id, 1009);
    // Exactly one entry. A null check made first would leave the list empty, and asking everything
    // first would leave four.
    EXPECT_EQ(fake_text_editor::askedCommands(), std::vector<int32_t>{InteractiveObject::kEditCut});
}

}  // namespace stage_classes_test
}  // namespace tolvane
