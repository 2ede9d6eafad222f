// zinth.sampler as content calls it: the neutral answers without a sampler
// and to untrusted content, sampling control, the sizes of values, the
// sampler's records walked as Sample, NewObjectSample and DeleteObjectSample
// objects with their stacks, the iterator's end when the buffer is cleared,
// the compiled constructors and StackFrame's text, and the introspection
// functions. The records are written through the sampler's own recording
// operations on a driven clock (its timer thread off), never by timing.
#include "tests/api/system/SystemTestSupport.h"

#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ReferenceTable.h"
#include "api/utils/sampler/SamplerScript.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Namespace.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <string>
#include <vector>

namespace tolvane {
namespace {

uint64_t g_now = 1000000;
uint64_t drivenClock()
{
    return g_now;
}

// A function that counts its calls and, when made so, raises an Error. A
// Function instance keeps its slot area right after the native part, so
// what it records lives outside the object.
class CountingFunction final : public FunctionObject {
public:
    struct Record {
        int calls = 0;
        bool throws = false;
    };
    CountingFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    static CountingFunction* make(Toplevel* toplevel, bool throws)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<CountingFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        s_records[f] = Record{0, throws};
        return f;
    }
    Atom call(int32_t, Atom*) override
    {
        Record& record = s_records[this];
        ++record.calls;
        if (record.throws) {
            ClassClosure* errors = toplevel()->errorClass();
            Atom argv[] = {errors->toAtom()};
            core()->throwAtom(errors->construct(0, argv));
        }
        return kUndefinedAtom;
    }
    static inline std::map<const CountingFunction*, Record> s_records;
};

class SamplerScriptTest : public SystemClassesFixture {
protected:
    void SetUp() override
    {
        SystemClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        trustedCode = contentOfSandbox(3);  // localTrusted
    }
    void TearDown() override
    {
        removeSampler();
        SystemClassesFixture::TearDown();
    }
    // The sampler on the driven clock with its timer thread off; with
    // realTime, on its own clock with the timer thread flagging time samples.
    Sampler* attachSampler(bool realTime = false)
    {
        // Every test starts the driven clock at the same time.
        g_now = 1000000;
        m_sampler = core->createSampler();
        m_sampler->timerThread = realTime;
        if (!realTime)
            m_sampler->clock = &drivenClock;
        m_sampler->enabled = true;
        core->sampler = m_sampler;
        return m_sampler;
    }
    void removeSampler()
    {
        if (!m_sampler)
            return;
        core->sampler = nullptr;
        delete m_sampler;
        m_sampler = nullptr;
    }

    // zinth.sampler.<name>(args...) as content of the code context.
    Atom callAs(CodeContext* context, const char* name, const std::vector<Atom>& args = {}, Raised* outcome = nullptr)
    {
        const std::string qualified = std::string("zinth.sampler.") + name;
        Atom function = kUndefinedAtom;
        EXPECT_FALSE(raised([&] {
                         function = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                                      core->internString(core->newStringFromUtf8CString(qualified.c_str())));
                     }).raised)
            << name;
        Atom result = kUndefinedAtom;
        std::vector<Atom> argv{kNullObjectAtom};
        argv.insert(argv.end(), args.begin(), args.end());
        const Raised r = runAs(context, [&] {
            result = atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
        });
        if (outcome)
            *outcome = r;
        else
            EXPECT_FALSE(r.raised) << name << ": " << r.className << " " << r.id;
        return result;
    }
    double numberAs(CodeContext* context, const char* name, const std::vector<Atom>& args = {})
    {
        return core->atomToNumber(callAs(context, name, args));
    }
    Atom property(Atom object, const char* name) { return toplevel->getPublicProperty(atomToObject(object), name); }
    // A walk (kept) over records of count creations of the object, the
    // sampler's only records, sampling paused.
    SampleIterator* walkOverCreations(ScriptObject* object, uint32_t count)
    {
        callAs(trustedCode, "startSampling");
        m_sampler->clearSamples();
        for (uint32_t i = 0; i < count; ++i)
            m_sampler->recordObjectCreation(object, reinterpret_cast<uintptr_t>(object->vtable));
        m_sampler->pauseSampling();
        return static_cast<SampleIterator*>(keep(atomToObject(callAs(trustedCode, "getSamples"))));
    }
    std::string utf8(String* s) { return s ? std::string(StringUtf8Buffer(s).c_str()) : "(none)"; }
    std::string textOf(Atom value) { return utf8(core->atomToString(value)); }
    std::string className(Atom object) { return utf8(atomToObject(object)->traits()->name()); }
    Atom qname(const char* local)
    {
        return QNameObject::create(toplevel, Multiname(core->publicNamespaceForCurrentApi(), core->internConstantCString(local)))
            ->toAtom();
    }

    // The objects of a for-each loop over an iterator, in order.
    std::vector<Atom> forEach(Atom iterator, size_t stopAfter = SIZE_MAX,
                              const std::function<void(size_t)>& atStep = nullptr)
    {
        std::vector<Atom> values;
        ScriptObject* it = atomToObject(iterator);
        for (int32_t i = it->nextNameIndex(0); i; i = it->nextNameIndex(i)) {
            if (atStep)
                atStep(values.size());
            const Atom value = it->nextValue(i);
            if (isUndefinedAtom(value))
                break;
            values.push_back(keep(atomToObject(value))->toAtom());
            if (values.size() >= stopAfter)
                break;
        }
        return values;
    }

    static bool isInstanceOfClass(Atom value, ClassClosure* cls)
    {
        return isNonNullObject(value) && atomIsOfType(value, cls->ivtable()->traits);
    }

    CodeContext* trustedCode = nullptr;

private:
    Sampler* m_sampler = nullptr;
};

TEST_F(SamplerScriptTest, WithoutASamplerOrTrustEveryFunctionGivesItsNeutralValue)
{
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    const Atom function = toplevel->functionClass->prototypePtr()->toAtom();
    struct Case {
        const char* name;
        std::vector<Atom> args;
        std::string withoutSampler;
        std::string untrusted;  // with a sampler, from remote content
    };
    const Case cases[] = {
        {"getSamples", {}, "undefined", "undefined"},
        {"getSampleCount", {}, "-1", "0"},
        {"getSize", {num(1.5)}, "0", "8"},
        {"getMemberNames", {plain->toAtom()}, "undefined", "undefined"},
        {"getInvocationCount", {plain->toAtom(), qname("x")}, "-1", "-1"},
        {"isGetterSetter", {plain->toAtom(), qname("x")}, "false", "false"},
        {"getLexicalScopes", {function}, "null", "null"},
        {"getSavedThis", {function}, "undefined", "undefined"},
        {"getMasterString", {str("text")}, "null", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callAs(trustedCode, c.name, c.args)), c.withoutSampler) << c.name;
    Sampler* sampler = attachSampler();
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callAs(remoteCode, c.name, c.args)), c.untrusted) << c.name;
    // Sampling control does nothing for remote content, and works for trusted.
    callAs(remoteCode, "startSampling");
    EXPECT_FALSE(sampler->sampling);
    callAs(trustedCode, "startSampling");
    EXPECT_TRUE(sampler->sampling);
    callAs(remoteCode, "pauseSampling");
    EXPECT_TRUE(sampler->sampling);
    callAs(trustedCode, "pauseSampling");
    EXPECT_FALSE(sampler->sampling);
    callAs(trustedCode, "sampleInternalAllocs", {boolean(true)});
    EXPECT_TRUE(sampler->recordInternalAllocations);
    callAs(trustedCode, "stopSampling");
    EXPECT_EQ(sampler->buffer, nullptr);
}

TEST_F(SamplerScriptTest, SizesComeFromTheHeapObjectOrTheAtomsKind)
{
    attachSampler();
    String* s = core->internConstantCString("a string of some length");
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    const struct {
        const char* what;
        Atom value;
        double size;
    } cases[] = {{"1.5", num(1.5), 8},
                 {"true", kTrueAtom, 4},
                 {"5", integer(5), 4},
                 {"null", kNullObjectAtom, 4},
                 {"undefined", kUndefinedAtom, 4},
                 {"string", s->toAtom(), static_cast<double>(s->bytesUsed())},
                 {"object", plain->toAtom(), static_cast<double>(plain->bytesUsed())}};
    for (const auto& c : cases)
        EXPECT_EQ(numberAs(remoteCode, "getSize", {c.value}), c.size) << c.what;
}

