// The shader classes: precision hints, the byte code check of ShaderData and
// the Shader constructor and byteCode setter over it, the ShaderInput input
// check, and the one-line accessors of the shader classes and ShaderJob.
#include "tests/api/events/RaisingFixture.h"

#include "vm/objects/CodeContext.h"

#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderInputObject.h"
#include "api/display/ShaderJobObject.h"
#include "api/display/ShaderObject.h"
#include "api/display/ShaderParameterObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

namespace tolvane {
namespace shader_classes_test {

// Class ids that construct and made pass to resolveClassById, so these classes are reached without
// a name lookup. ShaderJob has no id here and is looked up by name in the last test.
constexpr int32_t kShaderClassId = 221;
constexpr int32_t kShaderParameterClassId = 222;
constexpr int32_t kShaderInputClassId = 224;
constexpr int32_t kShaderDataClassId = 225;
constexpr int32_t kBitmapDataClassId = 256;

class ShaderClassesTest : public RaisingFixture {
protected:
    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/true);
    }

    // What one call into the runtime did. An id of 0 goes with a body that returned normally, a
    // raised ErrorObject gives its own number, and -1 marks a thrown value that is not a non-null
    // object, such as a number.
    struct Outcome {
        int32_t id = 0;
        std::string message;
        Atom value = kUndefinedAtom;
    };
    // Calls body once and turns a raise into an Outcome. When body raises, the assignment to
    // out.value never completes, so value stays undefined.
    Outcome run(const std::function<Atom()>& body)
    {
        // The guard lives until run returns, so it covers both the body and the conversion of the
        // error's message to text below.
        MethodFrameGuard running(core, toplevel->codeContext());
        Outcome out;
        const std::optional<Atom> thrown = catchRaise(core, [&] { out.value = body(); });
        if (thrown && isNonNullObject(*thrown)) {
            if (auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown))) {
                out.id = error->errorID();
                out.message = text(core->atomToString(error->messageAtom()));
            }
        } else if (thrown) {
            out.id = -1;
        }
        return out;
    }
    // Raises pass straight through, so callers wrap this in run. The arguments are taken by value
    // because the class itself must go in front as the receiver, and the count leaves it out:
    // {code} becomes {class, code} with a count of 1.
    Atom construct(int32_t classId, std::vector<Atom> args)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        args.insert(args.begin(), cls->toAtom());
        return cls->construct(static_cast<int32_t>(args.size() - 1), args.data());
    }
    // Constructs and casts to T. A raise records a failure without ending the test and gives
    // nullptr, as does an object of another type, so callers must assert the result before using
    // it.
    template <class T>
    T* made(int32_t classId, std::vector<Atom> args = {})
    {
        const Outcome o = run([&] { return construct(classId, std::move(args)); });
        EXPECT_EQ(o.id, 0) << o.message;
        return isNonNullObject(o.value) ? keep(dynamic_cast<T*>(atomToObject(o.value))) : nullptr;
    }
    ByteArrayObject* bytes()
    {
        return keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
    }
};

TEST_F(ShaderClassesTest, PrecisionHintTakesFullAndFastOnly)
{
    ShaderObject* shader = made<ShaderObject>(kShaderClassId);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(text(shader->get_precisionHint()), "full");
    // The after column is the hint expected once the row has run, whether the text was taken or
    // refused.
    struct Case {
        const char* text;
        int32_t error;
        const char* after;
    };
    // Texts made afresh: the native compares their interned forms.
    const Case cases[] = {
        {"fast", 0, "fast"}, {"FAST", 2004, "fast"}, {"", 2004, "fast"},
        {"full", 0, "full"}, {"Full", 2004, "full"}, {"fast ", 2004, "full"},
    };
    // The rows share one shader, so their order matters. "FAST" and "" still read "fast" because
    // the first row stored it, and "fast " reads "full" from the fourth row. Letter case and a
    // trailing space both count in the match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = run([&] {
            shader->set_precisionHint(fresh(c.text));
            return kUndefinedAtom;
        });
        EXPECT_EQ(o.id, c.error);
        if (c.error) {
            EXPECT_EQ(o.message, "Error #2004: One of the parameters is invalid.");
        }
        EXPECT_EQ(text(shader->get_precisionHint()), c.after);
    }
    // A null string pointer is refused with the same error as an unknown text.
    EXPECT_EQ(run([&] {
                  shader->set_precisionHint(nullptr);
                  return kUndefinedAtom;
              }).id,
              2004);
    // Reads the stored field itself: the "full" accepted in the fourth row has outlasted three
    // refusals, "Full", "fast " and null.
    EXPECT_EQ(shader->precision, ShaderObject::kPrecisionFull);
}

