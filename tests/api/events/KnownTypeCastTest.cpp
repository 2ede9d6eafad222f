// The kept-answer down-cast of script objects: for objects of many C++
// types, asked in any order and again, it answers what dynamic_cast answers
// (the same object pointer or null). A table of one slot makes every change
// of type a replacement and every repeat a kept answer.
#include "tests/api/display/DisplayFixture.h"

#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventDispatcherObjectCast.h"
#include "api/events/EventObject.h"

#include <string>
#include <vector>

namespace tolvane {
namespace known_type_cast_test {

class KnownTypeCastTest : public DisplayFixture {
protected:
    // One object of each kind the dispatch meets, and null.
    std::vector<ScriptObject*> mixedObjects()
    {
        std::vector<ScriptObject*> objects;
        objects.push_back(dispatcher(kEventDispatcherClassId));
        objects.push_back(displayObject());
        objects.push_back(interactive());
        objects.push_back(container());
        objects.push_back(rectangle(1, 2, 3, 4));
        objects.push_back(point(5, 6));
        ScriptObject* event = nullptr;
        const Thrown thrown = run([&] {
            event = static_cast<EventDispatcherObject*>(objects[0])
                        ->constructEventOfClass(kEventClassId, "Sbb", core->internConstantCString("cast"), 0, 0);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        if (event)
            objects.push_back(keep(event));
        objects.push_back(nullptr);
        return objects;
    }

    // Every object, forward then backward, each asked twice in a row: the
    // answers of the cast under test against dynamic_cast's.
    template <class T, class Cast>
    void expectDynamicCastAnswers(const std::vector<ScriptObject*>& objects, Cast cast, const char* label)
    {
        std::vector<ScriptObject*> order = objects;
        order.insert(order.end(), objects.rbegin(), objects.rend());
        int asked = 0;
        for (ScriptObject* object : order) {
            for (int again = 0; again < 2; ++again) {
                T* expected = object ? dynamic_cast<T*>(object) : nullptr;
                EXPECT_EQ(cast(object), expected)
                    << label << ": object " << asked << (again ? " asked again" : "") << " of type "
                    << (object ? typeid(*object).name() : "(null)");
            }
            ++asked;
        }
    }
};

TEST_F(KnownTypeCastTest, AnswersAsDynamicCastForEveryKindAskedInAnyOrder)
{
    const std::vector<ScriptObject*> objects = mixedObjects();
    ASSERT_GE(objects.size(), 8u) << "one object of each kind was made";

    int dispatchers = 0;
    int nonDispatchers = 0;
    for (ScriptObject* object : objects) {
        if (object)
            (dynamic_cast<EventDispatcherObject*>(object) ? dispatchers : nonDispatchers)++;
    }
    EXPECT_GE(dispatchers, 4) << "the table holds dispatchers";
    EXPECT_GE(nonDispatchers, 3) << "and objects that are not";

    // One slot: each change of type replaces the slot's answer.
    expectDynamicCastAnswers<EventDispatcherObject>(
        objects, [](ScriptObject* o) { return KnownTypeCast<EventDispatcherObject, 1>::from(o); }, "one slot");
    expectDynamicCastAnswers<DisplayObject>(
        objects, [](ScriptObject* o) { return KnownTypeCast<DisplayObject, 1>::from(o); }, "display, one slot");
    expectDynamicCastAnswers<ContainerObject>(
        objects, [](ScriptObject* o) { return KnownTypeCast<ContainerObject, 1>::from(o); }, "container, one slot");
    expectDynamicCastAnswers<EventObject>(
        objects, [](ScriptObject* o) { return KnownTypeCast<EventObject, 1>::from(o); }, "event, one slot");
    // Two slots and the runtime's own table: types share or keep slots.
    expectDynamicCastAnswers<EventDispatcherObject>(
        objects, [](ScriptObject* o) { return KnownTypeCast<EventDispatcherObject, 2>::from(o); }, "two slots");
    expectDynamicCastAnswers<EventDispatcherObject>(objects, asEventDispatcher, "asEventDispatcher");
}

TEST_F(KnownTypeCastTest, KeptAnswersDoNotLeakBetweenTargetClasses)
{
    // The same object types asked for two target classes: each class keeps
    // its own answers (a container is a display object; a rectangle is
    // neither).
    ContainerObject* box = container();
    ScriptObject* rect = rectangle(0, 0, 1, 1);
    for (int round = 0; round < 3; ++round) {
        using AsDisplay = KnownTypeCast<DisplayObject, 1>;
        using AsEvent = KnownTypeCast<EventObject, 1>;
        EXPECT_EQ(AsDisplay::from(box), static_cast<DisplayObject*>(box));
        EXPECT_EQ(AsEvent::from(box), nullptr);
        EXPECT_EQ(AsDisplay::from(rect), nullptr);
        EXPECT_EQ(AsEvent::from(rect), nullptr);
    }
}

}  // namespace known_type_cast_test
}  // namespace tolvane
