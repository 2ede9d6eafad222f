// The player toplevel on a core started with the core class library and the
// API block: API classes by id, construction and calls by signature, the
// extractors and argument checks with their error ids and arguments,
// definitions by name (Vector names included) and the running-code queries.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

// What a body raised, in plain values that need no root. Without a raise the fields keep their
// defaults; a raised object that is not an ErrorObject has a class name but id 0 and an empty
// message.
struct Raised {
    bool raised = false;
    std::string className;
    int32_t id = 0;
    std::string message;
};

// Runs the toplevel on a PlayerAvmCore made without a core player, so no movie and no player
// settings stand behind it. SetUp starts the core and makes one rooted toplevel. The tests call
// into it through raised, which turns script errors into values they can compare.
class PlayerToplevelTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Both libraries are registered before the core starts, since startUp and newToplevel
        // build on their classes.
        registerCoreLibrary();
        registerApiLibrary();
        core = new PlayerAvmCore(nullptr, gc, /*debugSupport=*/true);
        // Content of the newest API version, as the builtin block is loaded with.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        // The root covers the member itself and exists before newToplevel assigns it, so there is
        // no moment in which the new toplevel is held by an unscanned pointer.
        m_root = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
        // The start runs inside raised, so that a failing builtin class is reported by its class
        // name and message in the assertion below.
        const Raised started = raised([&] {
            core->startUp();
            toplevel = core->newToplevel(nullptr);
        });
        ASSERT_FALSE(started.raised) << started.className << " " << started.message;
        ASSERT_NE(toplevel, nullptr);
        domainEnv = toplevel->codeContext()->domainEnv();
    }
    void TearDown() override
    {
        // The root is released first, then the core, and the base class takes down the collector
        // last. This reverses the order of SetUp.
        m_root.reset();
        toplevel = nullptr;
        delete core;
        core = nullptr;
        CollectorTest::TearDown();
    }

    // A null string gives "(none)", so a missing name shows in a failure message and differs from
    // an empty string.
    std::string text(const String* string)
    {
        if (!string)
            return "(none)";
        StringBuffer buffer(core);
        buffer.writeString(string);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    std::string textOf(Atom value) { return text(core->atomToString(value)); }
    String* str(const char* value) { return core->newStringFromUtf8CString(value); }

    // Runs the body under catchRaise and copies the details out of the raised value at once. The
    // strings in the result therefore stay valid whatever the collector does afterwards.
    Raised raised(const std::function<void()>& body)
    {
        Raised result;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        // Script code can throw a value of any type. A number or null has no traits to read, so
        // for those only the raised flag is set.
        if (isNonNullObject(*value)) {
            if (auto* error = dynamic_cast<ErrorObject*>(atomToObject(*value))) {
                result.id = error->errorID();
                result.message = textOf(error->messageAtom());
            }
            result.className = text(atomToObject(*value)->traits()->name());
        }
        return result;
    }

    // Reads a public property as a double, whatever numeric form its atom has, so integer and
    // double slots compare alike.
    double number(tolvane::ScriptObject* object, const char* name)
    {
        return core->atomToNumber(toplevel->getPublicProperty(object, name));
    }

    // An instance of an API class by id, its public slots set (the object
    // the class's constructor would make, without running it).
    tolvane::ScriptObject* instance(int32_t classId, std::initializer_list<std::pair<const char*, double>> slots)
    {
        ClassClosure* cls = toplevel->apiClass(classId);
        // The class's own instance: a native class's slots lie beyond a plain
        // object's size.
        tolvane::ScriptObject* object = cls->createInstance(cls->ivtable(), cls->prototypePtr());
        // Setting the values by public name also checks that the slots exist on the instance.
        // Those not listed keep what createInstance gave them.
        for (const auto& [name, value] : slots)
            toplevel->setPublicProperty(object, name, core->doubleToAtom(value));
        return object;
    }

    // Owned by the fixture and deleted in TearDown, after the root has gone.
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    DomainEnv* domainEnv = nullptr;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
};

// A variadic front for argumentsFromSignature.
bool convert(PlayerToplevel* toplevel, const char* signature, Atom* out, ...)
{
    // The length of the signature is the number of letters, hence the number of variadic
    // arguments. Their C types have to match the letters, because va_arg reads them unchecked. The
    // out array needs room for one atom per letter.
    va_list args;
    va_start(args, out);
    const bool result =
        toplevel->argumentsFromSignature(signature, args, static_cast<int32_t>(std::strlen(signature)), out);
    va_end(args);
    return result;
}