TEST_F(SamplerScriptTest, TheSamplesArriveAsObjectsWithTheirStacksTypesAndSizes)
{
    Sampler* sampler = attachSampler();
    EXPECT_TRUE(isUndefinedAtom(callAs(trustedCode, "getSamples"))) << "sampling never started";
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    // The frames' texts stay alive, as a script's method and file names do.
    String* texts[] = {core->internConstantCString("Main.as"), core->internConstantCString("work"),
                       core->internConstantCString("outer")};
    Krgc::GCRoot textsRoot(gc, texts, sizeof texts);
    String* file = texts[0];
    String* label = texts[1];
    ClassClosure* eventClass = apiClassNamed("zinth.events.Event");
    ASSERT_NE(eventClass, nullptr);
    ScriptObject* function = toplevel->functionClass->prototypePtr();
    String* made = core->newStringFromUtf8CString("made while sampling");
    callAs(trustedCode, "startSampling");
    // What the call itself made is not this test's: the records below are
    // written alone, and sampling pauses before they are read.
    sampler->clearSamples();
    EXPECT_TRUE(isUndefinedAtom(callAs(trustedCode, "getSamples"))) << "no samples yet";
    sampler->clearSamples();
    {
        // A script frame (a label and a file) under an external frame.
        CallStackEntry outer(core, texts[2]);
        outer.identity = 0x123456789ULL;
        outer.line = 3;
        CallStackEntry inner(core, label);
        inner.file = file;
        inner.line = 12;
        g_now += 10;
        sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
        g_now += 10;
        sampler->recordObjectCreation(eventClass, reinterpret_cast<uintptr_t>(eventClass->vtable));
        g_now += 10;
        sampler->recordObjectCreation(function, reinterpret_cast<uintptr_t>(function->vtable));
        // A time sample is due.
        g_now += 1000;
        sampler->sampleDue.store(1);
        sampler->takePendingSamples();
    }
    // A string allocation without a stack, and a deletion of a recorded address.
    sampler->recordObjectCreation(reinterpret_cast<ScriptObject*>(made), 1);
    static uint8_t freed[64];
    sampler->setRecordInternalAllocations(true);
    const uint64_t freedId = sampler->recordAllocation(freed, sizeof freed, false, true);
    sampler->setRecordInternalAllocations(false);
    sampler->recordDeallocation(freed, sizeof freed);
    sampler->pauseSampling();

    const double count = numberAs(trustedCode, "getSampleCount");
    ASSERT_GE(count, 5);
    const Atom iterator = callAs(trustedCode, "getSamples");
    ASSERT_TRUE(isNonNullObject(iterator));
    std::vector<Atom> samples = forEach(iterator);
    EXPECT_EQ(samples.size(), static_cast<size_t>(count));

    std::vector<std::string> kinds;
    for (Atom s : samples)
        kinds.push_back(className(s));
    // The object sample, the class sample, the time sample, the string, the
    // allocation, the deletion.
    ASSERT_EQ(kinds, (std::vector<std::string>{"NewObjectSample", "NewObjectSample", "NewObjectSample", "Sample",
                                               "NewObjectSample", "NewObjectSample", "DeleteObjectSample"}));
    // A function's type is Function.
    EXPECT_EQ(property(samples[2], "type"), toplevel->functionClass->toAtom());
    samples.erase(samples.begin() + 2);
    // The first: its object, the Object class, its stack innermost first.
    const Atom first = samples[0];
    EXPECT_EQ(property(first, "object"), plain->toAtom());
    EXPECT_EQ(property(first, "type"), toplevel->objectClass->toAtom());
    EXPECT_EQ(core->atomToNumber(property(first, "time")), 1000010.0);
    const Atom stack = property(first, "stack");
    ASSERT_TRUE(isNonNullObject(stack));
    ASSERT_EQ(core->atomToNumber(property(stack, "length")), 2);
    const Atom top = atomToObject(stack)->getUintProperty(0);
    EXPECT_EQ(textOf(property(top, "name")), "work");
    EXPECT_EQ(textOf(property(top, "file")), "Main.as");
    EXPECT_EQ(core->atomToNumber(property(top, "line")), 12);
    EXPECT_EQ(core->atomToNumber(property(top, "scriptID")), 0);
    Atom printed = kUndefinedAtom;
    ASSERT_FALSE(runAs(trustedCode, [&] { printed = invoke(atomToObject(top), "toString"); }).raised);
    EXPECT_EQ(textOf(printed), "work()[Main.as:12]");
    const Atom external = atomToObject(stack)->getUintProperty(1);
    EXPECT_TRUE(atomIsNull(property(external, "name")));
    EXPECT_TRUE(atomIsNull(property(external, "file")));
    EXPECT_EQ(core->atomToNumber(property(external, "scriptID")), static_cast<double>(0x123456789ULL));
    EXPECT_EQ(core->atomToNumber(property(external, "line")), 3);
    // A class object's type is Class; a string's String, with no stack.
    EXPECT_EQ(property(samples[1], "type"), toplevel->classClass->toAtom());
    EXPECT_TRUE(isNonNullObject(property(samples[2], "stack")));
    EXPECT_EQ(property(samples[3], "type"), toplevel->stringClass->toAtom());
    EXPECT_EQ(property(samples[3], "object"), made->toAtom());
    EXPECT_EQ(property(samples[3], "stack"), kNullObjectAtom);
    EXPECT_EQ(core->atomToNumber(property(samples[3], "size")), static_cast<double>(made->bytesUsed()));
    // An allocation that is no script object: no object, no type, its size.
    EXPECT_TRUE(isUndefinedAtom(property(samples[4], "object")));
    EXPECT_EQ(property(samples[4], "type"), kNullObjectAtom);
    EXPECT_EQ(core->atomToNumber(property(samples[4], "size")), sizeof freed);
    EXPECT_EQ(core->atomToNumber(property(samples[5], "id")), static_cast<double>(freedId));
    EXPECT_EQ(core->atomToNumber(property(samples[5], "size")), sizeof freed);

    // Reading leaves the records: a second walk starts again at the first.
    EXPECT_EQ(forEach(callAs(trustedCode, "getSamples")).size(), samples.size() + 1);
    // A for-in loop ends after one step with an undefined key.
    ScriptObject* again = atomToObject(callAs(trustedCode, "getSamples"));
    EXPECT_NE(again->nextNameIndex(0), 0);
    EXPECT_TRUE(isUndefinedAtom(again->nextName(1)));
    EXPECT_EQ(again->nextNameIndex(1), 0);
}

// Everything script can read of a sample, as text: its class, its fields
// (objects by class and identity), and its stack frame by frame.
class SampleMakingTest : public SamplerScriptTest {
protected:
    std::string valueText(Atom value)
    {
        if (!isNonNullObject(value))
            return textOf(value);
        char identity[32];
        std::snprintf(identity, sizeof identity, "@%llx", static_cast<unsigned long long>(value));
        return className(value) + identity;
    }
    std::string seenByScript(Atom sample)
    {
        if (!isNonNullObject(sample))
            return "no sample";
        const std::string kind = className(sample);
        std::vector<const char*> fields{"time"};
        if (kind == "NewObjectSample")
            fields = {"time", "id", "type", "size", "object"};
        else if (kind == "DeleteObjectSample")
            fields = {"time", "id", "size"};
        std::string text = kind;
        for (const char* field : fields)
            text += std::string(" ") + field + "=" + valueText(property(sample, field));
        const Atom stack = property(sample, "stack");
        text += " stack=";
        if (!isNonNullObject(stack))
            return text + textOf(stack);
        const auto length = static_cast<uint32_t>(core->atomToNumber(property(stack, "length")));
        text += className(stack) + "[";
        for (uint32_t i = 0; i < length; ++i) {
            const Atom frame = atomToObject(stack)->getUintProperty(i);
            text += className(frame) + "(";
            for (const char* field : {"name", "file", "line", "scriptID"})
                text += std::string(field) + "=" + valueText(property(frame, field)) + " ";
            text += ")";
        }
        return text + "]";
    }
};

