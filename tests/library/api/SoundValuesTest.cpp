// The sound value classes on the API block: SoundTransform (five native
// weights, the compiled pan over them) and SoundLoaderContext, as content
// constructs and reads them by their public names, and the conversion of a
// transform to and from the sound system's record in hundredths.
#include "api.ids.h"
#include "api/media/SoundTransformObject.h"
#include "tests/library/api/ApiStartedCore.h"
#include "tests/library/api/NumberLists.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace sound_values_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixture for driving the sound value classes the way script does. Objects are built by make,
// properties go through read and write by public name, and check runs a table of rows that each
// turn an object into a list of doubles. Boolean results are turned into 1 or 0 so they fit the
// same lists.
class SoundValues : public ApiStartedCore {
protected:
    Atom media(const char* name) { return apiGlobal(name, "zinth.media"); }

    // Constructs a class with the class atom itself in slot 0 as receiver. The count handed to
    // construct leaves that slot out, so two arguments mean three atoms in argv and a count of 2.
    Atom make(const char* className, std::vector<Atom> args)
    {
        const Atom c = media(className);
        std::vector<Atom> argv{c};
        argv.insert(argv.end(), args.begin(), args.end());
        // The atoms stay rooted for the whole construct call, because constructing allocates and a
        // collection could otherwise drop a boxed argument.
        RootedAtoms rooted(gc, std::move(argv));
        return atomToObject(c)->construct(static_cast<int32_t>(args.size()), rooted.data());
    }
    Atom transform(std::vector<double> args = {})
    {
        // Slots are created first and filled one by one, so a number already boxed is held while
        // the next one is being made.
        RootedAtoms atoms(gc, args.size(), kUndefinedAtom);
        for (size_t i = 0; i < args.size(); ++i)
            atoms.set(i, number(args[i]));
        return make("SoundTransform", atoms.values());
    }

    Atom read(Atom object, const char* property) { return get(object, apiName(property, "")); }
    double numberAt(Atom object, const char* property) { return core->atomToNumber(read(object, property)); }
    void write(Atom object, const char* property, Atom value)
    {
        // The write takes the ordinary property path with the object's own vtable, so setters run
        // and a refused name raises, as it would for content.
        const Multiname n = apiName(property, "");
        toplevel->setProperty(object, &n, value, toplevel->vtableOfAtom(object));
    }
    void writeNumber(Atom object, const char* property, double value) { write(object, property, number(value)); }

    // The five stored weights without pan. It depends on readAll putting pan last. Use it where
    // the recomputed pan would carry rounding noise: for pan -1, leftToLeft is sqrt(2), whose
    // square is slightly above 2 in doubles, so pan would not read back as exactly -1.
    std::vector<double> weights(Atom t)
    {
        std::vector<double> all = readAll(t);
        all.pop_back();
        return all;
    }

    // volume, leftToLeft, leftToRight, rightToRight, rightToLeft and pan, each
    // read through its public property.
    std::vector<double> readAll(Atom t)
    {
        // The order is part of the contract with the expected lists: rightToRight comes before
        // rightToLeft, unlike the record, where rl comes before rr.
        return {numberAt(t, "volume"),       numberAt(t, "leftToLeft"), numberAt(t, "leftToRight"),
                numberAt(t, "rightToRight"), numberAt(t, "rightToLeft"), numberAt(t, "pan")};
    }

    // One table entry: a label for failure messages, the action, and the numbers it must yield.
    // The action is deferred so that check can catch what it raises.
    struct Row {
        const char* what;
        std::function<std::vector<double>()> run;
        std::vector<double> expected;
    };
    void check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            std::vector<double> actual;
            // Running the row inside raised turns a script error into a failure that names the
            // row.
            const RaisedError error = raised([&] { actual = row.run(); });
            // A fatal assertion here leaves check, so later rows do not run, whereas a mere
            // mismatch of numbers lets the table continue.
            ASSERT_FALSE(error.raised) << row.what << ": " << error.message;
            EXPECT_TRUE(number_lists::sameNumbers(actual, row.expected))
                << row.what << ": got " << number_lists::show(actual) << "expected "
                << number_lists::show(row.expected);
        }
    }
};

