// The callers a compiled method's recorded call shape chooses for late-bound
// calls of exactly its declared parameters: for every kind of parameter and
// result they give the words, results and errors of the signature's path,
// and every call they do not fit (other counts, another entry, entries or
// handlers changed after the choice) takes the general path.
#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/abc/CompiledInvokers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/ScriptObject.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {
namespace shape_callers_test {

// What the capturing adapters received, and what they answer.
struct Capture {
    int32_t argc = -1;
    std::vector<uint64_t> words;
    int32_t calls = 0;
};
Capture capture;
// The adapter's words: the receiver, the declared parameters, the
// environment.
size_t wordCount = 0;
uintptr_t wordResult = 0;
double numberResult = 0;

// The receiver, the supplied parameters and the environment.
void record(int32_t argc, const uint64_t* words)
{
    const size_t declared = wordCount - 2;
    const size_t supplied = argc < 0 ? 0 : std::min(static_cast<size_t>(argc), declared);
    capture.argc = argc;
    capture.words.assign(words, words + 1 + supplied);
    capture.words.push_back(words[wordCount - 1]);
    ++capture.calls;
}

uintptr_t wordAdapter(MethodEnv*, int32_t argc, uint64_t* words)
{
    record(argc, words);
    return wordResult;
}

double numberAdapter(MethodEnv*, int32_t argc, uint64_t* words)
{
    record(argc, words);
    return numberResult;
}

// Another adapter for the same Number method: the product of its two
// parameters.
double productAdapter(MethodEnv*, int32_t, uint64_t* words)
{
    return slotInt(words[1]) * slotDouble(words[2]);
}

// An entry installed in place of the compiled invoker.
int32_t replacedEntryCalls = 0;
double replacedEntry(MethodEnv*, int32_t, uint64_t*)
{
    ++replacedEntryCalls;
    return 42.0;
}

class ShapeCallersTest : public CompiledMethodTest {
protected:
    void SetUp() override
    {
        CompiledMethodTest::SetUp();
        capture = Capture{};
        receiver = newObject()->toAtom();
    }

    // f with the given parameter and result types ("*" untyped), compiled
    // to the capturing adapter of its result shape.
    MethodEnv* loadShape(const std::vector<std::string_view>& params, std::string_view result, uint8_t flags = 0)
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        for (std::string_view p : params)
            f.paramTypes.push_back(p == "*" ? 0 : b.qname("", std::string(p)));
        f.returnType = result == "*" ? 0 : b.qname("", std::string(result));
        f.flags = flags;
        const bool number = result == "Number";
        MethodEnv* env = loadMethod(b, f,
                                    number ? reinterpret_cast<void (*)()>(&numberAdapter)
                                           : reinterpret_cast<void (*)()>(&wordAdapter));
        return env;
    }

    Atom call(MethodEnv* env, const std::vector<Atom>& args)
    {
        return mgr->call(env, receiver, static_cast<int32_t>(args.size()), args.data());
    }

    // An Atom by its tag and text (an object by its address), and the sign
    // of a double.
    std::string describe(Atom value)
    {
        if (isNonNullObject(value))
            return "object " + std::to_string(value);
        std::string out = std::to_string(value & kAtomTagMask) + ":" + textOf(value);
        if (isDoubleAtom(value) && std::signbit(core->atomToNumber(value)))
            out += " negative";
        return out;
    }

    Atom receiver = kUndefinedAtom;
};