// A walk makes its samples from layouts it found once and stores into the
// new objects without the barrier call; alone, a sample is made through its
// class and the collector's barriers. Every kind of record, with and without
// a stack, its object still there or collected, gives the same object both
// ways: the same native class and VTable, the same fields, the same counts
// taken, also a second time from the walk's kept layouts and types and
// while the collector marks.
TEST_F(SampleMakingTest, AWalksSamplesAreTheSamplesMadeThroughTheirClasses)
{
    Sampler* sampler = attachSampler();
    ScriptObject* script = keep(toplevel->objectClass->newScriptObjectInstance());
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    ClassClosure* eventClass = apiClassNamed("zinth.events.Event");
    ASSERT_NE(eventClass, nullptr);
    ScriptObject* function = toplevel->functionClass->prototypePtr();
    String* texts[] = {core->internConstantCString("Main.as"), core->internConstantCString("work"),
                       core->internConstantCString("outer"), core->newStringFromUtf8CString("made while sampling")};
    Krgc::GCRoot textsRoot(gc, texts, sizeof texts);
    String* made = texts[3];
    Namespace* madeNamespace[] = {
        core->newNamespace(core->internConstantCString("made.while.sampling"), Namespace::kPublic, 0)};
    Krgc::GCRoot namespaceRoot(gc, madeNamespace, sizeof madeNamespace);
    callAs(trustedCode, "startSampling");
    sampler->clearSamples();
    {
        CallStackEntry outer(core, texts[2]);
        outer.identity = 0x123456789ULL;
        outer.line = 3;
        CallStackEntry inner(core, texts[1]);
        inner.file = texts[0];
        inner.line = 12;
        g_now += 10;
        sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
        sampler->recordObjectCreation(eventClass, reinterpret_cast<uintptr_t>(eventClass->vtable));
        sampler->recordObjectCreation(function, reinterpret_cast<uintptr_t>(function->vtable));
        g_now += 1000;
        sampler->sampleDue.store(1);
        sampler->takePendingSamples();
    }
    sampler->recordObjectCreation(reinterpret_cast<ScriptObject*>(made), 1);
    sampler->recordObjectCreation(reinterpret_cast<ScriptObject*>(madeNamespace[0]), 2);
    sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
    static uint8_t freed[48];
    sampler->setRecordInternalAllocations(true);
    sampler->recordAllocation(freed, sizeof freed, false, true);
    sampler->setRecordInternalAllocations(false);
    sampler->recordDeallocation(freed, sizeof freed);
    sampler->pauseSampling();

    uint32_t count = 0;
    const uint8_t* cursor = sampler->getSamples(count);
    std::vector<Sampler::Sample> records(count);
    for (Sampler::Sample& record : records)
        sampler->readSample(cursor, record);
    // Records the sampler does not write this way: each creation again with
    // its object collected (a type just seen with its object), one of no
    // type, and a kind that is none.
    std::vector<Sampler::Sample> all;
    for (const Sampler::Sample& record : records) {
        all.push_back(record);
        if (record.kind != Sampler::kCreationSample)
            continue;
        Sampler::Sample collected = record;
        collected.object = 0;
        all.push_back(collected);
    }
    Sampler::Sample untyped = records.front();
    untyped.object = 0;
    untyped.type = 3;
    Sampler::Sample unknown = records.front();
    unknown.kind = 0x12345678;
    all.push_back(untyped);
    all.push_back(unknown);
    records = all;

    std::set<std::string> kindsSeen;
    // A walk's lookups live in a collected object, as in the iterator: their
    // counted fields find their collector from their page.
    struct LookupsHolder : Krgc::GCFinalizedObject {
        SampleLookups lookups;
    };
    auto* holder = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) LookupsHolder;
    void* holderWord[1] = {holder};
    Krgc::GCRoot holderRoot(gc, holderWord, sizeof holderWord);
    SampleLookups& walk = holder->lookups;
    auto compare = [&](const Sampler::Sample& record, const char* phase) {
        SCOPED_TRACE(std::string(phase) + " kind " + std::to_string(record.kind) + " depth "
                     + std::to_string(record.depth) + " type " + std::to_string(record.type & 7));
        ScriptObject* held = record.object && (record.type & 7) == 0 ? reinterpret_cast<ScriptObject*>(record.object)
                                                                     : nullptr;
        // The counts of the sample's object and of its type's class.
        auto counts = [&](ScriptObject* type) {
            return std::make_pair(held ? held->refCount() : 0, type ? type->refCount() : 0);
        };
        ScriptObject* alone = SamplerScript::makeSample(script, record, nullptr);
        if (!alone) {
            EXPECT_EQ(SamplerScript::makeSample(script, record, &walk), nullptr);
            return;
        }
        keep(alone);
        const Atom typeAtom = className(alone->toAtom()) == "NewObjectSample" ? property(alone->toAtom(), "type")
                                                                               : kNullObjectAtom;
        ScriptObject* type = isNonNullObject(typeAtom) ? atomToObject(typeAtom) : nullptr;
        // The first sample of a walk may also count the type into the walk's
        // lookups: the counts are compared on the second.
        ScriptObject* walked = SamplerScript::makeSample(script, record, &walk);
        ASSERT_NE(walked, nullptr);
        keep(walked);
        const auto before = counts(type);
        keep(SamplerScript::makeSample(script, record, nullptr));
        const auto afterAlone = counts(type);
        ScriptObject* again = SamplerScript::makeSample(script, record, &walk);
        ASSERT_NE(again, nullptr);
        keep(again);
        const auto afterAgain = counts(type);
        EXPECT_EQ(afterAgain.first - afterAlone.first, afterAlone.first - before.first) << "the object is counted alike";
        EXPECT_EQ(afterAgain.second - afterAlone.second, afterAlone.second - before.second) << "the type is counted alike";
        // Only a walk's new-object samples, whose Traits it checked, are
        // marked for their destructor's run of stores.
        EXPECT_FALSE(alone->sealedLayoutChecked());
        const bool sealedKind = typeid(*alone) == typeid(NewObjectSampleObject)
                                && ScriptObject::fitsSealedTeardown(alone->vtable->traits, sizeof(NewObjectSampleObject));
        for (ScriptObject* fast : {walked, again}) {
            EXPECT_EQ(fast->sealedLayoutChecked(), sealedKind);
            EXPECT_EQ(typeid(*fast), typeid(*alone));
            EXPECT_EQ(fast->vtable, alone->vtable);
            EXPECT_EQ(fast->getDelegate(), alone->getDelegate());
            EXPECT_EQ(seenByScript(fast->toAtom()), seenByScript(alone->toAtom()));
        }
        kindsSeen.insert(seenByScript(alone->toAtom()).substr(0, seenByScript(alone->toAtom()).find(' ')));
    };
    for (const Sampler::Sample& record : records)
        compare(record, "idle");
    EXPECT_EQ(kindsSeen, (std::set<std::string>{"DeleteObjectSample", "NewObjectSample", "Sample"}));
    // Not vacuous: the fields hold the records' values.
    ScriptObject* first = keep(SamplerScript::makeSample(script, records.front(), &walk));
    EXPECT_EQ(property(first->toAtom(), "object"), plain->toAtom());
    EXPECT_EQ(property(first->toAtom(), "type"), toplevel->objectClass->toAtom());
    EXPECT_EQ(core->atomToNumber(property(first->toAtom(), "id")), static_cast<double>(records.front().id));
    EXPECT_NE(seenByScript(first->toAtom()).find("name=work file=Main.as line=12 scriptID=0"), std::string::npos)
        << seenByScript(first->toAtom());
    // A string's and a namespace's records give the value itself, typed by
    // its class.
    for (const auto& [value, cls] : {std::make_pair(made->toAtom(), toplevel->stringClass.value()),
                                     std::make_pair(madeNamespace[0]->toAtom(), toplevel->namespaceClass.value())}) {
        auto record = std::find_if(records.begin(), records.end(), [&](const Sampler::Sample& r) {
            return r.kind == Sampler::kCreationSample && r.object == reinterpret_cast<uintptr_t>(atomPointer(value));
        });
        ASSERT_NE(record, records.end());
        ScriptObject* sample = keep(SamplerScript::makeSample(script, *record, &walk));
        EXPECT_EQ(property(sample->toAtom(), "object"), value);
        EXPECT_EQ(property(sample->toAtom(), "type"), cls->toAtom());
    }

    // While the collector marks, the stores into a new sample take its
    // barrier: both ways leave the samples in the same marking state.
    gc->startCycle();
    gc->drainMarkStack(false);
    for (const Sampler::Sample& record : records) {
        compare(record, "marking");
        ScriptObject* alone = SamplerScript::makeSample(script, record, nullptr);
        ScriptObject* walked = SamplerScript::makeSample(script, record, &walk);
        if (alone && walked) {
            EXPECT_EQ(*Krgc::GC::stateByteOf(walked) & Krgc::kItemMarkBits,
                      *Krgc::GC::stateByteOf(alone) & Krgc::kItemMarkBits);
        }
    }
    gc->finishMarking(true);
    EXPECT_EQ(property(first->toAtom(), "object"), plain->toAtom());
}

