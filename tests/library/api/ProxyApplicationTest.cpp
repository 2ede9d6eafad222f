// Content's Proxy subclasses, loaded from an application block on a player's
// core: every read, write, delete, presence test, call, descendants query and
// enumeration step of an instance reaches the subclass's override with the
// name forms the machine hands over, and what is not overridden raises the
// default body's IllegalOperationError.
#include "proxyapp.ids.h"
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "api/utils/ProxyObject.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace proxy_application_test {

// One interception as the logging proxy recorded it.
struct Step {
    // Name of the interceptor that ran, taken from the first entry of a log pair.
    std::string method;
    std::string name;  // the local name of a QName, else the text of the value
    bool qname = false;
    // Becomes true only when the value is a QName whose multiname carries the attribute flag;
    // index text and plain strings leave it false.
    bool attribute = false;
    // The atom the interceptor received, kept unconverted so that a test can compare identities or
    // hand it back to isAttribute.
    Atom value = 0;
};

// Loads the compiled application block, constructs its proxy classes and drives them through
// Toplevel and object calls. A LoggingProxy appends two entries per interception to the shared
// log, the method name and then the argument; steps() turns those pairs into Step values and
// empties the log.
class ProxyApplication : public EventClassesFixture {
protected:
    bool vmCoreWithDebugger() const override { return debugger; }

    void SetUp() override
    {
        EventClassesFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked here before core and toplevel are used.
        if (HasFatalFailure())
            return;
        // Static, so the array outlives SetUp and stays valid until TearDown installs an empty
        // table.
        static const AotAbcInfo* const table[] = {&aot::proxyapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_PROXYAPP_STUB);
        ScriptEnv* entry = nullptr;
        const Raised failed = raised([&] {
            // Loading only yields the script environment; its entry script has to run as well
            // before the tests look up classes on its global.
            entry = loadPlayerApplicationBlock(core, toplevel, bytes);
            core->runScriptEntry(entry);
        });
        ASSERT_FALSE(failed.raised) << failed.className << " " << failed.id << " " << printed(log->toAtom());
        global = keep(entry->global());
        publicNs = core->publicNamespaceForCurrentApi();
    }
    void TearDown() override
    {
        // Undone before the base teardown, so that the table does not carry over into the next
        // test.
        ApplicationDescriptors::install(nullptr, 0);
        EventClassesFixture::TearDown();
    }

