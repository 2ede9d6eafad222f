// The stage and display enumerations: every constant of each class in slot
// order and nothing else, the read-only and sealed behaviour content sees, and
// the IBitmapDrawable marker that bitmaps and display objects carry.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace display_enumerations_test {

// Checks the enumeration classes through their class objects: the constants are compared by name
// and by slot index, then one class is probed for writes and for added properties. The last test
// asks the type system whether objects of a given class id count as the marker interface. The ids
// here are class table indices, used to resolve classes and to test instances without going
// through names.
constexpr int32_t kIBitmapDrawableId = 17;
constexpr int32_t kBitmapDataId = 256;
constexpr int32_t kSpriteId = 431;

class DisplayEnumerationsTest : public EventClassesFixture {};

TEST_F(DisplayEnumerationsTest, EachClassHoldsExactlyItsConstantsInSlotOrder)
{
    const struct Row {
        const char* cls;
        // The order of the pairs matters: a pair's position in this list is the slot index it is
        // checked against.
        std::vector<std::pair<const char*, const char*>> constants;
    } rows[] = {
        {"zinth.display.StageAlign",
         {{"TOP", "T"}, {"LEFT", "L"}, {"BOTTOM", "B"}, {"RIGHT", "R"}, {"TOP_LEFT", "TL"}, {"TOP_RIGHT", "TR"},
          {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}}},
        {"zinth.display.StageAspectRatio", {{"PORTRAIT", "portrait"}, {"LANDSCAPE", "landscape"}}},
        {"zinth.display.StageOrientation",
         {{"DEFAULT", "default"}, {"ROTATED_RIGHT", "rotatedRight"}, {"ROTATED_LEFT", "rotatedLeft"},
          {"UPSIDE_DOWN", "upsideDown"}, {"UNKNOWN", "unknown"}}},
        {"zinth.display.StageQuality", {{"LOW", "low"}, {"MEDIUM", "medium"}, {"HIGH", "high"}, {"BEST", "best"}}},
        {"zinth.display.StageScaleMode",
         {{"SHOW_ALL", "showAll"}, {"EXACT_FIT", "exactFit"}, {"NO_BORDER", "noBorder"}, {"NO_SCALE", "noScale"}}},
        {"zinth.display.StageDisplayState",
         {{"FULL_SCREEN", "fullScreen"}, {"FULL_SCREEN_INTERACTIVE", "fullScreenInteractive"}, {"NORMAL", "normal"}}},
        {"zinth.display.ColorCorrection", {{"DEFAULT", "default"}, {"ON", "on"}, {"OFF", "off"}}},
        {"zinth.display.ColorCorrectionSupport",
         {{"UNSUPPORTED", "unsupported"}, {"DEFAULT_ON", "defaultOn"}, {"DEFAULT_OFF", "defaultOff"}}},
        {"zinth.display.BlendMode",
         {{"NORMAL", "normal"}, {"LAYER", "layer"}, {"MULTIPLY", "multiply"}, {"SCREEN", "screen"},
          {"LIGHTEN", "lighten"}, {"DARKEN", "darken"}, {"ADD", "add"}, {"SUBTRACT", "subtract"},
          {"DIFFERENCE", "difference"}, {"INVERT", "invert"}, {"OVERLAY", "overlay"}, {"HARDLIGHT", "hardlight"},
          {"ALPHA", "alpha"}, {"ERASE", "erase"}, {"SHADER", "shader"}}},
    };
    for (const Row& row : rows) {
        // The constants are static, so they live in the slots of the class object itself, and its
        // own traits are the ones to look at.
        auto* cls = dynamic_cast<ClassClosure*>(apiClass(row.cls));
        ASSERT_NE(cls, nullptr) << row.cls;
        // Equal counts rule out a constant missing from the table as well as one the table does
        // not know.
        EXPECT_EQ(cls->vtable->traits->getBindings()->slotCount(), row.constants.size()) << row.cls;
        // Each constant is read twice, by name and by slot, and both must give the same atom. The
        // slot index counts from 0 while the message counts from 1: TOP_LEFT of StageAlign is
        // index 4 and is reported as slot 5.
        for (uint32_t i = 0; i < row.constants.size(); ++i) {
            const Atom value = read(cls, row.constants[i].first);
            EXPECT_EQ(printed(value), row.constants[i].second) << row.cls << "." << row.constants[i].first;
            EXPECT_EQ(cls->getSlotAtom(i), value) << row.cls << " slot " << i + 1;
        }
    }
    // Equal values of two classes are still two constants.
    EXPECT_EQ(read(apiClass("zinth.display.ColorCorrection"), "DEFAULT"),
              read(apiClass("zinth.display.StageOrientation"), "DEFAULT"));
}