// A walk renews in place a sample it handed out once nothing else holds it
// (the walk's count its only one, no word of the stack, the registers or a
// root segment on it, no weak reference). Each way content may still hold a
// sample keeps it from renewal: a sample held so reads as its record after
// the walk, after the records are cleared and after a collection, also when
// the collector marks during the walk. The dropped ones are renewed (steps
// give a sample an earlier step gave), each with its new record's fields and
// class (the records' types change in runs), and the walk lets go of what it
// kept at its end.
TEST_F(SampleMakingTest, AWalkRenewsOnlyTheSamplesNothingElseHolds)
{
    // The allocations recorded, of three classes in runs of five.
    ScriptObject* allocated[] = {keep(toplevel->objectClass->newScriptObjectInstance()),
                                 apiClassNamed("zinth.events.Event"),
                                 keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0))};
    ASSERT_NE(allocated[1], nullptr);
    ScriptObject* script = keep(toplevel->objectClass->newScriptObjectInstance());
    Sampler* sampler = attachSampler();
    constexpr uint32_t kRecords = SampleIterator::kHeldSamples * 4 + 7;
    // New records, and what each one's sample reads as, made alone through
    // its class.
    std::vector<std::string> expected;
    auto record = [&] {
        callAs(trustedCode, "startSampling");
        sampler->clearSamples();
        for (uint32_t i = 0; i < kRecords; ++i) {
            g_now += 3;
            ScriptObject* object = allocated[(i / 5) % 3];
            sampler->recordObjectCreation(object, reinterpret_cast<uintptr_t>(object->vtable));
        }
        sampler->pauseSampling();
        expected.clear();
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        for (uint32_t i = 0; i < count; ++i) {
            Sampler::Sample made;
            sampler->readSample(cursor, made);
            expected.push_back(seenByScript(SamplerScript::makeSample(script, made, nullptr)->toAtom()));
        }
    };
    enum Way { kCounted, kInRootSegment, kOnStack, kWeakly, kDropped };
    const char* const wayNames[] = {"counted", "in a root segment", "on the stack", "weakly", "dropped"};
    // Most samples are dropped; one in eight is held each way in turn.
    auto wayOf = [](uint32_t step) { return step % 8 < 4 ? static_cast<Way>(step % 8) : kDropped; };
    for (const bool marking : {false, true}) {
        SCOPED_TRACE(marking ? "marking" : "idle");
        record();
        ASSERT_EQ(expected.size(), kRecords);
        ArrayObject* counted = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        keep(counted);
        auto** segment = static_cast<ScriptObject**>(gc->allocRCRootSegment(kRecords * sizeof(ScriptObject*)));
        ScriptObject* volatile onStack[kRecords] = {};
        std::vector<Krgc::GCWeakRef*> weak(kRecords, nullptr);
        std::vector<uintptr_t> addresses;
        if (marking) {
            gc->startCycle();
            gc->drainMarkStack(false);
        }
        auto* walk = static_cast<SampleIterator*>(keep(atomToObject(callAs(trustedCode, "getSamples"))));
        uint32_t step = 0;
        uint32_t renewed = 0;
        for (int32_t i = walk->nextNameIndex(0); i; i = walk->nextNameIndex(i), ++step) {
            const Atom value = walk->nextValue(i);
            ASSERT_TRUE(isNonNullObject(value));
            ScriptObject* sample = atomToObject(value);
            const auto address = reinterpret_cast<uintptr_t>(sample);
            renewed += std::find(addresses.begin(), addresses.end(), address) != addresses.end();
            addresses.push_back(address);
            ASSERT_EQ(seenByScript(value), expected[step]) << "step " << step;
            switch (wayOf(step)) {
            case kCounted:
                counted->push(&value, 1);
                break;
            case kInRootSegment:
                segment[step] = sample;
                break;
            case kOnStack:
                onStack[step] = sample;
                break;
            case kWeakly:
                weak[step] = gc->weakRefFor(sample);
                break;
            case kDropped:
                break;
            }
        }
        ASSERT_EQ(step, kRecords);
        EXPECT_GT(renewed, kRecords / 4) << "the dropped samples are renewed";
        EXPECT_EQ(walk->heldSamples() + walk->spareSamples(), 0u) << "the walk lets go at its end";
        // The held ones read as their records.
        auto heldSample = [&](uint32_t at) -> ScriptObject* {
            switch (wayOf(at)) {
            case kCounted:
                return atomToObject(counted->getUintProperty(at / 8));
            case kInRootSegment:
                return segment[at];
            case kOnStack:
                return onStack[at];
            case kWeakly:
                return static_cast<ScriptObject*>(weak[at]->peek());
            case kDropped:
                break;
            }
            return nullptr;
        };
        // A sample held only weakly may have been reaped (its reference
        // then reads null); one still there reads as its record.
        uint32_t weakLive = 0;
        auto checkHeld = [&](const char* phase, bool withWeak) {
            for (uint32_t at = 0; at < kRecords; ++at) {
                const Way way = wayOf(at);
                if (way == kDropped || (way == kWeakly && !withWeak))
                    continue;
                ScriptObject* sample = heldSample(at);
                if (way == kWeakly && !sample)
                    continue;
                weakLive += way == kWeakly;
                ASSERT_NE(sample, nullptr) << phase << " " << wayNames[way] << " step " << at;
                EXPECT_EQ(seenByScript(sample->toAtom()), expected[at]) << phase << " " << wayNames[way] << " step " << at;
            }
        };
        checkHeld("after the walk", true);
        EXPECT_GT(weakLive, 0u) << "weakly held samples not yet reaped are looked at";
        if (marking)
            gc->finishMarking(true);
        sampler->clearSamples();
        checkHeld("after clearSamples", false);
        gc->collect();
        checkHeld("after a collection", false);
        gc->freeRCRootSegment(segment);
        // The stack's words go before the next round.
        for (uint32_t at = 0; at < kRecords; ++at)
            onStack[at] = nullptr;
    }
}