TEST_F(SoundValues, TransformConstructionAndPan)
{
    // The expected weights fit leftToLeft = sqrt(1 - pan) and rightToRight = sqrt(1 + pan). Pan 1
    // therefore gives 0 and sqrt(2), and pan 0 gives 1 and 1.
    const double root2 = std::sqrt(2.0);
    check({
        {"SoundTransform()", [&] { return readAll(transform()); }, {1, 1, 0, 1, 0, 0}},
        {"SoundTransform(0.25, 1)", [&] { return readAll(transform({0.25, 1})); }, {0.25, 0, 0, root2, 0, 1}},
        {"SoundTransform(1, -1)", [&] { return weights(transform({1, -1})); }, {1, root2, 0, 0, 0}},
        {"pan = 1",
         [&] {
             const Atom t = transform();
             writeNumber(t, "pan", 1);
             return std::vector<double>{numberAt(t, "leftToLeft"), numberAt(t, "rightToRight")};
         },
         {0, root2}},
        // Recomputed from leftToLeft in double precision, not stored.
        {"pan = 0.5 reads back",
         [&] {
             // sqrt(0.5) squared comes out just above 0.5, so 1 minus it falls just below:
             // 0.4999999999999999.
             const Atom t = transform();
             writeNumber(t, "pan", 0.5);
             return std::vector<double>{numberAt(t, "pan")};
         },
         {0.4999999999999999}},
        {"pan = 2 makes leftToLeft NaN",
         [&] {
             // Pan is not clamped: 1 - 2 = -1 has no real root, so leftToLeft is NaN, and pan,
             // derived from it, reads NaN too. rightToRight is still sqrt(1 + 2).
             const Atom t = transform();
             writeNumber(t, "pan", 2);
             return readAll(t);
         },
         {1, kNaN, 0, std::sqrt(3.0), 0, kNaN}},
        {"pan = -2 makes rightToRight NaN",
         [&] {
             const Atom t = transform();
             writeNumber(t, "pan", -2);
             return weights(t);
         },
         {1, std::sqrt(3.0), 0, kNaN, 0}},
        {"a cross term makes pan 0",
         [&] {
             // Starting from pan 0.5 matters: a plain default transform already reads pan 0 and
             // would prove nothing.
             const Atom t = transform({1, 0.5});
             writeNumber(t, "leftToRight", 0.3);
             return std::vector<double>{numberAt(t, "pan")};
         },
         {0}},
        {"a NaN cross term makes pan 0",
         [&] {
             // NaN compares unequal to 0, so it counts as a cross term being present and does not
             // spread into pan.
             const Atom t = transform({1, 0.5});
             writeNumber(t, "rightToLeft", kNaN);
             return std::vector<double>{numberAt(t, "pan")};
         },
         {0}},
        {"rightToRight does not enter pan",
         [&] {
             const Atom t = transform();
             writeNumber(t, "leftToLeft", 1);
             // With leftToLeft at 1, pan is 1 - 1 = 0. Were rightToRight used instead, 0 * 0 - 1
             // would give -1.
             writeNumber(t, "rightToRight", 0);
             return std::vector<double>{numberAt(t, "pan")};
         },
         {0}},
    });
}

TEST_F(SoundValues, WeightsAreStoredUnchecked)
{
    const char* const properties[] = {"volume", "leftToLeft", "leftToRight", "rightToRight", "rightToLeft"};
    const double values[] = {5, -1, kInf, -kInf, kNaN, -0.0};
    for (const char* property : properties) {
        for (const double value : values) {
            // A fresh transform per value keeps an earlier NaN or infinity from affecting the next
            // reading.
            const Atom t = transform();
            const RaisedError error = raised([&] { writeNumber(t, property, value); });
            ASSERT_FALSE(error.raised) << property << ": " << error.message;
            // NaN is among the values, so a plain == would fail even when it was stored correctly.
            EXPECT_TRUE(number_lists::sameNumber(numberAt(t, property), value)) << property << " = " << value;
        }
    }
    // The class is sealed: an undeclared name is refused.
    const Atom t = transform();
    const RaisedError error = raised([&] { write(t, "balance", number(1)); });
    EXPECT_TRUE(error.raised);
    EXPECT_EQ(error.id, 1056);
}