    // Constructs the public class of that name found on the application's global. The outcome
    // stays in lastError, and the result is null when the constructor raises, so callers check the
    // pointer before using it.
    ScriptObject* make(const char* className, std::initializer_list<Atom> args = {})
    {
        const Atom cls = toplevel->getPublicProperty(global, className);
        EXPECT_TRUE(isNonNullObject(cls)) << className;
        // Slot 0 carries the class itself and the count leaves it out: a LoggingProxy made from a
        // target and a log passes three atoms with a count of 2.
        std::vector<Atom> argv{cls};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kUndefinedAtom;
        lastError = raised([&] { made = atomToObject(cls)->construct(static_cast<int32_t>(args.size()), argv.data()); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    // A LoggingProxy over target, with the log array it pushes to.
    ProxyObject* logging(ScriptObject* target)
    {
        // A new array for each proxy, so that steps() reports what the latest one recorded.
        log = static_cast<ArrayObject*>(keep(newArray()));
        // The cast gives null both for a failed construction and for an object that is not a
        // ProxyObject.
        return dynamic_cast<ProxyObject*>(make("LoggingProxy", {target->toAtom(), log->toAtom()}));
    }
    std::vector<Step> steps()
    {
        std::vector<Step> out;
        // Comparing i + 1 with the length keeps an empty log from wrapping an unsigned
        // subtraction, and leaves a last entry without its partner unread. Fourteen entries give
        // seven steps.
        for (uint32_t i = 0; i + 1 < log->getLength(); i += 2) {
            Step step;
            step.method = printed(log->getUintProperty(i));
            step.value = log->getUintProperty(i + 1);
            // A QName reports its local name and attribute flag. Other values, such as the string
            // "1" of an index access or the number of an enumeration step, go by their printed
            // text.
            if (QNameObject* qname = asQNameObject(step.value)) {
                step.qname = true;
                step.attribute = qname->getMultiname().isAttr();
                step.name = text(qname->get_localName());
            } else {
                step.name = printed(step.value);
            }
            out.push_back(step);
        }
        // Emptied so that the next call sees only interceptions made after this one.
        log->setLength(0);
        return out;
    }
    ArrayObject* newArray() { return static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0); }
    Multiname publicName(const char* local, bool attribute = false)
    {
        Multiname name(publicNs, core->internConstantCString(local));
        // The flag is the whole difference between an element name and an attribute name here:
        // namespace and local name are the same for both.
        name.setFlag(Multiname::kAttribute, attribute);
        return name;
    }
    Atom read(Atom object, const Multiname& name)
    {
        return toplevel->getProperty(object, &name, toplevel->vtableOfAtom(object));
    }
    void write(Atom object, const Multiname& name, Atom value)
    {
        toplevel->setProperty(object, &name, value, toplevel->vtableOfAtom(object));
    }
    Atom callName(Atom object, const Multiname& name, std::vector<Atom> args)
    {
        // The receiver takes slot 0 and is not counted: push with 30 passes two atoms and a count
        // of 1.
        args.insert(args.begin(), object);
        VTable* vtable = toplevel->vtableOfAtom(object);
        // The binding comes from the receiver's own traits. A method the class declares is found
        // there and runs without interception, while a name without a binding, such as push on the
        // proxy, reaches callProperty.
        return toplevel->callPropertyWithBinding(object, &name, static_cast<int32_t>(args.size() - 1), args.data(),
                                                 vtable, toplevel->getBinding(vtable->traits, &name));
    }
    // A for-in loop: the names; a for-each loop gives the values instead.
    std::vector<Atom> enumerate(ScriptObject* object, bool values)
    {
        std::vector<Atom> out;
        // Index 0 is both the starting argument and the end mark, so an object with two properties
        // takes three nextNameIndex calls.
        for (int32_t index = object->nextNameIndex(0); index; index = object->nextNameIndex(index))
            out.push_back(values ? object->nextValue(index) : object->nextName(index));
        return out;
    }

    // Answered by vmCoreWithDebugger(), so a derived fixture sets it before it calls this class's
    // SetUp().
    bool debugger = false;
    ScriptObject* global = nullptr;
    // Null until logging() runs; a test that calls steps() makes its proxy with logging() first.
    ArrayObject* log = nullptr;
    Namespace* publicNs = nullptr;
};

// Uses an array as the target so that index reads and push have real answers. Results are checked
// first, which shows that each override's answer gets back to the caller; the log then shows which
// override ran and in what form it received the name.
TEST_F(ProxyApplication, ReadsWritesDeletesPresenceCallsAndDescendantsReachTheOverrides)
{
    ScriptObject* target = keep(newArray());
    target->setUintProperty(0, integer(10));
    target->setUintProperty(1, integer(20));
    ProxyObject* proxy = logging(target);
    ASSERT_NE(proxy, nullptr);
    const Atom p = proxy->toAtom();

    const Multiname foo = publicName("foo");
    Atom first = 0, second = 0, element = 0, called = 0, descendants = 0;
    // The order of the operations in this block is the order of the expected table below, so a
    // change to one needs the same change to the other.
    ASSERT_FALSE(raised([&] {
        write(p, publicName("foo"), integer(5));
        first = read(p, publicName("foo"));
        second = read(p, publicName("foo"));
        element = proxy->getUintProperty(1);
        called = callName(p, publicName("push"), {integer(30)});
        descendants = proxy->getDescendants(&foo);
        read(p, publicName("x", true));
    }).raised);
    EXPECT_EQ(core->atomToInt32(first), 5);
    EXPECT_EQ(core->atomToInt32(element), 20);
    EXPECT_EQ(core->atomToInt32(called), 3) << "push's new length";
    // Read from the target itself, so this check adds no step to the log.
    EXPECT_EQ(core->atomToInt32(target->getUintProperty(2)), 30);
    // The 5 written to foo comes back from the descendants query too, so the caller receives what
    // the override answers.
    EXPECT_EQ(core->atomToInt32(descendants), 5);

    const std::vector<Step> got = steps();
    struct Expected {
        const char* method;
        const char* name;
        bool qname;
        bool attribute;
    };
    const Expected expected[] = {
        {"setProperty", "foo", true, false},    {"getProperty", "foo", true, false},
        {"getProperty", "foo", true, false},    {"getProperty", "1", false, false},
        {"callProperty", "push", true, false},  {"getDescendants", "foo", true, false},
        {"getProperty", "x", true, true},
    };
    // Fatal on purpose: the loop below indexes expected with positions taken from got.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].method, expected[i].method);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].qname, expected[i].qname);
        EXPECT_EQ(got[i].attribute, expected[i].attribute);
        // isAttribute answers for the very name the interceptor was given.
        EXPECT_EQ(proxy->isAttribute(got[i].value), expected[i].attribute);
    }
    // The index form hands over the decimal text as a string.
    EXPECT_TRUE(isStringAtom(got[3].value));
    // A fresh QName for every access.
    EXPECT_NE(got[1].value, got[2].value);
}

// Puts intercepted and direct operations side by side: of the six run here, two presence tests and
// two deletes are logged, while the index test and the declared method leave no step.
TEST_F(ProxyApplication, PresenceDeletesAndDeclaredNames)
{
    ScriptObject* target = keep(toplevel->objectClass->newScriptObjectInstance());
    ProxyObject* proxy = logging(target);
    ASSERT_NE(proxy, nullptr);
    const Atom p = proxy->toAtom();
    // Written to the target directly, so the property exists without a setProperty step in the
    // log.
    write(target->toAtom(), publicName("kept"), integer(1));

    const Multiname kept = publicName("kept");
    Atom inKept = 0, inMissing = 0, inIndex = 0, declared = 0;
    // Each flag starts at the opposite of its expected result, so a delete that never ran would
    // fail the checks.
    bool deletedKept = false, deletedMissing = true;
    const Raised failed = raised([&] {
        inKept = toplevel->inOperator(str("kept"), p);
        inMissing = toplevel->inOperator(str("missing"), p);
        // An index name is not intercepted: a sealed proxy holds none.
        inIndex = toplevel->inOperator(integer(0), p);
        deletedKept = proxy->deleteMultinameProperty(&kept);
        // The same name a second time: the first delete removed it from the target, so now the
        // override finds nothing and answers false.
        deletedMissing = proxy->deleteMultinameProperty(&kept);
        // The subclass declares this method, so the traits give a binding and callProperty is not
        // asked.
        declared = callName(p, publicName("declared"), {});
    });
    ASSERT_FALSE(failed.raised) << failed.className << " " << failed.id << " " << printed(log->toAtom());
    EXPECT_EQ(inKept, kTrueAtom);
    EXPECT_EQ(inMissing, kFalseAtom);
    EXPECT_EQ(inIndex, kFalseAtom);
    EXPECT_TRUE(deletedKept) << "the override answered true";
    EXPECT_FALSE(deletedMissing) << "the override answered false";
    EXPECT_EQ(printed(declared), "declared");

    const std::vector<Step> got = steps();
    ASSERT_EQ(got.size(), 4u) << "the index test and the declared method are not intercepted";
    EXPECT_EQ(got[0].method, "hasProperty");
    EXPECT_FALSE(got[0].qname) << "the in operator hands over the string";
    EXPECT_EQ(got[0].name, "kept");
    EXPECT_EQ(got[1].name, "missing");
    EXPECT_EQ(got[2].method, "deleteProperty");
    EXPECT_TRUE(got[2].qname);
    EXPECT_EQ(got[3].method, "deleteProperty");
}

// Walks the proxy once for names and once for values, then compares both with the target's own
// enumeration, so the test does not depend on the order in which a and b come out.
TEST_F(ProxyApplication, ForInAndForEachWalkTheOverrides)
{
    ScriptObject* target = keep(toplevel->objectClass->newScriptObjectInstance());
    write(target->toAtom(), publicName("a"), integer(1));
    write(target->toAtom(), publicName("b"), str("x"));
    ProxyObject* proxy = logging(target);
    ASSERT_NE(proxy, nullptr);

    std::vector<Atom> names, values;
    ASSERT_FALSE(raised([&] {
        names = enumerate(proxy, false);
        values = enumerate(proxy, true);
    }).raised);
    // Enumerating the target bypasses the proxy, so these walks add nothing to the log that
    // steps() reads below.
    const std::vector<Atom> targetNames = enumerate(target, false);
    const std::vector<Atom> targetValues = enumerate(target, true);
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(names.size(), targetNames.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(printed(names[i]), printed(targetNames[i]));
        EXPECT_EQ(printed(values[i]), printed(targetValues[i]));
    }
    // nextNameIndex from 0, then nextName with each index it gave, until 0.
    const std::vector<Step> got = steps();
    // Each loop over two properties takes five steps, three nextNameIndex calls and two fetches
    // between them, so the two loops log ten. The last nextNameIndex of each loop is the one that
    // answers 0.
    const std::vector<std::string> methods = {"nextNameIndex", "nextName",      "nextNameIndex", "nextName",
                                              "nextNameIndex", "nextNameIndex", "nextValue",     "nextNameIndex",
                                              "nextValue",     "nextNameIndex"};
    ASSERT_EQ(got.size(), methods.size());
    EXPECT_EQ(got[0].name, "0");
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].method, methods[i]) << i;
    EXPECT_EQ(got[1].name, got[2].name) << "nextName gets the index nextNameIndex answered";
}