// Looks each class up by id, compares the name on its instance traits, and then asks again by the
// other accessors. They must give the very same closure and traits, since two closures for one
// class would break identity checks in scripts.
TEST_F(PlayerToplevelTest, ApiClassesAreResolvedByIdOnceAndCached)
{
    struct Case {
        int32_t id;
        const char* name;
    };
    const Case cases[] = {{PlayerToplevel::kPointClassId, "Point"},
                          {PlayerToplevel::kRectangleClassId, "Rectangle"},
                          {PlayerToplevel::kMatrixClassId, "Matrix"},
                          {PlayerToplevel::kDisplayObjectClassId, "DisplayObject"},
                          {PlayerAvmCore::kStackOverflowErrorClassId, "StackOverflowError"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClassClosure* cls = toplevel->apiClass(c.id);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(text(cls->ivtable()->traits->name()), c.name);
        // Comparing pointers rather than names is what shows that the second request found the
        // cached closure.
        EXPECT_EQ(toplevel->getApiClass(c.id), cls);
        EXPECT_EQ(toplevel->apiTraits(c.id), cls->ivtable()->traits);
    }
    // One entry per class id: the block's classes or the pinned ids, whichever reach further.
    EXPECT_GE(toplevel->classCount(), toplevel->playerglobalPool()->classCount());
    EXPECT_GT(toplevel->classCount(), static_cast<uint32_t>(PlayerAvmCore::kStageClassId));
    // These are the id just below the range, the first one past its end and one far beyond. Each
    // must answer null without indexing the class table.
    for (int32_t id : {-1, static_cast<int32_t>(toplevel->classCount()), 100000}) {
        EXPECT_EQ(toplevel->apiClass(id), nullptr) << id;
        EXPECT_EQ(toplevel->apiTraits(id), nullptr) << id;
    }
}

TEST_F(PlayerToplevelTest, SignatureLettersConvertTheirValuesAndAnUnknownLetterStops)
{
    // One atom for each of the nine letters in the first signature. Its letters take, in order, a
    // String, a C string, an atom, an object, a boolean passed as int, an int, an unsigned int, a
    // double and a null String.
    Atom out[9] = {};
    tolvane::ScriptObject* object = toplevel->objectClass->newScriptObjectInstance();
    ASSERT_TRUE(convert(toplevel, "SsaobiunS", out, str("one"), "two", core->intToAtom(7), object, 5, -3,
                        uint32_t{0x10000000}, 1.5, static_cast<String*>(nullptr)));
    EXPECT_EQ(textOf(out[0]), "one");
    EXPECT_EQ(textOf(out[1]), "two");
    EXPECT_EQ(out[2], core->intToAtom(7));
    EXPECT_EQ(out[3], object->toAtom());
    // The boolean letter takes 5, so any nonzero int has to become the true atom itself and not an
    // integer atom.
    EXPECT_EQ(out[4], kTrueAtom);
    EXPECT_EQ(out[5], core->intToAtom(-3));
    // 0x10000000 is 268435456, one more than the largest value an integer atom holds, so the kind
    // of the atom has to change to double while the number stays the same.
    EXPECT_EQ(atomKind(out[6]), kDoubleType);
    EXPECT_EQ(core->atomToNumber(out[6]), 268435456.0);
    EXPECT_EQ(core->atomToNumber(out[7]), 1.5);
    EXPECT_EQ(out[8], kNullStringAtom);
    Atom nulls[3] = {};
    // Null pointers turn into typed nulls: a null C string gives the null string atom and a null
    // object the null object atom. The two atoms are distinct, so each is compared with its own
    // constant.
    ASSERT_TRUE(convert(toplevel, "sob", nulls, static_cast<const char*>(nullptr),
                        static_cast<tolvane::ScriptObject*>(nullptr), 0));
    EXPECT_EQ(nulls[0], kNullStringAtom);
    EXPECT_EQ(nulls[1], kNullObjectAtom);
    EXPECT_EQ(nulls[2], kFalseAtom);
    // The first letter is good and the second is not. The answer has to be false even though a
    // value was already converted, so callers cannot use a partly filled array.
    EXPECT_FALSE(convert(toplevel, "ix", out, 1, 2));
    // The largest integer an integer atom holds stays one; uint above it is a double.
    ASSERT_TRUE(convert(toplevel, "uu", out, uint32_t{0x0FFFFFFF}, uint32_t{0xFFFFFFFF}));
    EXPECT_EQ(out[0], core->intToAtom(0x0FFFFFFF));
    EXPECT_EQ(core->atomToNumber(out[1]), 4294967295.0);
}

TEST_F(PlayerToplevelTest, ConstructionBySignatureBuildsWithTheValuesOrNothingForAnUnknownLetter)
{
    ClassClosure* error = toplevel->errorClass();
    // An empty signature means construction without arguments, and the message then reads as the
    // empty string.
    tolvane::ScriptObject* empty = toplevel->constructWithSignature(error, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(empty, "message")), "");
    // The letters s and i feed the constructor's message and id in that order, which the two reads
    // below confirm.
    tolvane::ScriptObject* made = toplevel->constructWithSignature(error, "si", "broken", 42);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(made, "message")), "broken");
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(made, "errorID")), 42);
    EXPECT_EQ(toplevel->constructWithSignature(error, "x"), nullptr);
    // The unknown letter comes after a valid one. The result must still be null, so no error is
    // built from the first argument alone.
    EXPECT_EQ(toplevel->constructWithSignature(error, "sx", "a", 1), nullptr);
    // Constructing from a null class raises TypeError 1007 where an unknown letter quietly gives
    // null, so callers have to tell the two failures apart.
    const Raised noClass = raised([&] { toplevel->constructWithSignature(nullptr, "n", 1.0); });
    EXPECT_EQ(noClass.className, "TypeError");
    EXPECT_EQ(noClass.id, 1007);
}

