// The InteractiveObject and DisplayObjectContainer natives: tab order and
// focus rectangle, the mouse switches, and the child list with its index
// checks, its error order and the events of a move.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "vm/values/arrays/ArrayObject.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"

#include <string>
#include <vector>

namespace tolvane {
namespace container_natives_test {

// Drives the container natives through the fixture's run(), which enters a method frame for a
// chosen code context and turns whatever the body raises into an id, class and message to compare.
// Most tests walk a table of rows against one object, so the rows build on each other: a row's
// expected value often depends on what earlier rows left behind, and reordering them changes the
// answers. Objects made with a parent node are linked straight into the node tree, without going
// through addChild. Event tests collect what they hear in a shared list that they clear between
// steps.
class ContainerNatives : public DisplayFixture {
protected:
    // Records "type@name" for every listed type heard at the object.
    void record(EventDispatcherObject* object, const char* label, std::vector<const char*> types)
    {
        // The entry is built per type and captured by value, so the listener does not depend on
        // the label or the type list after this call returns. The target check drops events that
        // merely pass through the object on their way from or to another one.
        for (const char* type : types) {
            std::string entry = std::string(type) + "@" + label;
            listen(object, type, listener([this, entry](EventObject* e) {
                if (e->get_target() == e->get_currentTarget())
                    heard.push_back(entry);
            }));
        }
    }
    // Entries in order of delivery. Listeners stay attached after a step, so a test clears this
    // before the part it wants to measure.
    std::vector<std::string> heard;
};

// The rows run in order on one object and the change count is cumulative. Setting 3 twice counts
// one change, because an equal value sends no event. The refused -2 leaves both the value 3 and
// the count 1 in place, and going back to -1 then counts as the second change.
TEST_F(ContainerNatives, TabIndexAcceptsMinusOneAndRefusesBelow)
{
    InteractiveObject* o = interactive();
    int changes = 0;
    listen(o, "tabIndexChange", listener([&](EventObject*) { ++changes; }));
    const struct {
        int32_t index;
        int32_t error;
        int32_t reads;
        int changes;
    } cases[] = {
        {-1, 0, -1, 0}, {3, 0, 3, 1}, {3, 0, 3, 1}, {-2, 2027, 3, 1}, {-1, 0, -1, 2}, {0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        const Thrown thrown = run([&] { o->set_tabIndex(c.index); });
        EXPECT_EQ(thrown.id, c.error) << c.index;
        EXPECT_EQ(o->get_tabIndex(), c.reads) << c.index;
        EXPECT_EQ(changes, c.changes) << c.index;
        if (c.error) {
            EXPECT_EQ(thrown.message, "Error #2027: Parameter tabIndex must be a non-negative number; got -2.");
        }
    }
}

// The property holds true, false or unset, and unset reads as null. There is no truthiness
// conversion: the string and the number 1 both read back as false. The undefined row follows a
// false, so its null shows that the setter clears a stored value.
TEST_F(ContainerNatives, FocusRectIsTriStateAndOnlyTrueCountsAsTrue)
{
    InteractiveObject* o = interactive();
    EXPECT_EQ(o->get_focusRect(), kNullObjectAtom);
    const struct {
        const char* label;
        Atom value;
        Atom reads;
    } cases[] = {
        {"true", kTrueAtom, kTrueAtom},
        {"\"yes\"", core->newStringFromUtf8CString("yes")->toAtom(), kFalseAtom},
        {"1", core->intToAtom(1), kFalseAtom},
        {"false", kFalseAtom, kFalseAtom},
        {"undefined", kUndefinedAtom, kNullObjectAtom},
        {"null", kNullObjectAtom, kNullObjectAtom},
    };
    for (const auto& c : cases) {
        o->set_focusRect(c.value);
        EXPECT_EQ(o->get_focusRect(), c.reads) << c.label;
    }
}

// Compares the whole flags word rather than the one bit, so a setter that disturbs a neighbouring
// flag fails too.
TEST_F(ContainerNatives, EachSwitchTouchesOnlyItsOwnBit)
{
    ContainerObject* o = container();
    const uint32_t before = o->flags();
    const struct {
        const char* label;
        void (*set)(ContainerObject*, bool);
        uint32_t bit;
    } cases[] = {
        {"doubleClickEnabled", [](ContainerObject* c, bool v) { c->set_doubleClickEnabled(v); },
         DisplayObject::kDoubleClickEnabled},
        {"mouseEnabled", [](ContainerObject* c, bool v) { c->set_mouseEnabled(v); }, DisplayObject::kMouseEnabled},
        {"mouseChildren", [](ContainerObject* c, bool v) { c->set_mouseChildren(v); }, DisplayObject::kMouseChildren},
        {"needsSoftKeyboard", [](ContainerObject* c, bool v) { c->set_needsSoftKeyboard(v); },
         DisplayObject::kNeedsSoftKeyboard},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the current state makes the row work whether the switch is
        // on or off by default.
        const bool wasSet = (before & c.bit) != 0;
        c.set(o, !wasSet);
        EXPECT_EQ(o->flags(), before ^ c.bit) << c.label;
        // Restoring the bit is also what lets the next row compare against the same starting word.
        c.set(o, wasSet);
        EXPECT_EQ(o->flags(), before) << c.label;
    }
}

// An index from 0 up to and including the child count is valid. With no children 1 is refused and
// 0 accepted; with two children 3 is refused while 2 appends. The last row inserts at 0 in front
// of three others. A refused call must leave the count as it was.
TEST_F(ContainerNatives, AddChildAtChecksTheIndexAgainstTheChildCount)
{
    ContainerObject* parent = container();
    const struct {
        int32_t index;
        int32_t error;
        int32_t count;
    } cases[] = {
        {1, 2006, 0}, {-1, 2006, 0}, {0, 0, 1}, {1, 0, 2}, {3, 2006, 2}, {2, 0, 3}, {0, 0, 4},
    };
    for (const auto& c : cases) {
        DisplayObject* child = displayObject();
        const Thrown thrown = run([&] { parent->addChildAt(child, c.index); });
        EXPECT_EQ(thrown.id, c.error) << c.index;
        if (c.error) {
            EXPECT_EQ(thrown.className, "RangeError");
        }
        EXPECT_EQ(parent->get_numChildren(), c.count) << c.index;
        if (!c.error) {
            // No accepted row uses -1, so a lookup that raises shows up as a mismatch.
            int32_t at = -1;
            run([&] { at = parent->getChildIndex(child); });
            EXPECT_EQ(at, c.index);
        }
    }
}

// The parent holds inner at 0 and child at 1, so 2 is the first index out of range. The stranger
// rows fix the order of checks: setChildIndex with index 9 reports the range error 2006, and only
// with the valid index 0 does the membership error 2025 appear.
TEST_F(ContainerNatives, ArgumentErrorsComeInTheirOrder)
{
    ContainerObject* parent = container();
    ContainerObject* inner = container(parent->node());
    DisplayObject* stranger = displayObject();
    DisplayObject* child = displayObject(parent->node());
    const struct {
        const char* label;
        std::function<void()> call;
        int32_t error;
    } cases[] = {
        {"addChild null", [&] { parent->addChild(nullptr); }, 2007},
        {"addChild self", [&] { parent->addChild(parent); }, 2024},
        {"addChild ancestor", [&] { inner->addChild(parent); }, 2150},
        {"removeChild stranger", [&] { parent->removeChild(stranger); }, 2025},
        {"getChildIndex self", [&] { parent->getChildIndex(parent); }, 2025},
        {"setChildIndex range before membership", [&] { parent->setChildIndex(stranger, 9); }, 2006},
        {"setChildIndex stranger", [&] { parent->setChildIndex(stranger, 0); }, 2025},
        {"swapChildren stranger", [&] { parent->swapChildren(child, stranger); }, 2025},
        {"swapChildrenAt range", [&] { parent->swapChildrenAt(0, 2); }, 2006},
        {"getChildAt range", [&] { parent->getChildAt(2); }, 2006},
        {"removeChildAt range", [&] { parent->removeChildAt(-1); }, 2006},
        {"getChildByName null", [&] { parent->getChildByName(nullptr); }, 2007},
        {"contains null", [&] { parent->contains(nullptr); }, 2007},
    };
    // The rows can share one tree because every call is expected to raise before it changes
    // anything.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.call).id, c.error) << c.label;
    // Nothing moved.
    EXPECT_EQ(parent->get_numChildren(), 2);
    // The refused attempt to put the parent inside inner must not have detached inner, which would
    // otherwise break or loop the chain of parents.
    EXPECT_EQ(inner->node()->parent.value(), parent->node());
}

// The container counts as containing itself, although getChildIndex refuses the same argument with
// 2025. The leaf row needs a walk of two levels up.
TEST_F(ContainerNatives, ContainsWalksUpAndCountsTheContainerItself)
{
    ContainerObject* top = container();
    ContainerObject* middle = container(top->node());
    DisplayObject* leaf = displayObject(middle->node());
    DisplayObject* stranger = displayObject();
    const struct {
        DisplayObject* child;
        bool expected;
    } cases[] = {{top, true}, {middle, true}, {leaf, true}, {stranger, false}};
    for (const auto& c : cases) {
        // Starts as the wrong answer, so a call that raises without assigning fails the row.
        bool answer = !c.expected;
        run([&] { answer = top->contains(c.child); });
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(ContainerNatives, MovingAChildSendsRemovedThenAdded)
{
    const struct {
        const char* label;
        bool onStage;
        std::vector<std::string> expected;
    } cases[] = {
        {"off stage", false, {"removed@child", "added@child"}},
        {"on stage", true, {"removed@child", "removedFromStage@child", "added@child", "addedToStage@child"}},
    };
    for (const auto& c : cases) {
        // With a null root both containers stand alone; otherwise both hang under the stage root,
        // so the child leaves the stage and returns to it within one move.
        SObject* root = c.onStage ? stageRoot() : nullptr;
        ContainerObject* a = container(root);
        ContainerObject* b = container(root);
        DisplayObject* child = displayObject();
        run([&] { a->addChild(child); });
        heard.clear();
        // Listening starts after the child is already in the first container, which keeps the
        // events of that first add out of the result.
        record(child, "child", {"added", "removed", "addedToStage", "removedFromStage"});
        // The child is still in the first container here; addChild itself has to take it out,
        // which is where the removed events come from.
        run([&] { b->addChild(child); });
        EXPECT_EQ(heard, c.expected) << c.label;
        EXPECT_EQ(a->get_numChildren(), 0) << c.label;
        EXPECT_EQ(b->get_numChildren(), 1) << c.label;
        // Reordering within one parent sends nothing.
        heard.clear();
        DisplayObject* other = displayObject();
        // The order goes from child, other to other, child, back to child, other by the swap, and
        // the final addChild moves the child to the end again. That last call is the delicate one:
        // the same call on a new parent sends events, on the current parent it must not.
        run([&] {
            b->addChild(other);
            b->setChildIndex(child, 1);
            b->swapChildrenAt(0, 1);
            b->addChild(child);
        });
        EXPECT_TRUE(heard.empty()) << c.label;
    }
}

TEST_F(ContainerNatives, ChildrenAreReadAndReorderedByIndex)
{
    ContainerObject* parent = container();
    DisplayObject* a = displayObject();
    DisplayObject* b = displayObject();
    DisplayObject* c = displayObject();
    run([&] {
        parent->addChild(a);
        parent->addChild(b);
        parent->addChild(c);
    });
    // Reads the list through getChildAt. If one read raises, the loop stops and the shortened list
    // fails the comparison.
    auto order = [&] {
        std::vector<DisplayObject*> out;
        run([&] {
            for (int32_t i = 0; i < parent->get_numChildren(); ++i)
                out.push_back(parent->getChildAt(i));
        });
        return out;
    };
    EXPECT_EQ(order(), (std::vector<DisplayObject*>{a, b, c}));
    // The index is the final position after the move: a goes from 0 to 2, and b and c each shift
    // down by one.
    run([&] { parent->setChildIndex(a, 2); });
    EXPECT_EQ(order(), (std::vector<DisplayObject*>{b, c, a}));
    run([&] { parent->swapChildren(b, a); });
    EXPECT_EQ(order(), (std::vector<DisplayObject*>{a, c, b}));
    run([&] { parent->swapChildrenAt(0, 1); });
    EXPECT_EQ(order(), (std::vector<DisplayObject*>{c, a, b}));
    DisplayObject* removed = nullptr;
    // Takes a out of the middle of c, a, b, so the following removal by object has to find c in
    // the closed-up list.
    run([&] { removed = parent->removeChildAt(1); });
    EXPECT_EQ(removed, a);
    run([&] { removed = parent->removeChild(c); });
    EXPECT_EQ(removed, c);
    EXPECT_EQ(order(), (std::vector<DisplayObject*>{b}));
    EXPECT_EQ(c->node()->parent.value(), nullptr);
}

// The second and third rows use the same caller and differ only in the child, so it is the child's
// security context that decides the outcome.
TEST_F(ContainerNatives, IndexedReadsApplyTheSandboxRule)
{
    ContainerObject* parent = container();
    DisplayObject* open = displayObject(parent->node());
    DisplayObject* closed = displayObject(parent->node());
    DisplayObject* orphan = displayObject(parent->node());
    closed->setSecurityContext(securityContext(2));
    // A child with no security context reads as null without an error, unlike a refused child,
    // which raises 2047.
    orphan->setSecurityContext(nullptr);
    PlayerCodeContext* foreign = codeContextFor(securityContext(SecurityContext::kForceAllow));
    const struct {
        const char* label;
        int32_t index;
        PlayerCodeContext* context;
        int32_t error;
        DisplayObject* expected;
    } cases[] = {
        {"own context", 0, nullptr, 0, open},
        {"another allowed context", 0, foreign, 0, open},
        {"refused", 1, foreign, 2047, nullptr},
        {"no creator context", 2, nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        DisplayObject* got = nullptr;
        // A null context in the row makes run() use the fixture's own running context.
        const Thrown thrown = run([&] { got = parent->getChildAt(c.index); }, c.context);
        EXPECT_EQ(thrown.id, c.error) << c.label;
        // The refused row and the row without a creator context both expect null, so only the
        // error id checked above tells them apart.
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

// The two tab switches have opposite defaults on a plain container: its children take part in tab
// order while it does not itself.
TEST_F(ContainerNatives, TabChildrenDefaultsToTrue)
{
    ContainerObject* o = container();
    EXPECT_TRUE(o->get_tabChildren());
    EXPECT_FALSE(o->get_tabEnabled());
}

}  // namespace container_natives_test
}  // namespace tolvane

namespace tolvane {
namespace container_natives_test {

TEST_F(ContainerNatives, PointQueriesOffTheDisplayListFindNothing)
{
    ContainerObject* parent = container();
    displayObject(parent->node());
    // Both results start at values the checks below reject, so a call that raises cannot pass
    // unnoticed. Finding nothing means an empty array, not null.
    ArrayObject* found = nullptr;
    bool inaccessible = true;
    run([&] {
        found = parent->getObjectsUnderPoint(point(0, 0));
        inaccessible = parent->areInaccessibleObjectsUnderPoint(point(0, 0));
    });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getLength(), 0u);
    EXPECT_FALSE(inaccessible);
    // The argument check applies off the display list too, so a null point raises instead of
    // giving the empty result.
    const Thrown null = run([&] { parent->getObjectsUnderPoint(nullptr); });
    EXPECT_EQ(null.id, 2007);
    EXPECT_EQ(null.message, "Error #2007: Parameter point must be non-null.");
}

}  // namespace container_natives_test
}  // namespace tolvane