TEST_F(ShaderClassesTest, ByteCodeMakesANewShaderDataEachTimeAndRefusesNull)
{
    // ShaderData of null bytes: TypeError 2007 naming the parameter.
    const Outcome refused = run([&] { return construct(kShaderDataClassId, {kNullObjectAtom}); });
    EXPECT_EQ(refused.id, 2007);
    EXPECT_EQ(refused.message, "Error #2007: Parameter byteCode must be non-null.");

    // Unlike ShaderData, the Shader constructor accepts null bytes, and the shader is then left
    // without data.
    ShaderObject* none = made<ShaderObject>(kShaderClassId, {kNullObjectAtom});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->get_data(), nullptr);

    // Nothing is written into the array, so an empty one is enough to get past the check.
    ByteArrayObject* code = bytes();
    ShaderObject* shader = made<ShaderObject>(kShaderClassId, {code->toAtom()});
    ASSERT_NE(shader, nullptr);
    ShaderDataObject* first = shader->get_data();
    ASSERT_NE(first, nullptr);
    // Compares pointers: the ShaderData refers to the very array passed in, not a copy.
    EXPECT_EQ(first->byteCode(), code);

    // Each assignment replaces data; null leaves it.
    const Outcome again = run([&] {
        toplevel->setPublicProperty(shader, "byteCode", code->toAtom());
        return kUndefinedAtom;
    });
    EXPECT_EQ(again.id, 0) << again.message;
    ShaderDataObject* second = shader->get_data();
    EXPECT_NE(second, nullptr);
    // The same array was assigned again, so a different object shows that the setter does not
    // reuse the ShaderData it already has.
    EXPECT_NE(second, first);
    const Outcome nulled = run([&] {
        toplevel->setPublicProperty(shader, "byteCode", kNullObjectAtom);
        return kUndefinedAtom;
    });
    EXPECT_EQ(nulled.id, 2007);
    EXPECT_EQ(shader->get_data(), second);
    // The ShaderData holds no parameter or input properties of its own.
    EXPECT_EQ(toplevel->getPublicProperty(second, "src"), kUndefinedAtom);
}

TEST_F(ShaderClassesTest, ShaderInputTakesBitmapDataByteArrayAndNumberVectorsOnly)
{
    ShaderInputObject* input = made<ShaderInputObject>(kShaderInputClassId);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->get_input(), kNullObjectAtom);
    ClassClosure* bitmapClass = toplevel->resolveClassById(kBitmapDataClassId);
    // Made through createInstance rather than construct, so no constructor arguments are needed.
    // The input check only has to see an object of this class.
    ScriptObject* bitmap = keep(bitmapClass->createInstance(bitmapClass->ivtable(), bitmapClass->prototypePtr()));
    // Slot 0 is the receiver, so the argument count passed with this array is 0.
    Atom objectArgs[] = {toplevel->objectClass->toAtom()};
    ScriptObject* plain = keep(atomToObject(run([&] { return toplevel->objectClass->construct(0, objectArgs); }).value));
    struct Case {
        const char* what;
        Atom value;
        int32_t error;
    };
    // The two vectors have the same length and differ only in element type, which is what
    // separates the accepted row from the refused one.
    const Case cases[] = {
        {"BitmapData", bitmap->toAtom(), 0},
        {"ByteArray", bytes()->toAtom(), 0},
        {"Vector.<Number>", keep(DoubleVectorClass::of(toplevel)->newVector(2))->toAtom(), 0},
        {"Vector.<int>", keep(IntVectorClass::of(toplevel)->newVector(2))->toAtom(), 2004},
        {"Object", plain->toAtom(), 2004},
        {"null", kNullObjectAtom, 2004},
        {"undefined", kUndefinedAtom, 2004},
        {"number", core->intToAtom(3), 2004},
    };
    // Starts as null to match a new input. After the third row it holds the Number vector, which
    // the five refused rows that follow must all leave in place.
    Atom last = kNullObjectAtom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run([&] {
            // Calls the native setter directly, so each atom, undefined and the number included,
            // is handed over as it stands.
            input->set_input(c.value);
            return kUndefinedAtom;
        });
        EXPECT_EQ(o.id, c.error);
        if (!c.error)
            last = c.value;
        // A refused value leaves the last accepted one.
        EXPECT_EQ(input->get_input(), last);
    }
}