// Every parameter kind (untyped, int, uint, Number, and those converted by
// their code) and every result form, through three paths: the signature's
// (the shape forgotten first), BaseExecMgr::call once the shape has chosen
// its caller, and that caller called directly.
TEST_F(ShapeCallersTest, EveryCallerGivesWhatTheSignatureGives)
{
    struct Method {
        std::vector<std::string_view> params;
        std::string_view result;
        MethodEnv* env = nullptr;
    };
    Method methods[] = {
        {{"int", "Number"}, "Number"},
        {{"*", "uint"}, "int"},
        {{"Boolean"}, "Boolean"},
        {{"String", "int", "Number"}, "String"},
        {{"Object"}, "*"},
        {{}, "void"},
        {{"Number", "*"}, "uint"},
        {{"uint", "int", "Number", "*"}, "Number"},
        {{"String", "Object"}, "Object"},
    };
    // The first call of each prepares it: its environment then enters the
    // compiled invoker.
    for (Method& m : methods) {
        m.env = loadShape(m.params, m.result);
        wordCount = m.params.size() + 2;
        call(m.env, std::vector<Atom>(m.params.size(), integerToAtom(1)));
    }
    String* hello = latin1("hello");
    const Atom object = newObject()->toAtom();
    const Atom big = core->doubleToAtom(4294967301.0);
    const Atom half = core->doubleToAtom(-3.5);
    const Atom nan = core->doubleToAtom(std::nan(""));
    const Atom text12 = latin1("12")->toAtom();
    // error: the id every path raises (0 for none).
    struct Case {
        size_t method;
        std::vector<Atom> args;
        uintptr_t word;
        double number;
        int32_t error = 0;
    };
    const Case cases[] = {
        // Integer and double Atoms in line; other values converted.
        {0, {integerToAtom(3), integerToAtom(2)}, 0, 6.0},
        {0, {half, core->doubleToAtom(0.25)}, 0, 7.5},
        {0, {text12, kTrueAtom}, 0, -0.0},
        {0, {kUndefinedAtom, kNullObjectAtom}, 0, std::nan("")},
        {0, {big, nan}, 0, 536870912.0},
        // A plain object of this toplevel has no callable valueOf or
        // toString: TypeError 1006 before the adapter is entered.
        {0, {object, hello->toAtom()}, 0, -268435456.0, 1006},
        {1, {object, integerToAtom(-1)}, intResult(-5), 0},
        {1, {kUndefinedAtom, big}, intResult(1 << 28), 0},
        {1, {hello->toAtom(), half}, intResult(-(1 << 28)), 0},
        {2, {kUndefinedAtom}, booleanResult(true), 0},
        {2, {latin1("")->toAtom()}, 2, 0},
        {2, {object}, 0, 0},
        {3, {hello->toAtom(), text12, half}, pointerResult(hello), 0},
        {3, {kNullObjectAtom, nan, kUndefinedAtom}, pointerResult(nullptr), 0},
        {3, {object, object, object}, pointerResult(hello), 0, 1006},
        {4, {kUndefinedAtom}, kNullObjectAtom, 0},
        {4, {integerToAtom(9)}, integerToAtom(9), 0},
        {5, {}, kUndefinedAtom, 0},
        {6, {integerToAtom(7), kUndefinedAtom}, uintResult(4000000000u), 0},
        {6, {kFalseAtom, object}, uintResult(7), 0},
        {7, {integerToAtom(-1), big, text12, object}, 0, 1e300},
        {7, {half, half, half, half}, 0, 2.0},
        {8, {hello->toAtom(), kUndefinedAtom}, kNullObjectAtom, 0},
        {8, {kNullObjectAtom, object}, object, 0},
        // Counts that do not fit: the same errors on every path.
        {0, {integerToAtom(1)}, 0, 0, 1063},
        {0, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}, 0, 0, 1063},
        {5, {integerToAtom(1)}, kUndefinedAtom, 0, 1063},
    };
    struct Outcome {
        std::string value;
        int32_t error = 0;
        Capture received;
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(&c - cases);
        MethodEnv* env = methods[c.method].env;
        MethodInfo* method = env->method();
        wordCount = methods[c.method].params.size() + 2;
        wordResult = c.word;
        numberResult = c.number;
        const auto argc = static_cast<int32_t>(c.args.size());
        const bool fits = c.args.size() == methods[c.method].params.size();
        Outcome outcomes[3];
        method->setDirectCallShape({});
        for (size_t path = 0; path < std::size(outcomes); ++path) {
            Outcome& o = outcomes[path];
            capture = Capture{};
            if (path == 2 && !fits) {
                // No caller takes this count.
                EXPECT_EQ(env->directCaller(argc), nullptr) << label;
                o = outcomes[1];
                continue;
            }
            if (path > 0 && fits) {
                ASSERT_NE(env->directCaller(argc), nullptr) << label << ": the first call chose the caller";
            }
            auto error = catchError([&] {
                const Atom result = path == 2 ? env->directCaller(argc)(env, receiver, c.args.data())
                                              : call(env, c.args);
                o.value = describe(result);
            });
            o.error = error ? error->id : 0;
            o.received = capture;
        }
        for (size_t path = 1; path < std::size(outcomes); ++path) {
            EXPECT_EQ(outcomes[0].value, outcomes[path].value) << label << " path " << path;
            EXPECT_EQ(outcomes[0].error, outcomes[path].error) << label << " path " << path;
            EXPECT_EQ(outcomes[0].received.argc, outcomes[path].received.argc) << label << " path " << path;
            EXPECT_EQ(outcomes[0].received.words, outcomes[path].received.words) << label << " path " << path;
        }
        EXPECT_EQ(outcomes[0].error, c.error) << label;
        EXPECT_EQ(outcomes[0].received.calls, c.error ? 0 : 1) << label;
    }
}