// Constructs the base class itself, with no override in the way, so each operation falls through
// to the default body and raises that body's own error id.
TEST_F(ProxyApplication, APlainProxyRaisesEachDefaultBodysError)
{
    ClassClosure* proxyClass = apiClassNamed("zinth.utils.Proxy");
    ASSERT_NE(proxyClass, nullptr);
    Atom argv[] = {proxyClass->toAtom()};
    Atom made = 0;
    ASSERT_FALSE(raised([&] { made = proxyClass->construct(0, argv); }).raised);
    auto* proxy = dynamic_cast<ProxyObject*>(keep(atomToObject(made)));
    ASSERT_NE(proxy, nullptr);
    const Atom p = proxy->toAtom();
    const Multiname a = publicName("a");
    // An operation held as a function, so that the loop can run each row under its own raised()
    // and one row's error does not keep the next from running.
    struct Row {
        const char* operation;
        int32_t id;
        std::function<void()> run;
    };
    // The last two rows pass index 1 directly. A real loop would not get that far, because
    // nextNameIndex already raises 2105 at its start.
    const Row rows[] = {
        {"read", 2088, [&] { read(p, publicName("a")); }},
        {"write", 2089, [&] { write(p, publicName("a"), integer(1)); }},
        {"late-bound call", 2090, [&] { callName(p, publicName("a"), {}); }},
        {"in with a string", 2091, [&] { toplevel->inOperator(str("a"), p); }},
        {"delete", 2092, [&] { proxy->deleteMultinameProperty(&a); }},
        {"descendants", 2093, [&] { proxy->getDescendants(&a); }},
        {"for-in", 2105, [&] { proxy->nextNameIndex(0); }},
        {"for-in name", 2106, [&] { proxy->nextName(1); }},
        {"for-each value", 2107, [&] { proxy->nextValue(1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        const Raised failed = raised(row.run);
        EXPECT_TRUE(failed.raised);
        EXPECT_EQ(failed.className, "IllegalOperationError");
        EXPECT_EQ(failed.id, row.id);
    }
}

TEST_F(ProxyApplication, SubclassesShareTheBindingsAndRunTheirOwnOverrides)
{
    ProxyObject* reader = dynamic_cast<ProxyObject*>(make("ReadOnlyProxy"));
    ProxyObject* counter = dynamic_cast<ProxyObject*>(make("CountingProxy"));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(counter, nullptr);
    // Both subclasses answer with the one Proxy class closure, although their overrides differ.
    EXPECT_EQ(reader->proxyClass(), counter->proxyClass());
    EXPECT_EQ(reader->proxyClass(), apiClassNamed("zinth.utils.Proxy"));

    Atom value = 0;
    ASSERT_FALSE(raised([&] { value = read(reader->toAtom(), publicName("foo")); }).raised);
    EXPECT_EQ(printed(value), "read:foo");
    // Only the read is overridden: the first write raises setProperty's error.
    const Raised written = raised([&] { write(reader->toAtom(), publicName("foo"), integer(1)); });
    EXPECT_EQ(written.id, 2089);
    // This class overrides the index step but not the fetches: it answers 1 for index 0, and using
    // that 1 for a name or a value still ends in the default bodies' errors.
    EXPECT_EQ(counter->nextNameIndex(0), 1);
    EXPECT_EQ(raised([&] { counter->nextName(1); }).id, 2106);
    EXPECT_EQ(raised([&] { counter->nextValue(1); }).id, 2107);
}

// Covers values that look close to an attribute name without being one: the string "@a" is not
// parsed for its leading sign, and null and undefined answer false instead of raising.
TEST_F(ProxyApplication, IsAttributeIsTrueOnlyForAnAttributeQName)
{
    ProxyObject* proxy = dynamic_cast<ProxyObject*>(make("ReadOnlyProxy"));
    ASSERT_NE(proxy, nullptr);
    const Multiname attribute = publicName("a", true);
    const Multiname element = publicName("a");
    struct Row {
        const char* what;
        Atom value;
        bool expected;
    };
    const Row rows[] = {
        {"attribute QName", QNameObject::create(toplevel, attribute)->toAtom(), true},
        {"element QName", QNameObject::create(toplevel, element)->toAtom(), false},
        {"string", str("@a"), false},
        {"null", kNullObjectAtom, false},
        {"undefined", kUndefinedAtom, false},
        {"plain object", toplevel->objectClass->newScriptObjectInstance()->toAtom(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(proxy->isAttribute(row.value), row.expected) << row.what;
}

class ProxyApplicationWithDebugger : public ProxyApplication {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which builds the core; set afterwards, it would come too late
        // for it.
        debugger = true;
        ProxyApplication::SetUp();
    }
};

TEST_F(ProxyApplicationWithDebugger, TheDefaultBodysMessageNamesTheMethod)
{
    ProxyObject* reader = dynamic_cast<ProxyObject*>(make("ReadOnlyProxy"));
    ASSERT_NE(reader, nullptr);
    const Multiname a = publicName("a");
    // ReadOnlyProxy does not override the delete, so the default body raises. catchRaise hands
    // back the thrown atom itself, which is needed here because Raised is read only for a class
    // name and an id, not for the message.
    const std::optional<Atom> thrown = catchRaise(core, [&] { reader->deleteMultinameProperty(&a); });
    ASSERT_TRUE(thrown.has_value());
    auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(printed(error->messageAtom()),
              "Error #2092: The Proxy class does not implement deleteProperty. It must be overridden by a subclass.");
}

}  // namespace proxy_application_test
}  // namespace tolvane