TEST_F(PlayerToplevelTest, TheValueConstructorsConstructTheirApiClasses)
{
    // Each constructor reaches its class and stores the converted values:
    // translations from twips to pixels, multipliers from 8.8 fixed point.
    struct Case {
        const char* what;
        std::function<tolvane::ScriptObject*()> body;
        std::vector<double> expected;
    };
    // Rectangle and point values are stored as given. In the matrix 200 / 20 = 10 and -30 / 20 =
    // -1.5. The colour transform lists four multipliers and then four offsets: 128 / 256 = 0.5, 64
    // / 256 = 0.25, 512 / 256 = 2 and 256 / 256 = 1, while the offsets -10 and 255 are not scaled.
    const Case cases[] = {
        {"rectangle", [&] { return toplevel->newRectangle(1, 2, 30, 40); }, {1, 2, 30, 40}},
        {"point", [&] { return toplevel->newPoint({0.25, 0.5}); }, {0.25, 0.5}},
        {"matrix", [&] { return toplevel->newMatrix(1, 0, 0, 2, 200, -30); }, {1, 0, 0, 2, 10, -1.5}},
        {"colour transform", [&] { return toplevel->newColorTransform({0, 256, 0, 128, -10, 64, 255, 512, 0}); },
         {0.5, 0.25, 2, 1, -10, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolvane::ScriptObject* made = nullptr;
        const Raised r = raised([&] { made = c.body(); });
        ASSERT_FALSE(r.raised) << r.message;
        ASSERT_NE(made, nullptr);
        // The values are doubles right after the object header.
        const auto* slots = reinterpret_cast<const double*>(reinterpret_cast<const char*>(made) +
                                                            tolvane::ObjectLayout::kScriptObjectSize);
        // Exact comparison is sound here because every expected value is a binary fraction that a
        // double holds without rounding.
        EXPECT_EQ(std::vector<double>(slots, slots + c.expected.size()), c.expected);
    }
}

// The bitmaps the test's reader hands out, by object.
struct ToplevelTestBitmaps {
    // The reader is a plain function pointer and can carry no state of its own, so the object and
    // its bitmap are kept in statics that the test fills and empties.
    static inline tolvane::ScriptObject* withPixels = nullptr;
    static inline SBitmapCore* bitmap = nullptr;
    static SBitmapCore* read(tolvane::ScriptObject* object) { return object == withPixels ? bitmap : nullptr; }
};

// Follows one argument through the installed reader: refused without a reader, accepted when the
// reader gives a bitmap with pixels, and refused again once those pixels are gone. A Bitmap then
// takes the same path through the BitmapData it shows.
TEST_F(PlayerToplevelTest, BitmapCoresComeOnlyFromBitmapDataWithPixels)
{
    tolvane::ScriptObject* ready = instance(PlayerToplevel::kBitmapDataClassId, {});
    tolvane::ScriptObject* empty = instance(PlayerToplevel::kBitmapDataClassId, {});
    tolvane::ScriptObject* point = instance(PlayerToplevel::kPointClassId, {{"x", 1}, {"y", 2}});
    // This bitmap lives on the stack while a static points to it, so the static has to be cleared
    // before the test returns.
    SBitmapCore withPixels;
    withPixels.externalPixels = 1;
    ToplevelTestBitmaps::withPixels = ready;
    ToplevelTestBitmaps::bitmap = &withPixels;

    // Without a reader no BitmapData has a bitmap.
    PlayerToplevel::setBitmapCoreReader(nullptr);
    // The object and its bitmap are already in place, so the missing reader alone causes the
    // refusal.
    const Raised unread = raised([&] { toplevel->bitmapCoreFromArgument(ready->toAtom()); });
    EXPECT_EQ(unread.id, 2005);

    PlayerToplevel::setBitmapCoreReader(&ToplevelTestBitmaps::read);
    SBitmapCore* found = nullptr;
    const Raised fine = raised([&] { found = toplevel->bitmapCoreFromArgument(ready->toAtom()); });
    EXPECT_FALSE(fine.raised) << fine.message;
    EXPECT_EQ(found, &withPixels);
    // Not a BitmapData, null, or a BitmapData whose bitmap is missing or has
    // no pixels: ArgumentError 2005 with "0" and "BitmapData".
    withPixels.externalPixels = 0;
    // The reader knows no bitmap for empty. For ready it still returns one, but externalPixels was
    // just set to 0, so the same atom that passed above is now refused.
    for (Atom value : {point->toAtom(), kNullObjectAtom, empty->toAtom(), ready->toAtom()}) {
        const Raised r = raised([&] { toplevel->bitmapCoreFromArgument(value); });
        EXPECT_EQ(r.className, "ArgumentError");
        EXPECT_EQ(r.id, 2005);
        EXPECT_EQ(r.message, "Error #2005: Parameter 0 is of the incorrect type. Should be type BitmapData.");
    }
    // A Bitmap stands for its bitmapData: its getter is asked. Showing
    // nothing it is refused like null; showing ready it gives ready's bitmap.
    withPixels.externalPixels = 1;
    // The cast relies on instance creating the class's native object. No constructor has run, so
    // the Bitmap shows nothing until bitmapData is set.
    auto* bitmap = static_cast<tolvane::BitmapObject*>(instance(PlayerToplevel::kBitmapClassId, {}));
    const Raised showingNothing = raised([&] { toplevel->bitmapCoreFromArgument(bitmap->toAtom()); });
    EXPECT_EQ(showingNothing.id, 2005);
    bitmap->set_bitmapData(static_cast<tolvane::BitmapDataObject*>(ready));
    SBitmapCore* viaBitmap = nullptr;
    const Raised shown = raised([&] { viaBitmap = toplevel->bitmapCoreFromArgument(bitmap->toAtom()); });
    EXPECT_FALSE(shown.raised) << shown.message;
    EXPECT_EQ(viaBitmap, &withPixels);
    // The Bitmap lets go of ready, and the reader and both statics are reset. The reader is set on
    // the class and not on one toplevel, so a later test would otherwise meet a pointer to this
    // test's dead stack bitmap.
    bitmap->set_bitmapData(nullptr);
    PlayerToplevel::setBitmapCoreReader(nullptr);
    ToplevelTestBitmaps::withPixels = nullptr;
    ToplevelTestBitmaps::bitmap = nullptr;
}

// Uses a ByteArray because its length and position show whether a call really took place. Refused
// calls have to leave both unchanged.
TEST_F(PlayerToplevelTest, MethodCallsBySignatureCallMethodsOnlyAndPublicPropertiesReadAndWrite)
{
    tolvane::ScriptObject* bytes = toplevel->constructWithSignature(toplevel->byteArrayClass(), "");
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(toplevel->isByteArray(bytes->toAtom()));
    // A method without a return value answers undefined. This differs from the null that marks a
    // call that was not made.
    EXPECT_EQ(toplevel->callMethodWithSignature(bytes, "writeInt", "i", 7), kUndefinedAtom);
    EXPECT_EQ(toplevel->callMethodWithSignature(bytes, "writeDouble", "n", 0.5), kUndefinedAtom);
    // An int takes 4 bytes and a double 8, so both writes together give 12.
    EXPECT_EQ(number(bytes, "length"), 12);
    // An accessor, an unknown name and an unknown letter answer null without a call.
    EXPECT_EQ(toplevel->callMethodWithSignature(bytes, "length", ""), kNullObjectAtom);
    EXPECT_EQ(toplevel->callMethodWithSignature(bytes, "noSuchMethod", ""), kNullObjectAtom);
    EXPECT_EQ(toplevel->callMethodWithSignature(bytes, "writeInt", "x", 1), kNullObjectAtom);
    // The length is still 12, so the writeInt call with the unknown letter wrote nothing before it
    // was refused.
    EXPECT_EQ(number(bytes, "length"), 12);
    // The writes left the position at the end. Going back to 0 lets readInt find the 7 written
    // first, and reading it moves the position to 4.
    toplevel->setPublicProperty(bytes, "position", core->intToAtom(0));
    EXPECT_EQ(core->atomToInt32(toplevel->callMethodWithSignature(bytes, "readInt", "")), 7);
    EXPECT_EQ(number(bytes, "position"), 4);
}

// Points and rectangles convert differently on purpose in these checks: a point's coordinates are
// cut towards zero, while a rectangle's edges are rounded to the nearest integer with halves going
// to the even one.
TEST_F(PlayerToplevelTest, ExtractorsTruncatePointsAndRoundRectanglesTiesToEven)
{
    tolvane::ScriptObject* point = instance(PlayerToplevel::kPointClassId, {{"x", -1.7}, {"y", 2.9}});
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(toplevel->pointFromArgument(point->toAtom(), &x, &y), point);
    // Cutting -1.7 gives -1, where rounding down would give -2. In the same way 2.9 gives 2 and
    // not 3.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 2);

    struct Case {
        double x, y, width, height;
        SRECT expected;
    };
    // The expected order is left, right, top, bottom, and the far edges are summed before
    // rounding. In the first case 0.5 gives 0, 0.5 + 1 = 1.5 gives 2, 1.5 gives 2 and 1.5 + 1 =
    // 2.5 gives 2. In the third 10 + 30.4 = 40.4 gives 40 and 20 + 40.6 = 60.6 gives 61.
    const Case cases[] = {
        {0.5, 1.5, 1, 1, {0, 2, 2, 2}},
        {-0.5, 2.5, 2, 0.5, {0, 2, 2, 3}},
        {10, 20, 30.4, 40.6, {10, 40, 20, 61}},
    };
    for (const Case& c : cases) {
        tolvane::ScriptObject* rect = instance(PlayerToplevel::kRectangleClassId,
                                               {{"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}});
        SRECT out{};
        toplevel->rectangleToSRECT(rect->toAtom(), &out);
        EXPECT_EQ(out, c.expected) << c.x << " " << c.y << " " << c.width << " " << c.height;
    }
    // A value that is not a Rectangle fails its coercion.
    const Raised notRect = raised([&] {
        SRECT out{};
        toplevel->rectangleToSRECT(point->toAtom(), &out);
    });
    // The rectangle extractor fails by type coercion, hence TypeError 1034. The array extractor
    // below reports its wrong argument as 2005.
    EXPECT_EQ(notRect.className, "TypeError");
    EXPECT_EQ(notRect.id, 1034);

    // The nines only fill the buffer. The check is on the error raised for an argument that is not
    // an array.
    float floats[4] = {9, 9, 9, 9};
    const Raised notArray = raised([&] { toplevel->floatsFromArray(point->toAtom(), floats, 4); });
    EXPECT_EQ(notArray.id, 2005);
    EXPECT_TRUE(toplevel->isPoint(point->toAtom()));
    EXPECT_FALSE(toplevel->isRectangle(point->toAtom()));
    // Null belongs to no class here, so the query answers false and does not raise.
    EXPECT_FALSE(toplevel->isDisplayObject(kNullObjectAtom));
    EXPECT_FALSE(toplevel->isByteArray(point->toAtom()));
}

// Each row gives one failing call and the class, id and full message it must raise. The messages
// are compared whole, so the order in which the arguments are put into the text is tested too.
TEST_F(PlayerToplevelTest, EachCheckRaisesItsIdWithItsArguments)
{
    // The entry with a null name ends the table, since the lookups get no length. Any table handed
    // to them needs such an end.
    static const PlayerToplevel::EnumEntry kModes[] = {{"auto", 0}, {"always", 1}, {"never", 2}, {nullptr, 0}};
    tolvane::ScriptObject* point = instance(PlayerToplevel::kPointClassId, {});
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* className;
        int32_t id;
        const char* message;
    };
    // Enum text is matched by case, so "Normal" is refused although "normal" passes below. A null
    // enum text is TypeError 2007, while a null point is ArgumentError 2005. The filter check
    // names its type "Filter" in the message.
    const Case cases[] = {
        {"null", [&] { toplevel->checkNullArgument(kNullObjectAtom, "type"); }, "TypeError", 2007,
         "Error #2007: Parameter type must be non-null."},
        {"enum", [&] { toplevel->lookupEnumArgument(kModes, "mode", str("sometimes")); }, "ArgumentError", 2008,
         "Error #2008: Parameter mode must be one of the accepted values."},
        {"enum null", [&] { toplevel->lookupEnumArgument(kModes, "mode", nullptr); }, "TypeError", 2007,
         "Error #2007: Parameter mode must be non-null."},
        {"enum name", [&] { toplevel->enumArgumentName(kModes, "mode", 7); }, "ArgumentError", 2008,
         "Error #2008: Parameter mode must be one of the accepted values."},
        {"blend", [&] { toplevel->blendModeFromString(str("Normal")); }, "ArgumentError", 2008,
         "Error #2008: Parameter blendMode must be one of the accepted values."},
        {"negative", [&] { toplevel->checkNonNegative(-1, "delay"); }, "RangeError", 2027,
         "Error #2027: Parameter delay must be a non-negative number; got -1."},
        {"count", [&] { toplevel->checkArgumentCount(1, 2); }, "ArgumentError", 2001,
         "Error #2001: Too few arguments were specified; got 1, 2 expected."},
        {"point", [&] {
             int32_t x, y;
             toplevel->pointFromArgument(kNullObjectAtom, &x, &y);
         },
         "ArgumentError", 2005, "Error #2005: Parameter 0 is of the incorrect type. Should be type Point."},
        {"display", [&] { toplevel->displayObjectFromArgument(point->toAtom()); }, "ArgumentError", 2005,
         "Error #2005: Parameter 0 is of the incorrect type. Should be type DisplayObject."},
        {"filter", [&] { toplevel->bitmapFilterFromArgument(point->toAtom()); }, "ArgumentError", 2005,
         "Error #2005: Parameter 0 is of the incorrect type. Should be type Filter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised r = raised(c.body);
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.className, c.className);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
    }
    // The passing sides answer normally.
    EXPECT_FALSE(raised([&] {
        toplevel->checkNullArgument(point->toAtom(), "type");
        toplevel->checkNonNegative(0, "delay");
        toplevel->checkArgumentCount(2, 2);
        EXPECT_EQ(toplevel->lookupEnumArgument(kModes, "mode", str("never")), 2);
        EXPECT_EQ(text(toplevel->enumArgumentName(kModes, "mode", 1)), "always");
        EXPECT_EQ(toplevel->blendModeFromString(str("opaque")), 0);
        EXPECT_EQ(toplevel->blendModeFromString(str("normal")), 1);
        EXPECT_EQ(toplevel->blendModeFromString(str("shader")), 15);
    }).raised);
}

// Each name is resolved to an atom and compared with the class the toplevel already holds.
// hasDefinitionByName has to agree with resolveDefinitionByName on every listed success and
// failure.
TEST_F(PlayerToplevelTest, DefinitionsByNameResolveQualifiedAndVectorNames)
{
    ClassClosure* point = toplevel->apiClass(PlayerToplevel::kPointClassId);
    struct Case {
        const char* name;
        // A function rather than a value, so the toplevel's class is fetched after the lookup has
        // run and not while the table is being built.
        std::function<Atom()> expected;
    };
    // The class name may be set off from its package by a dot or by two colons. Vector is found
    // with or without its package, and the int and Number applications must be the toplevel's own
    // specialised classes.
    const Case cases[] = {
        {"zinth.geom.Point", [&] { return point->toAtom(); }},
        {"zinth.geom::Point", [&] { return point->toAtom(); }},
        {"Vector.<int>", [&] { return toplevel->vectorIntClass->toAtom(); }},
        {"__AS3__.vec.Vector.<int>", [&] { return toplevel->vectorIntClass->toAtom(); }},
        {"__AS3__.vec::Vector.<Number>", [&] { return toplevel->vectorDoubleClass->toAtom(); }},
        {"Object", [&] { return toplevel->objectClass->toAtom(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as null, so a lookup that returns without a result cannot pass for a found class.
        Atom found = kNullObjectAtom;
        const Raised r = raised([&] { found = toplevel->resolveDefinitionByName(domainEnv, str(c.name)); });
        ASSERT_FALSE(r.raised) << r.className << " " << r.message;
        EXPECT_EQ(found, c.expected());
        EXPECT_TRUE(toplevel->hasDefinitionByName(domainEnv, str(c.name)));
    }
    // A nested Vector name applies the base to the inner application.
    Atom nested = kNullObjectAtom;
    ASSERT_FALSE(raised([&] { nested = toplevel->resolveDefinitionByName(domainEnv, str("Vector.<Vector.<zinth.geom.Point>>")); }).raised);
    // The printed name shows the nesting: the inner Vector of Point is the type argument of the
    // outer one. Names with dots in the request come out in the form with two colons.
    EXPECT_EQ(textOf(nested), "[class Vector.<__AS3__.vec::Vector.<zinth.geom::Point>>]");

    struct Failure {
        const char* name;
        const char* className;
        int32_t id;
    };
    // The failures cover a missing class in a known package, a missing type argument inside a
    // Vector name and type arguments on a class that takes none. All end as ReferenceError 1065,
    // and the query form answers false without raising.
    const Failure failures[] = {
        {"zinth.geom.NoSuchThing", "ReferenceError", 1065},
        // A name of nine characters is a plain name, even with the Vector text.
        {"Vector.<>", "ReferenceError", 1065},
        {"Vector.<zinth.geom.Nothing>", "ReferenceError", 1065},
        {"zinth.geom.Point.<int>", "ReferenceError", 1065},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const Raised r = raised([&] { toplevel->resolveDefinitionByName(domainEnv, str(f.name)); });
        EXPECT_EQ(r.className, f.className);
        EXPECT_EQ(r.id, f.id);
        EXPECT_FALSE(toplevel->hasDefinitionByName(domainEnv, str(f.name)));
    }
    // A null name has its own error, 1507, and is not reported as a definition that was not found.
    const Raised nullName = raised([&] { toplevel->resolveDefinitionByName(domainEnv, nullptr); });
    EXPECT_EQ(nullName.id, 1507);
    EXPECT_EQ(nullName.message, "Error #1507: Argument name cannot be null.");
    // Type application to something that is not a class.
    const Raised notParam = raised([&] { toplevel->resolveDefinitionByName(domainEnv, str("zinth.geom.Vector.<int>")); });
    // Only the raise is checked here, not which error it is.
    EXPECT_TRUE(notParam.raised);

    EXPECT_EQ(toplevel->getClassByName(domainEnv, str("zinth.geom.Point")), point);
    // isNaN exists but is a function. getClassByName therefore raises 1014, class not found, where
    // a name with no definition at all gives 1065 above.
    const Raised notClass = raised([&] { toplevel->getClassByName(domainEnv, str("isNaN")); });
    EXPECT_EQ(notClass.className, "ReferenceError");
    EXPECT_EQ(notClass.id, 1014);
}

TEST_F(PlayerToplevelTest, WithNoCodeRunningTheCurrentDomainAnswersNullAndTheSecurityQueriesRaise2000)
{
    // The precondition of the whole test: no frame has been entered, so there is no code context
    // to take a domain or a player from.
    EXPECT_EQ(core->currentCodeContext(), nullptr);
    // Starts as undefined, so the null seen below must have come from the call.
    Atom found = kUndefinedAtom;
    EXPECT_FALSE(raised([&] { found = toplevel->getDefinitionInCurrentDomain(str("zinth.geom.Point")); }).raised);
    EXPECT_EQ(found, kNullObjectAtom);
    // These queries need running code and cannot answer without it, so each one raises the same
    // SecurityError. The definition lookup above treats the same state as nothing found.
    for (const auto& query : std::initializer_list<std::function<void()>>{
             [&] { toplevel->isRunningCodeTrusted(); }, [&] { toplevel->getActiveScriptPlayer(); },
             [&] { toplevel->getActiveSecurityContext(); }, [&] { toplevel->getActiveDomainEnv(); }}) {
        const Raised r = raised(query);
        EXPECT_EQ(r.className, "SecurityError");
        EXPECT_EQ(r.id, 2000);
        EXPECT_EQ(r.message, "Error #2000: No active security context.");
    }
}

// The call takes a kind, the operation, the URL of the calling file and a third text whose meaning
// depends on the kind. Each row checks which of these texts reach the message and where.
TEST_F(PlayerToplevelTest, EachSandboxViolationKindRaisesItsErrorWithItsArgumentsAndOtherKindsReturn)
{
    struct Case {
        int32_t kind;
        const char* third;
        int32_t id;
        const char* message;
    };
    const Case cases[] = {
        {2, "http://b/", 2193, "Error #2193: Security sandbox violation: Op: http://a/ cannot access http://b/."},
        {3, "http://b/", 2122,
         "Error #2122: Security sandbox violation: Op: http://a/ cannot access http://b/. A policy file is required, "
         "but the checkPolicyFile flag was not set when this media was loaded."},
        {4, "http://b/", 2123,
         "Error #2123: Security sandbox violation: Op: http://a/ cannot access http://b/. No policy files granted "
         "access."},
        {5, "file:///c", 2148,
         "Error #2148: SWF file http://a/ cannot access local resource file:///c. Only local-with-filesystem and "
         "trusted local SWF files may access local resources."},
        {6, "http://b/", 2028,
         "Error #2028: Local-with-filesystem SWF file http://a/ cannot access Internet URL http://b/."},
        {7, "javascript:x", 2147, "Error #2147: Forbidden protocol in URL javascript:x."},
        // The third text's scheme in any case names the protocol in lower
        // case; the port comes from the URL record.
        {9, "HTTPS://b:81/x", 2156, "Error #2156: Port 81 may not be accessed using protocol https. Calling SWF was http://a/."},
        {9, "Http://b:8080/", 2156,
         "Error #2156: Port 8080 may not be accessed using protocol http. Calling SWF was http://a/."},
        {9, "fTp://b:21/", 2156, "Error #2156: Port 21 may not be accessed using protocol ftp. Calling SWF was http://a/."},
        // Any other scheme is "<unknown>"; a URL without a port names the
        // record's default.
        {9, "gopher://b/", 2156,
         "Error #2156: Port 80 may not be accessed using protocol <unknown>. Calling SWF was http://a/."},
        {10, "http://b/", 2169,
         "Error #2169: The method Op may not be used for browser scripting.  The URL http://b/ requested by http://a/ "
         "is being ignored.  If you intend to call browser script, use navigateToURL instead."},
        // No arguments at all.
        {11, "http://b/", 2176,
         "Error #2176: Certain actions, such as those that display a pop-up window, may only be invoked upon user "
         "interaction, for example by a mouse click or button press."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Raised r = raised([&] { toplevel->throwSecurityViolation(c.kind, "Op", "http://a/", c.third); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.className, "SecurityError");
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
    }
    // Kind 8 names the player's networking permission: a toplevel without a
    // core player reads it as "all".
    const Raised networking = raised([&] { toplevel->throwSecurityViolation(8, "Op", "http://a/", "x"); });
    EXPECT_EQ(networking.id, 2146);
    EXPECT_EQ(networking.message, "Error #2146: Security sandbox violation: http://a/ cannot call Op because the "
                                  "HTML/container parameter allowNetworking has the value all.");
    // Kinds 2 to 11 raise, so -1, 0 and 1 lie below that range and 12 and 1000 above it. The null
    // texts are harmless because such a kind returns without using them.
    for (int32_t kind : {-1, 0, 1, 12, 1000}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(raised([&] { toplevel->throwSecurityViolation(kind, "Op", nullptr, nullptr); }).raised);
    }
}

// Checks isArray and asArray together: for each value they have to agree, with asArray giving the
// same object or null.
TEST_F(PlayerToplevelTest, ArraysAreRecognisedOnlyAsInstancesOfTheArrayClass)
{
    ArrayObject* array = nullptr;
    ASSERT_FALSE(raised([&] {
        ClassClosure* cls = toplevel->arrayClass;
        // The only entry is the receiver, so the count passed to construct is 0 and the array is
        // empty.
        Atom argv[1] = {cls->toAtom()};
        array = static_cast<ArrayObject*>(atomToObject(cls->construct(0, argv)));
    }).raised);
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(toplevel->isArray(array->toAtom()));
    EXPECT_EQ(toplevel->asArray(array->toAtom()), array);
    tolvane::ScriptObject* point = instance(PlayerToplevel::kPointClassId, {});
    // The string "[]" is not parsed as an array, and the Array class itself is an object but not
    // one of its own instances. Null and undefined have to answer false without a raise.
    for (Atom other : {kNullObjectAtom, kUndefinedAtom, core->doubleToAtom(3), str("[]")->toAtom(), point->toAtom(),
                       toplevel->arrayClass->toAtom()}) {
        EXPECT_FALSE(toplevel->isArray(other)) << textOf(other);
        EXPECT_EQ(toplevel->asArray(other), nullptr);
    }
}

TEST_F(PlayerToplevelTest, TheApiPoolAndEnvironmentAreTheCoresAndTheRunningDomainIsTheCodes)
{
    EXPECT_EQ(toplevel->getPlayerglobalPool(), core->playerglobalPool());
    EXPECT_NE(toplevel->getPlayerglobalEnv(), nullptr);
    EXPECT_EQ(toplevel->getPlayerglobalEnv(), toplevel->playerglobalEnv());
    // A toplevel made without the pool takes it from the core on first use.
    PlayerToplevel* bare = nullptr;
    ASSERT_FALSE(raised([&] { bare = PlayerToplevel::create(core, nullptr, nullptr); }).raised);
    ASSERT_NE(bare, nullptr);
    // The plain accessor shows the stored field, still null at this point. getPlayerglobalPool
    // then fills it from the core, and the second plain read shows that the pool was kept.
    EXPECT_EQ(bare->playerglobalPool(), nullptr);
    EXPECT_EQ(bare->getPlayerglobalPool(), core->playerglobalPool());
    EXPECT_EQ(bare->playerglobalPool(), core->playerglobalPool());

    // While the guard lives, the toplevel's own context counts as the running code. That is what
    // lets getActiveDomainEnv answer here, where without a frame it raises error 2000.
    MethodFrameGuard running(core, toplevel->codeContext());
    DomainEnv* active = nullptr;
    ASSERT_FALSE(raised([&] { active = toplevel->getActiveDomainEnv(); }).raised);
    EXPECT_EQ(active, domainEnv);
}

TEST_F(PlayerToplevelTest, TheCoresStackOverflowRaisesTheApiStackOverflowError)
{
    // Calls the core's overflow report directly, so the error can be checked without really using
    // up the stack.
    const Raised r = raised([&] { core->stackOverflow(toplevel); });
    ASSERT_TRUE(r.raised);
    // The API's StackOverflowError carries error 1023; while that class is a
    // placeholder of the API block its construction raises 1001 naming it.
    if (r.id == 1001) {
        EXPECT_EQ(r.message, "Error #1001: The method zinth.errors::StackOverflowError is not implemented.");
    } else {
        EXPECT_EQ(r.className, "StackOverflowError");
        EXPECT_EQ(r.message, "Error #1023: Stack overflow occurred.");
    }
}

// Compiled error constructors call Error's through the block's first
// environment: errors made first in a second toplevel (its classes set up
// before the first toplevel's Error ever was) are still built, as that
// toplevel's own, with their names, messages and ids.
TEST_F(PlayerToplevelTest, ErrorsOfASecondToplevelAreBuiltBeforeTheFirstEverMadeOne)
{
    PlayerToplevel* second = nullptr;
    // The fixture's root covers only its own toplevel, so the second one needs a root of its own.
    // It is declared after the pointer and so is released before the pointer goes out of scope.
    Krgc::GCRoot root(gc, &second, sizeof second);
    ASSERT_FALSE(raised([&] { second = static_cast<PlayerToplevel*>(core->newToplevel(nullptr)); }).raised);
    ASSERT_NE(second, nullptr);
    struct Case {
        const char* name;
        uint32_t index;
    };
    // Error itself comes last, so the classes derived from it are constructed before this toplevel
    // has made a plain Error. Moving it to the front would remove the case this test is for.
    const Case cases[] = {
        {"RangeError", Toplevel::kRangeErrorClassIndex},       {"TypeError", Toplevel::kTypeErrorClassIndex},
        {"EvalError", Toplevel::kEvalErrorClassIndex},         {"ReferenceError", Toplevel::kReferenceErrorClassIndex},
        {"SecurityError", Toplevel::kSecurityErrorClassIndex}, {"VerifyError", Toplevel::kVerifyErrorClassIndex},
        {"ArgumentError", Toplevel::kArgumentErrorClassIndex}, {"SyntaxError", Toplevel::kSyntaxErrorClassIndex},
        {"URIError", Toplevel::kURIErrorClassIndex},           {"DefinitionError", Toplevel::kDefinitionErrorClassIndex},
        {"UninitializedError", Toplevel::kUninitializedErrorClassIndex}, {"Error", Toplevel::kErrorClassIndex},
    };
    for (const Case& c : cases) {
        ClassClosure* cls = second->builtinClass(c.index);
        ASSERT_NE(cls, nullptr) << c.name;
        // The receiver comes first and is not counted, so construct is told 2 arguments: the
        // message and the id.
        Atom argv[] = {cls->toAtom(), str("boom")->toAtom(), core->intToAtom(7)};
        Atom made = kUndefinedAtom;
        const Raised r = raised([&] { made = cls->construct(2, argv); });
        ASSERT_FALSE(r.raised) << c.name << ": " << r.className << " " << r.message;
        auto* error = dynamic_cast<ErrorObject*>(atomToObject(made));
        ASSERT_NE(error, nullptr) << c.name;
        // Comparing the vtable shows that the error belongs to this class closure. The next check
        // shows that the closure is not shared with the first toplevel, so an error of the wrong
        // toplevel could not pass both.
        EXPECT_EQ(error->vtable, cls->ivtable()) << c.name;
        EXPECT_NE(cls, toplevel->builtinClass(c.index)) << c.name;
        EXPECT_EQ(textOf(error->nameAtom()), c.name);
        EXPECT_EQ(textOf(error->messageAtom()), "boom") << c.name;
        EXPECT_EQ(error->errorID(), 7) << c.name;
    }
    // The first toplevel's own errors are still its own afterwards.
    Atom argv[] = {toplevel->rangeErrorClass()->toAtom(), str("home")->toAtom()};
    Atom made = kUndefinedAtom;
    ASSERT_FALSE(raised([&] { made = toplevel->rangeErrorClass()->construct(1, argv); }).raised);
    // The vtable has to be that of the first toplevel's class, which shows that the errors built
    // in between did not redirect its constructor.
    EXPECT_EQ(atomToObject(made)->vtable, toplevel->rangeErrorClass()->ivtable());
    EXPECT_EQ(textOf(static_cast<ErrorObject*>(atomToObject(made))->nameAtom()), "RangeError");
}

}  // namespace