// The result forms, read back from the caller's path.
TEST_F(ShapeCallersTest, ResultsAreBoxedByTheirDeclaredType)
{
    MethodEnv* number = loadShape({"int", "Number"}, "Number");
    MethodEnv* integer = loadShape({"int"}, "int");
    const std::vector<Atom> two = {integerToAtom(1), integerToAtom(2)};
    const std::vector<Atom> one = {integerToAtom(1)};
    // The first calls prepare the methods, the second ones record their
    // shapes.
    for (int32_t i = 0; i < 2; ++i) {
        wordCount = 4;
        call(number, two);
        wordCount = 3;
        call(integer, one);
    }
    ASSERT_NE(number->directCaller(2), nullptr);
    ASSERT_NE(integer->directCaller(1), nullptr);
    const struct {
        double value;
        bool integral;
    } numbers[] = {{6.0, true}, {-268435456.0, true}, {268435455.0, true}, {268435456.0, false},
                   {-0.0, false}, {7.5, false},         {std::nan(""), false}, {-1e300, false}};
    wordCount = 4;
    for (const auto& n : numbers) {
        numberResult = n.value;
        const Atom result = call(number, two);
        EXPECT_EQ(isIntegerAtom(result), n.integral) << n.value;
        const double back = core->atomToNumber(result);
        if (std::isnan(n.value)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(back, n.value);
            EXPECT_EQ(std::signbit(back), std::signbit(n.value)) << n.value;
        }
    }
    wordCount = 3;
    for (const int32_t value : {0, -1, (1 << 28) - 1, 1 << 28, -(1 << 28), -(1 << 28) - 1, INT32_MIN, INT32_MAX}) {
        wordResult = intResult(value);
        const Atom result = call(integer, one);
        EXPECT_EQ(core->atomToNumber(result), static_cast<double>(value));
        EXPECT_EQ(isIntegerAtom(result), value >= -(1 << 28) && value < (1 << 28)) << value;
    }
}