// A renewed step names its record's object and class: within runs of one
// allocation type, a record of another object of the type, or of the type
// without its object (a class's and a function's type then reads another
// way), or of a new type reads as the sample made alone through its class.
// Every sample is dropped, so the steps renew spares, and once the walk let
// go and the dead are reaped, every referent's count is what it was.
TEST_F(SampleMakingTest, ARenewedStepReadsAsItsRecordWhateverOfTheRecordChanged)
{
    Sampler* sampler = attachSampler();
    ScriptObject* script = keep(toplevel->objectClass->newScriptObjectInstance());
    ScriptObject* plain[] = {keep(toplevel->objectClass->newScriptObjectInstance()),
                             keep(toplevel->objectClass->newScriptObjectInstance())};
    ClassClosure* eventClass = apiClassNamed("zinth.events.Event");
    ASSERT_NE(eventClass, nullptr);
    ScriptObject* function = toplevel->functionClass->prototypePtr();
    struct Case {
        ScriptObject* object;
        bool withObject;
    };
    const Case cases[] = {{plain[0], true},    {plain[1], true},  {plain[0], false}, {eventClass, true},
                          {eventClass, false}, {function, true},  {function, false}};
    constexpr uint32_t kCases = sizeof cases / sizeof cases[0];
    constexpr uint32_t kRecords = SampleIterator::kHeldSamples * 3 + 11;
    // Runs of one to four records of a case, the cases in an order that
    // puts each after each other.
    // Last, a walk of one run: its last step renews a sample of the same
    // object and class, and the walk still lets go at its end.
    for (const bool oneRun : {false, true}) {
        SCOPED_TRACE(oneRun ? "one run" : "runs");
        std::vector<uint32_t> caseOf;
        for (uint32_t run = 0; caseOf.size() < kRecords; ++run) {
            for (uint32_t i = 0; i <= run % 4 && caseOf.size() < kRecords; ++i)
                caseOf.push_back(oneRun ? 0 : (run * run + run / kCases) % kCases);
        }
        callAs(trustedCode, "startSampling");
        sampler->clearSamples();
        for (const uint32_t at : caseOf)
            sampler->recordObjectCreation(cases[at].object, reinterpret_cast<uintptr_t>(cases[at].object->vtable));
        sampler->pauseSampling();
        // A record without its object, as the sampler leaves one whose object
        // went: its pointer cleared in the buffer.
        std::vector<std::string> expected;
        {
            uint32_t count = 0;
            const uint8_t* cursor = sampler->getSamples(count);
            ASSERT_EQ(count, kRecords);
            for (uint32_t i = 0; i < count; ++i) {
                auto* header =
                    const_cast<Sampler::RecordHeader*>(reinterpret_cast<const Sampler::RecordHeader*>(cursor));
                ASSERT_EQ(header->kind, Sampler::kCreationSample);
                ASSERT_EQ(header->depth, 0u);
                if (!cases[caseOf[i]].withObject)
                    reinterpret_cast<Sampler::ObjectTail*>(header + 1)->pointer = 0;
                Sampler::Sample record;
                sampler->readSample(cursor, record);
                expected.push_back(seenByScript(SamplerScript::makeSample(script, record, nullptr)->toAtom()));
            }
        }
        // Not vacuous: a type reads otherwise without its object.
        auto typeText = [](const std::string& text) { return text.substr(text.find(" type="), text.find(" size=")); };
        uint32_t typesThatDiffer = 0;
        for (uint32_t a = 0; a < kRecords; ++a) {
            for (uint32_t b = a + 1; b < kRecords; ++b) {
                const Case& x = cases[caseOf[a]];
                const Case& y = cases[caseOf[b]];
                typesThatDiffer += x.object->vtable == y.object->vtable && x.withObject != y.withObject
                                   && typeText(expected[a]) != typeText(expected[b]);
            }
        }
        ASSERT_EQ(typesThatDiffer > 0, !oneRun);
        // The counts that every sample moves, once the samples made above are
        // reaped; a saturated count no longer moves.
        ScriptObject* counted[] = {plain[0], plain[1], eventClass, function, toplevel->objectClass,
                                   toplevel->classClass, toplevel->functionClass};
        auto counts = [&] {
            std::vector<uint32_t> found;
            for (ScriptObject* object : counted)
                found.push_back(object->isSticky() ? 0 : object->refCount());
            return found;
        };
        gc->reapZCT(false);
        const std::vector<uint32_t> before = counts();
        auto* walk = static_cast<SampleIterator*>(keep(atomToObject(callAs(trustedCode, "getSamples"))));
        std::set<ScriptObject*> seen;
        uint32_t renewed = 0;
        uint32_t step = 0;
        for (int32_t i = walk->nextNameIndex(0); i; i = walk->nextNameIndex(i), ++step) {
            const Atom value = walk->nextValue(i);
            ASSERT_TRUE(isNonNullObject(value));
            renewed += !seen.insert(atomToObject(value)).second;
            ASSERT_EQ(seenByScript(value), expected[step]) << "step " << step << " case " << caseOf[step];
        }
        EXPECT_EQ(step, kRecords);
        EXPECT_GT(renewed, kRecords / 2) << "the steps renew spares";
        EXPECT_EQ(walk->heldSamples() + walk->spareSamples(), 0u) << "the walk lets go at its end";
        gc->reapZCT(false);
        EXPECT_EQ(counts(), before) << "every referent is counted back";
    }
}

// A step renewed while the collector marks keeps the marker's rule: a
// sample the marker already finished (black) that takes a referent the
// marker has not reached yet is queued again, so that no finished object
// names an unreached one. The referents are held by their counts alone
// (no root reaches them), so the marker has not reached them when the
// cycle starts.
TEST_F(SampleMakingTest, AStepRenewedWhileMarkingLeavesNoFinishedSampleNamingAnUnreachedObject)
{
    Sampler* sampler = attachSampler();
    constexpr uint32_t kObjects = 64;
    constexpr uint32_t kIdleSteps = SampleIterator::kHeldSamples + 9;
    constexpr uint32_t kRecords = kIdleSteps + SampleIterator::kHeldSamples;
    std::vector<ScriptObject*> objects;
    for (uint32_t i = 0; i < kObjects; ++i) {
        objects.push_back(toplevel->objectClass->newScriptObjectInstance());
        objects.back()->incrementRef();
    }
    callAs(trustedCode, "startSampling");
    sampler->clearSamples();
    // The steps before the cycle name the first half, the others the second,
    // which no sample named when the marker went over the walk's samples.
    auto objectOf = [&](uint32_t step) {
        return objects[(step < kIdleSteps ? 0 : kObjects / 2) + step % (kObjects / 2)];
    };
    for (uint32_t i = 0; i < kRecords; ++i) {
        ScriptObject* object = objectOf(i);
        sampler->recordObjectCreation(object, reinterpret_cast<uintptr_t>(object->vtable));
    }
    sampler->pauseSampling();
    auto markBits = [](const void* item) { return *Krgc::GC::stateByteOf(item) & Krgc::kItemMarkBits; };
    auto* walk = static_cast<SampleIterator*>(keep(atomToObject(callAs(trustedCode, "getSamples"))));
    uint32_t step = 0;
    uint32_t renewedOverUnreached = 0;
    for (int32_t i = walk->nextNameIndex(0); i; i = walk->nextNameIndex(i), ++step) {
        if (step == kIdleSteps) {
            ASSERT_GT(walk->spareSamples(), 0u) << "spares wait";
            // The marker finishes the walk and, through it, its samples.
            gc->startCycle();
            gc->keepObjectAlive(walk);
            gc->drainMarkStack(false);
            ASSERT_EQ(markBits(walk), Krgc::kItemMarked);
        }
        ScriptObject* object = objectOf(step);
        const bool unreached = gc->isMarking() && markBits(object) == 0;
        ScriptObject* sample = atomToObject(walk->nextValue(i));
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(property(sample->toAtom(), "object"), object->toAtom()) << "step " << step;
        if (!unreached)
            continue;
        renewedOverUnreached += markBits(sample) != 0;
        EXPECT_FALSE(markBits(sample) == Krgc::kItemMarked && markBits(object) == 0) << "step " << step;
    }
    EXPECT_EQ(step, kRecords);
    EXPECT_GT(renewedOverUnreached, 0u) << "finished samples took unreached referents";
    gc->finishMarking(true);
    for (ScriptObject* object : objects)
        object->decrementRef();
}

// A step asked for after the walk's buffer went (content may clear or stop
// between asking whether there is a next step and taking it) answers
// undefined and ends the walk, also once the walk has spares to renew.
TEST_F(SamplerScriptTest, AStepTakenAfterTheBufferWentAnswersUndefined)
{
    Sampler* sampler = attachSampler();
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    constexpr uint32_t kRecords = SampleIterator::kHeldSamples * 2;
    for (const char* ending : {"clearSamples", "stopSampling"}) {
        for (const uint32_t endStep : {0u, SampleIterator::kHeldSamples + 3}) {
            SCOPED_TRACE(std::string(ending) + " at step " + std::to_string(endStep));
            SampleIterator* walk = walkOverCreations(plain, kRecords);
            int32_t i = walk->nextNameIndex(0);
            for (uint32_t step = 0; step < endStep; ++step, i = walk->nextNameIndex(i))
                ASSERT_TRUE(isNonNullObject(walk->nextValue(i))) << step;
            ASSERT_NE(i, 0);
            EXPECT_EQ(endStep > 0, walk->spareSamples() > 0);
            callAs(trustedCode, ending);
            // New records in a buffer made anew are not this walk's.
            callAs(trustedCode, "startSampling");
            for (uint32_t n = 0; n < kRecords; ++n)
                sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
            sampler->pauseSampling();
            EXPECT_TRUE(isUndefinedAtom(walk->nextValue(i)));
            EXPECT_EQ(walk->nextNameIndex(i), 0);
            EXPECT_EQ(walk->heldSamples() + walk->spareSamples(), 0u);
        }
    }
}

// A reference table running while a walk looks at its samples (a getter of
// an object being written walks them) keeps the marks of the keys it
// counts: the walk's look clears only its own marks, also for a key the
// stack points to on the pages of the walk's candidates (the table's key is
// a sample of the walk itself, the rest are dropped).
TEST_F(SampleMakingTest, AWalksLookLeavesAReferenceTablesMarksAlone)
{
    ScriptObject* allocated = keep(toplevel->objectClass->newScriptObjectInstance());
    Sampler* sampler = attachSampler();
    constexpr uint32_t kRecords = SampleIterator::kHeldSamples * 3;
    callAs(trustedCode, "startSampling");
    sampler->clearSamples();
    for (uint32_t i = 0; i < kRecords; ++i)
        sampler->recordObjectCreation(allocated, reinterpret_cast<uintptr_t>(allocated->vtable));
    sampler->pauseSampling();
    for (const uint32_t keyStep : {0u, 1u, SampleIterator::kHeldSamples - 1}) {
        SCOPED_TRACE(keyStep);
        amf::ReferenceTable table(gc, amf::ReferenceTable::Keys::kByAddress);
        ScriptObject* volatile key = nullptr;
        auto* walk = static_cast<SampleIterator*>(keep(atomToObject(callAs(trustedCode, "getSamples"))));
        uint32_t step = 0;
        uint32_t renewed = 0;
        std::set<ScriptObject*> seen;
        for (int32_t i = walk->nextNameIndex(0); i; i = walk->nextNameIndex(i), ++step) {
            ScriptObject* sample = atomToObject(walk->nextValue(i));
            renewed += !seen.insert(sample).second;
            if (step == keyStep) {
                key = sample;
                EXPECT_EQ(table.add(sample), 0u);
                ASSERT_TRUE(sample->userBit());
            }
            if (key) {
                ASSERT_TRUE(key->userBit()) << "step " << step;
                ASSERT_EQ(table.find(key), 0) << "step " << step;
            }
        }
        EXPECT_EQ(step, kRecords);
        EXPECT_GT(renewed, 0u) << "the walk looked at its samples and renewed some";
        EXPECT_TRUE(key->userBit());
        key = nullptr;
    }
}

