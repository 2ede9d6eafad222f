// The compiled Scene and FrameLabel: constructed by class id as content (and
// the clip natives) construct them, read through their getters. The labels
// array is held by reference: a change to it shows through its Scene only.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace scene_frame_label_test {

// Scene and FrameLabel objects are made by these class ids and read back by property name through
// the fixture's construct and read. Argument conversion, the identity of the labels array and the
// refusal of writes are each checked on fresh objects. Atoms are compared directly where identity
// matters and printed as text where only the value does.
constexpr int32_t kSceneId = 74;
constexpr int32_t kFrameLabelId = 75;

class SceneFrameLabelTest : public EventClassesFixture {
protected:
    ArrayObject* newArray() { return keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray()); }
    uint32_t lengthOf(Atom array)
    {
        // Anything that is not an array also gives 0, so a length of 0 alone does not show that an
        // array is there.
        auto* a = dynamic_cast<ArrayObject*>(atomToObject(array));
        return a ? a->getLength() : 0;
    }
};

TEST_F(SceneFrameLabelTest, GettersAnswerTheConstructorsArguments)
{
    ArrayObject* labels = newArray();
    struct Row {
        const char* what;
        int32_t classId;
        std::vector<Atom> args;
        std::vector<std::pair<const char*, std::string>> reads;
    };
    // Arguments are converted to the declared types: the number 7 as a name reads back as "7", and
    // the frame 2.75 is cut to 2. Null names and labels stay null, and a negative frame count is
    // kept.
    const Row rows[] = {
        {"scene", kSceneId, {str("Intro"), labels->toAtom(), integer(12)}, {{"name", "Intro"}, {"numFrames", "12"}}},
        {"scene of nulls",
         kSceneId,
         {kNullObjectAtom, kNullObjectAtom, integer(-3)},
         {{"name", "null"}, {"labels", "null"}, {"numFrames", "-3"}}},
        {"label", kFrameLabelId, {str("start"), integer(4)}, {{"name", "start"}, {"frame", "4"}}},
        {"label with a number as its name", kFrameLabelId, {integer(7), num(2.75)}, {{"name", "7"}, {"frame", "2"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The argument count is spelled out in each call, so a row must hold exactly three values
        // for a scene or two for a label; with fewer than two the indexing would run past the
        // vector.
        ScriptObject* made = row.args.size() == 3 ? construct(row.classId, {row.args[0], row.args[1], row.args[2]})
                                                  : construct(row.classId, {row.args[0], row.args[1]});
        ASSERT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        for (const auto& [name, expected] : row.reads)
            EXPECT_EQ(printed(read(made, name)), expected) << name;
    }
    ScriptObject* scene = construct(kSceneId, {str("S"), labels->toAtom(), integer(1)});
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(read(scene, "labels"), labels->toAtom()) << "held by reference, not copied";
}

TEST_F(SceneFrameLabelTest, ChangingTheLabelsArrayChangesThatSceneOnly)
{
    ArrayObject* shared = newArray();
    ArrayObject* other = newArray();
    ScriptObject* first = construct(kSceneId, {str("A"), shared->toAtom(), integer(3)});
    // Only the name and the array differ from the first scene, so a difference in the lengths
    // below must come from the array.
    ScriptObject* second = construct(kSceneId, {str("B"), other->toAtom(), integer(3)});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(read(first, "labels"), shared->toAtom()) << "held by reference, not copied";
    EXPECT_EQ(read(first, "labels"), read(first, "labels")) << "the same array on every read";

    ScriptObject* label = construct(kFrameLabelId, {str("go"), integer(2)});
    ASSERT_NE(label, nullptr);
    // The label is added through the array that the getter returned, not through the local
    // pointer, so a getter that handed out copies would leave the scene's length at 0.
    auto* fromGetter = dynamic_cast<ArrayObject*>(atomToObject(read(first, "labels")));
    ASSERT_NE(fromGetter, nullptr);
    // Writing index 0 of an empty array extends its length to 1.
    fromGetter->setUintProperty(0, label->toAtom());
    EXPECT_EQ(lengthOf(read(first, "labels")), 1u);
    EXPECT_EQ(lengthOf(read(second, "labels")), 0u);
}

TEST_F(SceneFrameLabelTest, TheGettersHaveNoSetters)
{
    ScriptObject* scene = construct(kSceneId, {str("A"), kNullObjectAtom, integer(1)});
    ASSERT_NE(scene, nullptr);
    for (const char* name : {"name", "labels", "numFrames"}) {
        // Writing to a property that has a getter but no setter raises a ReferenceError, and the
        // value of 5 is never stored; the name read at the end is still "A".
        const Raised r = raised([&] { toplevel->setPublicProperty(scene, name, integer(5)); });
        EXPECT_TRUE(r.raised) << name;
        EXPECT_EQ(r.className, "ReferenceError") << name;
    }
    EXPECT_EQ(printed(read(scene, "name")), "A");
}

}  // namespace scene_frame_label_test
}  // namespace tolvane