// The calls a chosen caller does not take, and what forgets it.
TEST_F(ShapeCallersTest, CallsTheCallerDoesNotFitTakeTheGeneralPath)
{
    abctest::AbcBuilder b;
    abctest::MethodSpec f;
    f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
    f.returnType = b.qname("", "Number");
    f.options = {{b.doubleConst(2.5), 0x06}};
    MethodEnv* env = loadMethod(b, f, reinterpret_cast<void (*)()>(&numberAdapter));
    MethodInfo* method = env->method();
    wordCount = 4;
    numberResult = 1.5;
    const std::vector<Atom> two = {integerToAtom(3), integerToAtom(2)};
    EXPECT_EQ(core->atomToNumber(call(env, two)), 1.5);
    EXPECT_EQ(env->directCaller(2), nullptr) << "the first call prepares the method";
    EXPECT_EQ(core->atomToNumber(call(env, two)), 1.5);
    ASSERT_NE(env->directCaller(2), nullptr) << "the second records its shape";

    // The optional parameter omitted: the general path, with the count.
    EXPECT_EQ(env->directCaller(1), nullptr);
    EXPECT_EQ(core->atomToNumber(call(env, {integerToAtom(4)})), 1.5);
    EXPECT_EQ(capture.argc, 1);
    EXPECT_EQ(slotInt(capture.words[1]), 4);
    // Too many: ArgumentError 1063, the adapter not called.
    capture = Capture{};
    auto error = catchError([&] { call(env, {integerToAtom(1), integerToAtom(2), integerToAtom(3)}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1063);
    EXPECT_EQ(capture.calls, 0);

    // A second environment of the method still on its first entry: the
    // general path copies the entry, then the caller takes it too.
    MethodEnv* second = MethodEnv::create(core->gc, method, scriptEnv->scope());
    EXPECT_EQ(second->directCaller(2), nullptr);
    capture = Capture{};
    EXPECT_EQ(core->atomToNumber(call(second, two)), 1.5);
    EXPECT_EQ(capture.calls, 1);
    EXPECT_EQ(slotPointer<MethodEnv>(capture.words.back()), second) << "the words name the environment called";
    EXPECT_NE(second->directCaller(2), nullptr);

    // A new handler is the one the caller enters.
    method->setCompiled(reinterpret_cast<void (*)()>(&productAdapter), MethodInfo::CompiledInvoker::kNumber);
    EXPECT_EQ(core->atomToNumber(call(env, {integerToAtom(3), core->doubleToAtom(2.5)})), 7.5);
    EXPECT_TRUE(isIntegerAtom(call(env, two))) << "6 as an integer Atom";
    method->setCompiled(reinterpret_cast<void (*)()>(&numberAdapter), MethodInfo::CompiledInvoker::kNumber);

    // New entries forget the caller: an environment entering through a
    // replaced entry gets that entry, never the compiled adapter.
    const MethodInfo::Entry compiledEntry = method->entry();
    const MethodInfo::Invoker compiledInvoker = method->invoker();
    const auto replaced = reinterpret_cast<MethodInfo::Entry>(&replacedEntry);
    method->setEntries(replaced, compiledInvoker);
    EXPECT_EQ(method->directCallShape().caller, nullptr);
    env->implEntry = replaced;
    capture = Capture{};
    replacedEntryCalls = 0;
    EXPECT_EQ(call(env, two), integerToAtom(42));
    EXPECT_EQ(replacedEntryCalls, 1);
    EXPECT_EQ(capture.calls, 0);
    EXPECT_EQ(env->directCaller(2), nullptr) << "no caller is chosen for an entry that is no compiled invoker";

    // The compiled entries back: the next call chooses the caller again.
    method->setEntries(compiledEntry, compiledInvoker);
    env->implEntry = compiledEntry;
    EXPECT_EQ(env->directCaller(2), nullptr);
    EXPECT_EQ(core->atomToNumber(call(env, two)), 1.5);
    EXPECT_EQ(capture.calls, 1);
    EXPECT_NE(env->directCaller(2), nullptr);
}

// A method that drops extra arguments, and one that takes a rest Array,
// never have their extras or their Arrays taken by a caller.
TEST_F(ShapeCallersTest, ExtrasAndRestArraysKeepTheGeneralPath)
{
    MethodEnv* ignoring = loadShape({"int"}, "int", MethodInfo::kIgnoreRest);
    wordCount = 3;
    wordResult = intResult(8);
    EXPECT_EQ(call(ignoring, {integerToAtom(4)}), integerToAtom(8));
    EXPECT_EQ(call(ignoring, {integerToAtom(4)}), integerToAtom(8));
    ASSERT_NE(ignoring->directCaller(1), nullptr);
    EXPECT_EQ(ignoring->directCaller(3), nullptr);
    EXPECT_EQ(call(ignoring, {integerToAtom(5), kTrueAtom, kNullObjectAtom}), integerToAtom(8));
    EXPECT_EQ(capture.argc, 3);
    EXPECT_EQ(slotInt(capture.words[1]), 5);

    // The rest triple follows the receiver: five words.
    MethodEnv* rest = loadShape({}, "void", MethodInfo::kNeedRest);
    wordCount = 5;
    for (int32_t i = 0; i < 2; ++i) {
        capture = Capture{};
        call(rest, {integerToAtom(1)});
        EXPECT_EQ(capture.calls, 1);
        call(rest, {});
        EXPECT_EQ(capture.calls, 2);
    }
    EXPECT_EQ(rest->method()->directCallShape().caller, nullptr);
    EXPECT_EQ(rest->directCaller(0), nullptr);
}

}  // namespace shape_callers_test
}  // namespace tolvane