// While the sampler samples, every step's sample is made anew and its
// creation recorded, renewed spares waiting or not.
TEST_F(SamplerScriptTest, WhileSamplingEveryStepOfAWalkMakesItsSampleAnew)
{
    Sampler* sampler = attachSampler();
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    constexpr uint32_t kRecords = SampleIterator::kHeldSamples * 3;
    constexpr uint32_t kSampledFrom = SampleIterator::kHeldSamples * 2 + 3;
    constexpr uint32_t kSampledSteps = 20;
    SampleIterator* walk = walkOverCreations(plain, kRecords);
    std::set<uintptr_t> madeWhileSampling;
    uint32_t step = 0;
    for (int32_t i = walk->nextNameIndex(0); i; i = walk->nextNameIndex(i), ++step) {
        const bool sampling = step >= kSampledFrom && step < kSampledFrom + kSampledSteps;
        if (sampling && !sampler->sampling) {
            EXPECT_GT(walk->spareSamples(), 0u) << "spares wait";
            callAs(trustedCode, "startSampling");
        } else if (!sampling && sampler->sampling) {
            callAs(trustedCode, "pauseSampling");
        }
        const Atom value = walk->nextValue(i);
        ASSERT_TRUE(isNonNullObject(value));
        if (sampling)
            madeWhileSampling.insert(reinterpret_cast<uintptr_t>(atomToObject(value)));
    }
    EXPECT_EQ(step, kRecords);
    EXPECT_EQ(madeWhileSampling.size(), kSampledSteps) << "no step's sample is an earlier one";
    // Each of them has its creation record, of the sample's own class.
    VTable* sampleVTable = PlayerToplevel::of(toplevel)->apiClass(SamplerScript::kNewObjectSampleClassId)->ivtable();
    uint32_t count = 0;
    const uint8_t* cursor = sampler->getSamples(count);
    std::set<uintptr_t> recorded;
    for (uint32_t i = 0; i < count; ++i) {
        Sampler::Sample record;
        sampler->readSample(cursor, record);
        if (record.kind == Sampler::kCreationSample && record.type == reinterpret_cast<uintptr_t>(sampleVTable))
            recorded.insert(record.object);
    }
    EXPECT_EQ(recorded, madeWhileSampling);
}

// A walk's new-object sample holds three counted things: the allocated
// object, its class and its stack. Reaped, it releases each of them and, as
// its own creation was recorded, records its deletion; one still referenced
// after the walk keeps all three and reads as it did. (The reap scans no
// stack: the dropped sample goes though its address may linger there.)
TEST_F(SamplerScriptTest, AReapedSampleReleasesWhatItHeldAndAKeptOneKeepsIt)
{
    Sampler* sampler = attachSampler();
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    ClassClosure* type = toplevel->objectClass;
    callAs(trustedCode, "startSampling");
    sampler->clearSamples();
    {
        CallStackEntry frame(core, core->internConstantCString("work"));
        frame.line = 7;
        sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
    }
    sampler->pauseSampling();
    // Two walks over the one record: the first's sample is kept, the
    // second's (made while sampling, so its creation is recorded) dropped.
    ScriptObject* walks[2];
    for (ScriptObject*& walk : walks) {
        walk = keep(atomToObject(callAs(trustedCode, "getSamples")));
        ASSERT_EQ(walk->nextNameIndex(0), 1);
    }
    auto* kept = keep(static_cast<NewObjectSampleObject*>(atomToObject(walks[0]->nextValue(1))));
    callAs(trustedCode, "startSampling");
    auto* dropped = static_cast<NewObjectSampleObject*>(atomToObject(walks[1]->nextValue(1)));
    sampler->pauseSampling();
    ASSERT_EQ(dropped->refCount(), 0u);
    ASSERT_TRUE(dropped->inZeroCountTable());
    const Atom keptStack = property(kept->toAtom(), "stack");
    const Atom droppedStack = property(dropped->toAtom(), "stack");
    ASSERT_TRUE(isNonNullObject(keptStack) && isNonNullObject(droppedStack));
    ScriptObject* stack = keep(atomToObject(droppedStack));
    const uintptr_t droppedAddress = reinterpret_cast<uintptr_t>(dropped);
    // The counts each sample holds; a saturated count no longer moves.
    struct Counts {
        uint32_t object, type, stack;
        bool operator==(const Counts&) const = default;
    };
    auto counts = [&] { return Counts{plain->refCount(), type->refCount(), stack->refCount()}; };
    const Counts before = counts();
    auto deletions = [&] {
        std::vector<Sampler::Sample> found;
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        for (uint32_t i = 0; i < count; ++i) {
            Sampler::Sample sample;
            sampler->readSample(cursor, sample);
            if (sample.kind == Sampler::kDeletionSample)
                found.push_back(sample);
        }
        return found;
    };
    uint64_t droppedId = 0;
    {
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        for (uint32_t i = 0; i < count; ++i) {
            Sampler::Sample sample;
            sampler->readSample(cursor, sample);
            if (sample.kind == Sampler::kCreationSample && sample.object == droppedAddress)
                droppedId = sample.id;
        }
    }
    ASSERT_NE(droppedId, 0u) << "the dropped sample's creation is recorded";
    ASSERT_TRUE(deletions().empty());

    gc->reapZCT(false);

    const Counts after = counts();
    EXPECT_EQ(after.object, before.object - 1) << "the sample's object is released";
    EXPECT_EQ(after.stack, before.stack - 1) << "the sample's stack is released";
    if (!type->isSticky()) {
        EXPECT_EQ(after.type, before.type - 1) << "the sample's class is released";
    }
    const std::vector<Sampler::Sample> deleted = deletions();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted.front().id, droppedId);
    // The kept sample holds what it held.
    EXPECT_EQ(property(kept->toAtom(), "object"), plain->toAtom());
    EXPECT_EQ(property(kept->toAtom(), "type"), type->toAtom());
    EXPECT_EQ(property(kept->toAtom(), "stack"), keptStack);
    EXPECT_EQ(textOf(property(atomToObject(keptStack)->getUintProperty(0), "name")), "work");
}

// A new-object sample made with a delegate (which no maker gives it, but its
// class's instance creation may) releases the delegate as it is reaped,
// along with its object, through the teardown of known size.
TEST_F(SamplerScriptTest, AReapedSampleReleasesItsDelegate)
{
    ClassClosure* cls = PlayerToplevel::of(toplevel)->apiClass(SamplerScript::kNewObjectSampleClassId);
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->ivtable()->traits->instanceSize(), sizeof(NewObjectSampleObject));
    ScriptObject* delegate = keep(toplevel->objectClass->newScriptObjectInstance());
    ScriptObject* object = keep(toplevel->objectClass->newScriptObjectInstance());
    auto* sample = ClassClosure::createSized<NewObjectSampleObject>(cls->ivtable(), delegate);
    sample->initObject(object->toAtom());
    const uint32_t delegateBefore = delegate->refCount();
    const uint32_t objectBefore = object->refCount();
    ASSERT_TRUE(sample->inZeroCountTable());
    gc->reapZCT(false);
    EXPECT_EQ(delegate->refCount(), delegateBefore - 1);
    EXPECT_EQ(object->refCount(), objectBefore - 1);
}