TEST_F(SoundValues, LoaderContextDefaultsAndArguments)
{
    check({
        {"SoundLoaderContext()",
         [&] {
             const Atom c = make("SoundLoaderContext", {});
             // The flag is compared with the true atom itself, so a value that is merely truthy
             // would count as 0.
             return std::vector<double>{numberAt(c, "bufferTime"), read(c, "checkPolicyFile") == kTrueAtom ? 1.0 : 0.0};
         },
         {1000, 0}},
        {"SoundLoaderContext(250, true)",
         [&] {
             const Atom c = make("SoundLoaderContext", {number(250), kTrueAtom});
             return std::vector<double>{numberAt(c, "bufferTime"), read(c, "checkPolicyFile") == kTrueAtom ? 1.0 : 0.0};
         },
         {250, 1}},
    });
}

TEST_F(SoundValues, RecordInHundredths)
{
    // Inputs follow the order volume, ll, lr, rr, rl, while the expected record ends in rl, rr.
    // Keep this in mind when adding a row, since a swapped pair still compiles.
    struct Case {
        double volume, leftToLeft, leftToRight, rightToRight, rightToLeft;
        SoundXform expected;  // volume, ll, lr, rl, rr
    };
    const Case cases[] = {
        {1, 1, 0, 1, 0, {100, 100, 0, 0, 100}},
        // Truncation toward zero.
        {0.999, -0.5, 0, 0, 0, {99, -50, 0, 0, 0}},
        // lr carries rightToLeft, rl carries leftToRight.
        {1, 0.25, 0.5, 0.75, 0.125, {100, 25, 12, 50, 75}},
        // NaN gives 0, beyond the range saturates.
        {kNaN, 1e20, -1e20, kInf, -kInf, {0, INT_MAX, INT_MIN, INT_MIN, INT_MAX}},
    };
    for (const Case& c : cases) {
        const Atom t = transform();
        // The cast is unchecked and relies on transform having returned a SoundTransform instance.
        auto* object = static_cast<SoundTransformObject*>(atomToObject(t));
        object->set_volume(c.volume);
        object->set_leftToLeft(c.leftToLeft);
        object->set_leftToRight(c.leftToRight);
        object->set_rightToRight(c.rightToRight);
        object->set_rightToLeft(c.rightToLeft);
        SoundXform record;
        SoundTransformObject::toSoundXform(object, &record);
        EXPECT_EQ(record.volume, c.expected.volume) << c.volume;
        EXPECT_EQ(record.ll, c.expected.ll) << c.leftToLeft;
        // The crossed pairing shows in the third row: rightToLeft 0.125 becomes 12.5, cut to 12,
        // in lr, while leftToRight 0.5 becomes 50 in rl.
        EXPECT_EQ(record.lr, c.expected.lr) << c.rightToLeft;
        EXPECT_EQ(record.rl, c.expected.rl) << c.leftToRight;
        EXPECT_EQ(record.rr, c.expected.rr) << c.rightToRight;
    }

    // Back from a record: each field / 100, with the same pairing.
    const Atom t = transform();
    auto* object = static_cast<SoundTransformObject*>(atomToObject(t));
    SoundXform record;
    // Five different values, one of them negative, so that any two fields mixed up would show.
    record.volume = 50;
    record.ll = 25;
    record.lr = 10;
    record.rl = -30;
    record.rr = 200;
    SoundTransformObject::fromSoundXform(object, record);
    // In readAll order, rl -30 lands in leftToRight as -0.3 and lr 10 in rightToLeft as 0.1. Pan
    // reads 0 because the cross terms are not zero, although leftToLeft is 0.25.
    check({{"fromSoundXform", [&] { return readAll(t); }, {0.5, 0.25, -0.3, 2, 0.1, 0}}});
}

}  // namespace sound_values_test
}  // namespace tolvane