TEST_F(DisplayEnumerationsTest, ConstantsAreReadOnlyAndInstancesSealed)
{
    auto* quality = dynamic_cast<ClassClosure*>(apiClass("zinth.display.StageQuality"));
    ASSERT_NE(quality, nullptr);
    // The refused write must raise and also leave the value alone, so LOW is read again
    // afterwards.
    const Raised write = raised([&] { toplevel->setPublicProperty(quality, "LOW", str("x")); });
    EXPECT_EQ(write.className, "ReferenceError");
    EXPECT_EQ(write.id, 1074);
    EXPECT_EQ(printed(read(quality, "LOW")), "low");

    Atom argv[] = {quality->toAtom()};
    Atom made = kUndefinedAtom;
    // The class can be constructed; what is tested is that the instance is sealed, so adding an
    // undeclared property raises instead of creating it.
    const Raised constructed = raised([&] { made = quality->construct(0, argv); });
    ASSERT_FALSE(constructed.raised) << constructed.className << " " << constructed.id;
    ASSERT_TRUE(isNonNullObject(made));
    ScriptObject* instance = keep(atomToObject(made));
    const Raised added = raised([&] { toplevel->setPublicProperty(instance, "extra", num(1)); });
    EXPECT_EQ(added.className, "ReferenceError");
    EXPECT_EQ(added.id, 1056);
}

TEST_F(DisplayEnumerationsTest, BitmapsAndDisplayObjectsAreDrawableAndPlainObjectsAreNot)
{
    const struct Row {
        const char* what;
        // Class id 0 is used here as the mark for the branch that builds a plain Object.
        int32_t classId;  // 0: a plain Object
        bool drawable;
    } rows[] = {{"BitmapData", kBitmapDataId, true}, {"Sprite", kSpriteId, true}, {"Object", 0, false}};
    for (const Row& row : rows) {
        ScriptObject* object = nullptr;
        if (row.classId != 0) {
            // Resolving the class gives the instance vtable that the object below is built on.
            ClassClosure* cls = toplevel->resolveClassById(row.classId);
            ASSERT_NE(cls, nullptr) << row.what;
            // A plain stand-in needs the class's whole instance size: the
            // machine lays the slots out behind the native object, which is
            // larger than a plain ScriptObject.
            const size_t extra = cls->ivtable()->traits->instanceSize() - sizeof(ScriptObject);
            // The constructor of the class is not run. The object carries the class's vtable and
            // prototype, which is enough for the instance check, and the zeroed memory leaves the
            // slots behind it without stray values.
            object = keep(new (gc, extra, Krgc::GC::kZero) ScriptObject(cls->ivtable(), cls->prototypePtr()));
        } else {
            Atom argv[] = {toplevel->objectClass->toAtom()};
            object = keep(atomToObject(toplevel->objectClass->construct(0, argv)));
        }
        ASSERT_NE(object, nullptr) << row.what;
        EXPECT_EQ(toplevel->isInstanceOfClassId(object->toAtom(), kIBitmapDrawableId), row.drawable) << row.what;
    }
}

}  // namespace display_enumerations_test
}  // namespace tolvane