TEST_F(SamplerScriptTest, ClearingOrStoppingEndsAWalkAtItsNextStep)
{
    Sampler* sampler = attachSampler();
    callAs(trustedCode, "startSampling");
    ScriptObject* plain = keep(toplevel->objectClass->newScriptObjectInstance());
    for (int i = 0; i < 4; ++i)
        sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
    for (const char* ending : {"clearSamples", "stopSampling"}) {
        if (!sampler->sampling)
            callAs(trustedCode, "startSampling");
        for (int i = 0; i < 4; ++i)
            sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
        const Atom iterator = callAs(trustedCode, "getSamples");
        ASSERT_TRUE(isNonNullObject(iterator)) << ending;
        const std::vector<Atom> seen = forEach(iterator, SIZE_MAX, [&](size_t step) {
            if (step == 1) {
                callAs(trustedCode, ending);
                // New records after the clear (a restart after the stop) are
                // not this walk's.
                callAs(trustedCode, "startSampling");
                for (int i = 0; i < 1000; ++i)
                    sampler->recordObjectCreation(plain, reinterpret_cast<uintptr_t>(plain->vtable));
            }
        });
        EXPECT_EQ(seen.size(), 1u) << ending;
        EXPECT_EQ(atomToObject(iterator)->nextNameIndex(5), 0) << ending;
    }
    callAs(trustedCode, "pauseSampling");
    callAs(trustedCode, "clearSamples");
    EXPECT_EQ(numberAs(trustedCode, "getSampleCount"), 0);
}

TEST_F(SamplerScriptTest, CompiledConstructorsStartTheirNumbersAsNaNAndAFrameWithoutAFilePrintsItsName)
{
    const struct {
        const char* cls;
        std::vector<const char*> nanSlots;
    } cases[] = {{"zinth.sampler.StackFrame", {"scriptID"}},
                 {"zinth.sampler.Sample", {"time"}},
                 {"zinth.sampler.NewObjectSample", {"id", "time"}},
                 {"zinth.sampler.DeleteObjectSample", {"id", "size", "time"}}};
    for (const auto& c : cases) {
        ScriptObject* made = nullptr;
        ASSERT_FALSE(constructAs(applicationCode, c.cls, {}, &made).raised) << c.cls;
        ASSERT_NE(made, nullptr) << c.cls;
        for (const char* slot : c.nanSlots)
            EXPECT_TRUE(std::isnan(core->atomToNumber(toplevel->getPublicProperty(made, slot)))) << c.cls << "." << slot;
    }
    ScriptObject* frame = nullptr;
    ASSERT_FALSE(constructAs(applicationCode, "zinth.sampler.StackFrame", {}, &frame).raised);
    Atom printed = kUndefinedAtom;
    ASSERT_FALSE(runAs(applicationCode, [&] { printed = invoke(frame, "toString"); }).raised);
    EXPECT_EQ(textOf(printed), "null()");
    ScriptObject* sample = nullptr;
    ASSERT_FALSE(constructAs(applicationCode, "zinth.sampler.NewObjectSample", {}, &sample).raised);
    EXPECT_TRUE(isUndefinedAtom(toplevel->getPublicProperty(sample, "object")));
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(sample, "size")), 4);
}