TEST_F(ShaderClassesTest, AccessorsReadWhatTheirSettersStored)
{
    ShaderInputObject* input = made<ShaderInputObject>(kShaderInputClassId);
    ShaderParameterObject* parameter = made<ShaderParameterObject>(kShaderParameterClassId);
    ShaderObject* shader = made<ShaderObject>(kShaderClassId);
    ShaderObject* other = made<ShaderObject>(kShaderClassId);
    ShaderDataObject* data = made<ShaderDataObject>(kShaderDataClassId, {bytes()->toAtom()});
    ASSERT_TRUE(input && parameter && shader && other && data);
    // ShaderJob comes with API version 662, later than the default.
    core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
    ClassClosure* jobClass = nullptr;
    // The outcome is dropped because a failed lookup leaves jobClass null, which the assertion
    // below catches.
    run([&] {
        jobClass = toplevel->getClassByName(toplevel->codeContext()->domainEnv(),
                                            core->internConstantCString("zinth.display.ShaderJob"));
        return kUndefinedAtom;
    });
    ASSERT_NE(jobClass, nullptr);
    auto* job = keep(static_cast<ShaderJobObject*>(atomToObject(
        run([&] { return jobClass->construct(0, std::vector<Atom>{jobClass->toAtom()}.data()); }).value)));
    ArrayObject* values = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(2));
    ByteArrayObject* array = bytes();

    // Through the public names, as compiled code reads them.
    struct Case {
        const char* what;
        ScriptObject* object;
        const char* property;
        Atom stored;
        // Differs from stored only where the setter converts: 9.75 assigned to height reads back
        // as the integer 9.
        Atom expected;
    };
    // The null row uses the second shader so that the first keeps the data set one row earlier.
    // The width of -3 shows that a negative size is stored unchanged.
    const Case cases[] = {
        {"ShaderInput.width", input, "width", core->intToAtom(17), core->intToAtom(17)},
        {"ShaderInput.height (int conversion)", input, "height", core->doubleToAtom(9.75), core->intToAtom(9)},
        {"ShaderParameter.value", parameter, "value", values->toAtom(), values->toAtom()},
        {"Shader.data", shader, "data", data->toAtom(), data->toAtom()},
        {"Shader.data null", other, "data", kNullObjectAtom, kNullObjectAtom},
        {"ShaderJob.shader", job, "shader", shader->toAtom(), shader->toAtom()},
        {"ShaderJob.target", job, "target", array->toAtom(), array->toAtom()},
        {"ShaderJob.width", job, "width", core->intToAtom(-3), core->intToAtom(-3)},
        {"ShaderJob.height", job, "height", core->intToAtom(12), core->intToAtom(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome set = run([&] {
            toplevel->setPublicProperty(c.object, c.property, c.stored);
            return kUndefinedAtom;
        });
        EXPECT_EQ(set.id, 0) << set.message;
        const Outcome got = run([&] { return toplevel->getPublicProperty(c.object, c.property); });
        EXPECT_EQ(got.id, 0) << got.message;
        // Compares atoms, so object rows require the same object back, not an equal one.
        EXPECT_EQ(got.value, c.expected);
    }
    // Read-only fields the compiled code and the program fill.
    input->channels = 3;
    // The three values differ, so an accessor reading the wrong field would not match.
    input->index = 2;
    parameter->index = 5;
    EXPECT_EQ(run([&] { return toplevel->getPublicProperty(input, "channels"); }).value, core->intToAtom(3));
    EXPECT_EQ(run([&] { return toplevel->getPublicProperty(input, "index"); }).value, core->intToAtom(2));
    EXPECT_EQ(run([&] { return toplevel->getPublicProperty(parameter, "index"); }).value, core->intToAtom(5));
    EXPECT_TRUE(atomIsNull(run([&] { return toplevel->getPublicProperty(parameter, "type"); }).value));
    // The job's progress before start: 0 rows of 12.
    EXPECT_EQ(run([&] { return toplevel->getPublicProperty(job, "progress"); }).value, core->intToAtom(0));
    // ShaderInput.input = null through the setter: ArgumentError 2004.
    EXPECT_EQ(run([&] {
                  toplevel->setPublicProperty(input, "input", kNullObjectAtom);
                  return kUndefinedAtom;
              }).id,
              2004);
}

}  // namespace shader_classes_test
}  // namespace tolvane
