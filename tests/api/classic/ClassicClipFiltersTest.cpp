// The filters of classic clips and buttons as the MovieClip (417, 418) and
// Button (6, 7) natives hand them over: a node's records come back as new
// filter objects of their kinds with their class's prototype, changing such
// an object leaves the node alone, and an array's filter objects (other
// values skipped) replace the node's list.
#include "api/classic/ClassicFilterNatives.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/list/SubDisp.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

namespace classic_clip_filters_test {

using namespace classicfilters;

constexpr int32_t kDropShadow = 1101;
constexpr int32_t kBlur = 1102;

class ClassicClipFiltersTest : public ClassicClipMovieTest {
protected:
    // Runs constructor method 0 of the class with the given arguments. It gives null when
    // construction yields no object, so a caller has to check the result before using it.
    ScriptObject* make(int32_t classId, std::vector<ScriptAtom> args = {})
    {
        const ScriptAtom made = construct(asConstructor(classId, 0), std::move(args));
        return made.isObject() ? made.objectValue() : nullptr;
    }
    // The list hangs on the node's cached surface, and a node may have no surface at all. Null
    // therefore means no filters just as an empty list does, and the checks below accept either.
    const SurfaceFilterList* nodeFilters(SObject* node)
    {
        const coreplayer::Surface* s = node->ext().cachedSurface;
        return s ? s->filters : nullptr;
    }
};

TEST_F(ClassicClipFiltersTest, FiltersCrossBothWays)
{
    // Content's DropShadowFilter class, whose prototype the copies get.
    ScriptObject* zinth = newObject();
    ScriptObject* filters = newObject();
    set(global, "zinth", ScriptAtom::object(zinth));
    set(zinth, "filters", ScriptAtom::object(filters));
    // The prototype has to be set on this same constructor object that is then stored under
    // zinth.filters, because the test later compares the prototype of a returned filter with it by
    // identity.
    ScriptAtom shadowClass = asConstructor(kDropShadow, 0);
    ScriptObject* shadowPrototype = newObject();
    set(shadowClass.objectValue(), "prototype", ScriptAtom::object(shadowPrototype));
    set(filters, "DropShadowFilter", shadowClass);

    // One row per kind of node: the class id and the two method indexes differ, while the checks
    // in the loop are the same for both.
    struct Receiver {
        const char* what;
        int32_t classId;
        int32_t get;
        int32_t set;
        SObject* node;
    };
    const Receiver receivers[] = {{"clip", 900, 417, 418, named("a")}, {"button", 105, 6, 7, named("btn")}};
    for (const Receiver& r : receivers) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.node, nullptr);
        ScriptObject* self = objectOf(r.node);
        // Only the button's script object is given its kind by hand, before the first call on it;
        // the clip's object is used as objectOf returns it.
        if (r.classId == 105)
            self->setKind(kClassicButtonKind);
        // Before anything is set the getter still answers an array, of length 0, rather than
        // undefined.
        const ScriptAtom none = native(r.classId, r.get, self, {});
        ASSERT_TRUE(none.isObject());
        EXPECT_EQ(none.objectValue()->getLength(), 0);

        ScriptObject* shadow = make(kDropShadow, {num(4), num(45)});
        ScriptObject* blur = make(kBlur, {num(6), num(6)});
        ASSERT_NE(shadow, nullptr);
        ASSERT_NE(blur, nullptr);
        // The number stands between the two filters, so a count of 2 also shows that skipping a
        // value does not end the walk.
        native(r.classId, r.set, self, {ScriptAtom::object(arrayOf({ScriptAtom::object(shadow), i(3), ScriptAtom::object(blur)}))});
        const SurfaceFilterList* list = nodeFilters(r.node);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2) << "the number is skipped";
        EXPECT_NE(list->first(), filterRecordOf(shadow)) << "the node holds copies";
        EXPECT_TRUE(list->first()->isEqual(*filterRecordOf(shadow)));

        const ScriptAtom back = native(r.classId, r.get, self, {});
        ASSERT_TRUE(back.isObject());
        ASSERT_EQ(back.objectValue()->getLength(), 2);
        ScriptAtom first;
        // The element is handed back through the pointer, so first and second have to exist before
        // these calls.
        back.objectValue()->getElement(0, &first);
        ScriptAtom second;
        back.objectValue()->getElement(1, &second);
        ASSERT_TRUE(first.isObject());
        ASSERT_TRUE(second.isObject());
        EXPECT_EQ(first.objectValue()->kind(), kDropShadowKind);
        EXPECT_EQ(second.objectValue()->kind(), kBlurKind);
        EXPECT_EQ(first.objectValue()->getProto(), shadowPrototype);
        // The record is compared by value here, since the returned object and the node each have a
        // record of their own.
        EXPECT_TRUE(filterRecordOf(first.objectValue())->isEqual(*list->first()));
        // The object handed out is a copy: changing it leaves the node.
        native(kDropShadow, 2, first.objectValue(), {num(99)});
        // Method 2 set the distance to 99 on the returned object, while the node's first filter
        // still has the 4 it was constructed with.
        EXPECT_FALSE(filterRecordOf(first.objectValue())->isEqual(*list->first()));

        native(r.classId, r.set, self, {ScriptAtom::object(arrayOf({}))});
        // The setter replaces the node's list, so the pointer taken before this call is fetched
        // again and not reused.
        list = nodeFilters(r.node);
        EXPECT_TRUE(!list || list->empty());
        // The list is already empty at this point, so the check is that a plain number adds no
        // filter to it.
        native(r.classId, r.set, self, {i(5)});
        EXPECT_TRUE(!nodeFilters(r.node) || nodeFilters(r.node)->empty()) << "not an array: nothing";
    }
}

}  // namespace classic_clip_filters_test