TEST_F(SamplerScriptTest, IntrospectionNamesMembersAccessorsReceiversAndMasters)
{
    attachSampler();
    // Member names of an Event instance: its class's names, then Object's.
    ScriptObject* event = constructNamed("zinth.events.Event", {str("change")});
    ASSERT_NE(event, nullptr);
    std::vector<std::string> names;
    for (Atom q : forEach(callAs(trustedCode, "getMemberNames", {event->toAtom()})))
        names.push_back(textOf(property(q, "localName")));
    for (const char* expected : {"type", "bubbles", "clone", "toString"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // A for-in loop over the names ends at once.
    ScriptObject* it = atomToObject(callAs(trustedCode, "getMemberNames", {event->toAtom()}));
    EXPECT_TRUE(isUndefinedAtom(it->nextName(it->nextNameIndex(0))));
    EXPECT_EQ(it->nextNameIndex(1), 0);

    // Accessors: type is a getter, clone a method, and refusals.
    EXPECT_EQ(callAs(trustedCode, "isGetterSetter", {event->toAtom(), qname("type")}), kTrueAtom);
    EXPECT_EQ(callAs(trustedCode, "isGetterSetter", {event->toAtom(), qname("clone")}), kFalseAtom);
    EXPECT_EQ(callAs(remoteCode, "isGetterSetter", {event->toAtom(), qname("type")}), kTrueAtom) << "no trust test";
    Raised refused;
    callAs(trustedCode, "isGetterSetter", {integer(3), qname("type")}, &refused);
    EXPECT_EQ(refused.id, 1508);
    EXPECT_EQ(refused.className, "ArgumentError");
    callAs(trustedCode, "isGetterSetter", {event->toAtom(), kNullObjectAtom}, &refused);
    EXPECT_EQ(refused.id, 1508);

    // Counts: a getter name is -1 as a plain member; the getter's own count
    // is a number of calls; a read-only property has no setter.
    EXPECT_EQ(numberAs(trustedCode, "getInvocationCount", {event->toAtom(), qname("type")}), -1);
    const double before = numberAs(trustedCode, "getGetterInvocationCount", {event->toAtom(), qname("type")});
    EXPECT_GE(before, 0);
    EXPECT_EQ(numberAs(trustedCode, "getSetterInvocationCount", {event->toAtom(), qname("type")}), -1);

    // The receiver of a bound method; a plain function has none.
    const Atom bound = toplevel->getPublicProperty(event, "clone");
    ASSERT_TRUE(isNonNullObject(bound));
    EXPECT_EQ(callAs(trustedCode, "getSavedThis", {bound}), event->toAtom());
    EXPECT_TRUE(isUndefinedAtom(callAs(trustedCode, "getSavedThis", {toplevel->functionClass->prototypePtr()->toAtom()})));

    // A substring's master; a whole string has none.
    String* whole = core->newStringFromUtf8CString("a master string long enough to share its characters");
    String* part = whole->substringByIndex(2, 40);
    const Atom master = callAs(trustedCode, "getMasterString", {part->toAtom()});
    if (part->getMaster())
        EXPECT_EQ(master, whole->toAtom());
    else
        EXPECT_TRUE(atomIsNull(master));
    EXPECT_TRUE(atomIsNull(callAs(trustedCode, "getMasterString", {str("plain")})));
}

TEST_F(SamplerScriptTest, ClassMembersConstructorCountsScriptLookupsAndScopes)
{
    attachSampler();
    ClassClosure* eventClass = apiClassNamed("zinth.events.Event");
    ASSERT_NE(eventClass, nullptr);
    auto namesOf = [&](std::vector<Atom> args) {
        std::set<std::string> names;
        for (Atom q : forEach(callAs(trustedCode, "getMemberNames", args)))
            names.insert(textOf(property(q, "localName")));
        return names;
    };
    // The class object's own (static) names, or with the flag its instances'.
    const std::set<std::string> statics = namesOf({eventClass->toAtom()});
    const std::set<std::string> instances = namesOf({eventClass->toAtom(), kTrueAtom});
    EXPECT_TRUE(statics.count("CHANGE")) << "a static constant";
    EXPECT_FALSE(statics.count("clone"));
    EXPECT_TRUE(instances.count("clone"));
    EXPECT_FALSE(instances.count("CHANGE"));
    EXPECT_TRUE(isUndefinedAtom(callAs(trustedCode, "getMemberNames", {integer(4)})));

    // A class with a null name answers its constructor's count.
    const double constructed = numberAs(trustedCode, "getInvocationCount", {eventClass->toAtom(), kNullObjectAtom});
    EXPECT_GE(constructed, 0);
    // A first argument that is no object looks the name up among the running
    // domain's scripts (a package function here); an unknown name finds none.
    const Atom packageName = QNameObject::create(
        toplevel, Multiname(core->internNamespace(core->newNamespace(core->internConstantCString("zinth.sampler"),
                                                                     Namespace::kPublic, 0)),
                            core->internConstantCString("getSampleCount")))->toAtom();
    Raised lookup;
    const Atom counted = callAs(trustedCode, "getInvocationCount", {kNullObjectAtom, packageName}, &lookup);
    EXPECT_FALSE(lookup.raised) << lookup.className << " " << lookup.id;
    EXPECT_TRUE(core->atomToNumber(counted) >= 0 || core->atomToNumber(counted) == -1);
    EXPECT_EQ(numberAs(trustedCode, "getInvocationCount", {kNullObjectAtom, qname("noSuchNameAnywhere")}), -1);

    // A bound method's scopes: innermost first, the global object last.
    ScriptObject* event = constructNamed("zinth.events.Event", {str("change")});
    ASSERT_NE(event, nullptr);
    const Atom bound = toplevel->getPublicProperty(event, "clone");
    const Atom scopes = callAs(trustedCode, "getLexicalScopes", {bound});
    ASSERT_TRUE(isNonNullObject(scopes));
    const double length = core->atomToNumber(property(scopes, "length"));
    ASSERT_GE(length, 1);
    const Atom outermost = atomToObject(scopes)->getUintProperty(static_cast<uint32_t>(length) - 1);
    EXPECT_TRUE(isNonNullObject(outermost));
    EXPECT_FALSE(isInstanceOfClass(outermost, toplevel->classClass));
    EXPECT_TRUE(atomIsNull(callAs(remoteCode, "getLexicalScopes", {bound})));
}

TEST_F(SamplerScriptTest, TheSamplerCallbackIsAWrapperThatAnswersWhetherTheFunctionReturned)
{
    Sampler* sampler = attachSampler();
    ScriptObject* returning = CountingFunction::make(toplevel, false);
    ScriptObject* throwing = CountingFunction::make(toplevel, true);
    keep(returning);
    keep(throwing);
    for (ScriptObject* function : {returning, throwing}) {
        const bool throws = function == throwing;
        callAs(trustedCode, "setSamplerCallback", {function->toAtom()});
        ScriptObject* wrapper = sampler->getCallback();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_NE(wrapper, function) << "the sampler keeps a wrapper, not the function";
        Atom receiver[] = {kNullObjectAtom};
        Atom answer = kUndefinedAtom;
        ASSERT_FALSE(runAs(trustedCode, [&] { answer = wrapper->call(0, receiver); }).raised) << throws;
        EXPECT_EQ(answer, throws ? kFalseAtom : kTrueAtom);
        EXPECT_EQ(CountingFunction::s_records[static_cast<CountingFunction*>(function)].calls, 1);
    }
    callAs(trustedCode, "setSamplerCallback", {kNullObjectAtom});
    EXPECT_EQ(sampler->getCallback(), nullptr);
    // Remote content changes nothing.
    callAs(trustedCode, "setSamplerCallback", {returning->toAtom()});
    ScriptObject* kept = sampler->getCallback();
    callAs(remoteCode, "setSamplerCallback", {kNullObjectAtom});
    EXPECT_EQ(sampler->getCallback(), kept);
    CountingFunction::s_records.clear();
}

// With the core's debugger attached, calls that go through the debugging
// entry (native methods and accessors) are counted: a method's count is its
// calls, 0 before the first.
class SamplerCountsTest : public SamplerScriptTest {
protected:
    bool vmCoreWithDebugger() const override { return true; }
};

TEST_F(SamplerCountsTest, ANativeMethodsCountIsItsCalls)
{
    attachSampler();
    ASSERT_NE(core->debugger, nullptr);
    ScriptObject* event = constructNamed("zinth.events.Event", {str("change")});
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(numberAs(trustedCode, "getInvocationCount", {event->toAtom(), qname("stopImmediatePropagation")}), 0)
        << "never called";
    const double before = numberAs(trustedCode, "getInvocationCount", {event->toAtom(), qname("preventDefault")});
    for (int i = 0; i < 7; ++i)
        ASSERT_FALSE(runAs(trustedCode, [&] { invoke(event, "preventDefault"); }).raised);
    EXPECT_EQ(numberAs(trustedCode, "getInvocationCount", {event->toAtom(), qname("preventDefault")}), before + 7);
    // A getter's own count grows with its reads; the plain member count of
    // its name stays -1.
    const double reads = numberAs(trustedCode, "getGetterInvocationCount", {event->toAtom(), qname("type")});
    for (int i = 0; i < 3; ++i)
        toplevel->getPublicProperty(event, "type");
    EXPECT_EQ(numberAs(trustedCode, "getGetterInvocationCount", {event->toAtom(), qname("type")}), reads + 3);
    EXPECT_EQ(numberAs(trustedCode, "getInvocationCount", {event->toAtom(), qname("type")}), -1);
}

// Content at work: objects of three classes made in one labelled function
// called from two places while sampling runs; every class has creation
// samples naming the function, and once the objects are dropped and
// collected their deletions carry the ids of those creations.
TEST_F(SamplerScriptTest, ObjectsMadeWhileSamplingAreSeenCreatedInTheirFunctionAndDeleted)
{
    // The test works inside the collector, as the player's entries do: the
    // heap reports frees (and the sampler records deletions) only to a
    // collector the thread has entered. The work runs in a frame below the
    // entry, inside the stack range a collection scans for the objects it
    // holds only in locals.
    Krgc::GCAutoEnter entered(gc);
    [&] {
        // The timer thread runs throughout: its time samples come wherever the
        // machine's timing puts them, and nothing below depends on them.
        attachSampler(/*realTime=*/true);
        callAs(trustedCode, "startSampling");
        ClassClosure* classes[] = {apiClassNamed("zinth.geom.Point"), apiClassNamed("zinth.geom.Rectangle"),
                                   apiClassNamed("zinth.events.Event")};
        for (ClassClosure* cls : classes)
            ASSERT_NE(cls, nullptr);
        // The frames' texts stay alive as a script's method names and file names
        // do (their pool keeps them): the records point at them.
        String* texts[] = {core->internConstantCString("makeThings"), core->internConstantCString("Things.as"),
                           core->internConstantCString("fromHere"), core->internConstantCString("fromThere")};
        Krgc::GCRoot textsRoot(gc, texts, sizeof texts);
        String* label = texts[0];
        String* file = texts[1];
        constexpr int kPerCall = 1700;
        auto makeThings = [&](int32_t line) {
            CallStackEntry entry(core, label);
            entry.file = file;
            entry.line = line;
            for (int i = 0; i < kPerCall; ++i) {
                for (ClassClosure* cls : classes) {
                    Atom argv[] = {cls->toAtom(), str("x")};
                    ASSERT_FALSE(runAs(trustedCode, [&] { cls->construct(cls == classes[2] ? 1 : 0, argv); }).raised);
                }
            }
        };
        {
            CallStackEntry first(core, texts[2]);
            makeThings(20);
        }
        {
            CallStackEntry second(core, texts[3]);
            makeThings(21);
        }
        // Nothing holds the objects: a full collection records their deletions.
        gc->collect();
        gc->collect();
        callAs(trustedCode, "pauseSampling");

        std::map<std::string, int> createdIn;
        std::set<double> createdIds;
        std::set<double> deletedIds;
        const Atom iterator = callAs(trustedCode, "getSamples");
        ASSERT_TRUE(isNonNullObject(iterator));
        const uint32_t total = static_cast<SampleIterator*>(atomToObject(iterator))->remaining();
        uint32_t walked = 0;
        ScriptObject* it = atomToObject(iterator);
        for (int32_t i = it->nextNameIndex(0); i; i = it->nextNameIndex(i)) {
            const Atom s = it->nextValue(i);
            if (isUndefinedAtom(s))
                break;
            ++walked;
            const std::string kind = className(s);
            if (kind == "DeleteObjectSample") {
                deletedIds.insert(core->atomToNumber(property(s, "id")));
                continue;
            }
            if (kind != "NewObjectSample")
                continue;
            const Atom type = property(s, "type");
            const Atom stack = property(s, "stack");
            if (!isNonNullObject(type) || !isNonNullObject(stack))
                continue;
            const Atom top = atomToObject(stack)->getUintProperty(0);
            if (textOf(property(top, "name")) != "makeThings" || textOf(property(top, "file")) != "Things.as")
                continue;
            for (ClassClosure* cls : classes) {
                if (type == cls->toAtom()) {
                    ++createdIn[utf8(cls->traits()->name())];
                    createdIds.insert(core->atomToNumber(property(s, "id")));
                }
            }
        }
        EXPECT_EQ(walked, total);
        for (ClassClosure* cls : classes)
            EXPECT_GE(createdIn[utf8(cls->traits()->name())], 1) << utf8(cls->traits()->name());
        // Every collected creation of the function shows up as a deletion.
        size_t matched = 0;
        for (double id : createdIds)
            matched += deletedIds.count(id);
        EXPECT_GT(matched, createdIds.size() / 2) << createdIds.size() << " created, " << deletedIds.size() << " deleted";

        // The same reads as remote content get nothing.
        EXPECT_TRUE(isUndefinedAtom(callAs(remoteCode, "getSamples")));
        EXPECT_EQ(numberAs(remoteCode, "getInvocationCount", {classes[0]->toAtom(), kNullObjectAtom}), -1);
    }();
}

}  // namespace
}  // namespace tolvane
