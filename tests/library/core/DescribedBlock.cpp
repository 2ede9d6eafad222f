/*
 * Assembles a small ABC block in memory, loads it into a domain below the builtin one and builds
 * its class closures directly from their traits. SetUp does this once the base fixture has
 * provided core and toplevel, and it leaves the pool and closures in a rooted struct that the
 * accessors read until TearDown. The remaining helpers look up package functions by name, call
 * them with an atom and a flag word, and turn the results into text or vectors.
 */
#include "tests/library/core/DescribedBlock.h"

#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {

// The block's bytes, its pool and class objects, kept alive by a root.
struct DescribedBlock::Kept {
    std::vector<uint8_t> bytes;
    uint32_t partIndex = 0;
    uint32_t gadgetIndex = 0;
    // Only this nested struct is registered as the GC root, so the collector's pointers are
    // grouped here, apart from the byte vector and indexes.
    struct Fields {
        PoolObject* pool = nullptr;
        RCPtr<ScriptObject*> part;
        RCPtr<ScriptObject*> gadget;
    } fields;
};

DescribedBlock::DescribedBlock() = default;
DescribedBlock::~DescribedBlock() = default;

void DescribedBlock::SetUp()
{
    StartedCore::SetUp();
    // A fatal assertion in the base returns only from the base's SetUp, so the failure has to be
    // tested before core is used.
    if (HasFatalFailure())
        return;
    m_kept = std::make_unique<Kept>();
    // The root records the address and size of fields, so m_kept must already exist and must not
    // be reallocated while the root lives.
    m_root = std::make_unique<Krgc::GCRoot>(core->gc, &m_kept->fields, sizeof m_kept->fields);

    ContentBlock block;
    abctest::AbcBuilder& b = block.builder;
    using abctest::MethodSpec;
    using abctest::OptionalValue;
    using abctest::Trait;
    // Options belong to the trailing parameters: the constructor's single option "g" is the
    // default of label, and size stays required. A result of 0 names the any type.
    const auto typed = [&](std::vector<uint32_t> params, uint32_t result, std::vector<OptionalValue> options = {}) {
        MethodSpec spec;
        spec.paramTypes = std::move(params);
        spec.returnType = result;
        spec.options = std::move(options);
        return b.method(spec);
    };

    abctest::ClassSpec use;
    use.name = b.qname("", "IUse");
    use.flags = abctest::ClassFlag::Interface | abctest::ClassFlag::Sealed;
    use.iinit = b.method({});
    use.cinit = b.method({});
    block.scriptTraits.push_back(Trait::classTrait(use.name, 0, b.addClass(use)));

    // Key 0 marks a metadata value without a key, giving [Unit("kg")] rather than a key=value
    // pair.
    const uint32_t unit = b.metadata(b.string("Unit"), {{0, b.string("kg")}});
    m_kept->partIndex =
        block.addClass("Part", "Object", false,
                       {Trait::slot(b.qname("", "weight"), 0, b.qname("", "Number")).withMetadata({unit})});

    abctest::ClassSpec gadget;
    gadget.name = b.qname("", "Gadget");
    gadget.superName = b.qname("", "Part");
    gadget.interfaces = {b.qname("", "IUse")};
    gadget.iinit = typed({b.qname("", "int"), b.qname("", "String")}, 0,
                         {OptionalValue{b.string("g"), static_cast<uint8_t>(abctest::ConstKind::Utf8)}});
    gadget.cinit = b.method({});
    const uint32_t tools = b.ns(abctest::NsKind::Namespace, "urn:tools");
    const uint32_t check = b.metadata(b.string("Check"), {{b.string("level"), b.string("2")}});
    gadget.instanceTraits = {
        Trait::getter(b.qname("", "label"), 0, typed({}, b.qname("", "String"))),
        Trait::method(b.qname(tools, b.string("fit")), 0,
                      typed({b.qname("", "int"), b.qname("", "String")}, b.qname("", "Boolean"),
                            {OptionalValue{b.string("x"), static_cast<uint8_t>(abctest::ConstKind::Utf8)}}))
            .withMetadata({check}),
    };
    gadget.classTraits = {Trait::constant(b.qname("", "LIMIT"), 0, b.qname("", "int"))};
    m_kept->gadgetIndex = b.addClass(gadget);
    const uint32_t info = b.metadata(b.string("Info"), {{b.string("kind"), b.string("gadget")}, {0, b.string("plain")}});
    const uint32_t native = b.metadata(b.string("native"), {{b.string("cls"), b.string("GadgetClass")}});
    // Class metadata sits on the script trait that defines the class, not on the class itself.
    block.scriptTraits.push_back(Trait::classTrait(gadget.name, 0, m_kept->gadgetIndex).withMetadata({info, native}));

    m_kept->bytes = block.bytes();
    NativeInitializer plain;
    plain.core = core;
    plain.abcData = m_kept->bytes.data();
    plain.abcLength = static_cast<uint32_t>(m_kept->bytes.size());
    ScriptBuffer* code = ScriptBuffer::create(core->gc, plain.abcData, plain.abcLength);
    // As a child of the builtin domain, this one can resolve Object, Number and the like while
    // keeping Part and Gadget out of the builtin domain.
    Domain* domain = Domain::create(core, core->builtinDomain);
    // The order matters: makeClass reads the pool from the rooted fields, and Gadget needs Part's
    // closure as its base. Each result is stored at once, so Part is rooted before Gadget's
    // allocations begin.
    const RaisedError loading = raised([&] {
        m_kept->fields.pool = AbcLoader::loadAbcBlock(core, code, toplevel, domain, &plain, core->activeApiVersion);
        auto* part = makeClass(m_kept->partIndex, nullptr);
        m_kept->fields.part = part;
        m_kept->fields.gadget = makeClass(m_kept->gadgetIndex, part);
    });
    ASSERT_FALSE(loading.raised) << loading.className << " " << loading.message;
    all = flag("ZINTH10_FLAGS");
    useInstances = flag("USE_ITRAITS");
}

void DescribedBlock::TearDown()
{
    // The root goes first because it covers memory inside m_kept, and both go before the base
    // tears down the core.
    m_root.reset();
    m_kept.reset();
    StartedCore::TearDown();
}

ClassClosure* DescribedBlock::makeClass(uint32_t classIndex, ClassClosure* base)
{
    Traits* classTraits = m_kept->fields.pool->classAt(classIndex);
    Traits* instanceTraits = classTraits->itraits();
    classTraits->checkOverridesInHierarchy(toplevel);
    instanceTraits->checkOverridesInHierarchy(toplevel);
    // Instance vtables follow the superclass (Gadget on Part, Part on Object), whereas the class
    // side starts from Class whatever the base, as statics are not inherited.
    VTable* ivtable = core->newVTable(instanceTraits, base ? base->ivtable() : toplevel->objectVTable(), toplevel);
    VTable* cvtable = core->newVTable(classTraits, toplevel->classVTable(), toplevel);
    cvtable->instanceVTable = ivtable;
    ClassClosure* cls = ClassClosure::create(cvtable);
    ClassClosure* prototypeBase = base ? base : static_cast<ClassClosure*>(toplevel->objectClass);
    // Fills in a prototype only if creation left none; the chain is then Gadget's prototype,
    // Part's, Object's.
    if (!cls->prototypePtr())
        cls->setPrototype(ScriptObject::create(toplevel->objectVTable(), prototypeBase->prototypePtr()));
    return cls;
}

Multiname DescribedBlock::internalName(std::string_view local, std::string_view package)
{
    // Lengths are passed explicitly, so the views need no terminating zero.
    String* uri = core->internLatin1(package.data(), static_cast<int32_t>(package.size()));
    Namespace* ns = core->internNamespace(core->newNamespace(uri, Namespace::kPackageInternal, 0));
    return Multiname(ns, core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
}

Atom DescribedBlock::internalGlobal(std::string_view local, std::string_view package)
{
    const Multiname definition = internalName(local, package);
    ScriptObject* holder = toplevel->builtinScriptEnv()->findDefinition(&definition);
    // An unknown name yields undefined here instead of a test failure.
    if (!holder)
        return kUndefinedAtom;
    return get(holder->toAtom(), definition);
}

Atom DescribedBlock::describeJSON(Atom value, uint32_t flags)
{
    return call(internalGlobal("describeTypeJSON"), kUndefinedAtom, {value, core->uintToAtom(flags)});
}

Atom DescribedBlock::describeType(Atom value, uint32_t flags)
{
    return call(global("describeType", "tolvane"), kUndefinedAtom, {value, core->uintToAtom(flags)});
}

std::string DescribedBlock::describeText(Atom value, uint32_t flags)
{
    return text(callMethod(describeType(value, flags), as3("toXMLString")));
}

uint32_t DescribedBlock::flag(std::string_view name)
{
    // The number passes through a double, which holds every 32-bit flag value exactly.
    return static_cast<uint32_t>(core->atomToNumber(global(name, "tolvane")));
}

std::vector<Atom> DescribedBlock::elements(Atom list)
{
    std::vector<Atom> out;
    if (atomIsNull(list))
        return out;
    // EXPECT is used because gtest's fatal assertions cannot appear in a function that returns a
    // value. Elements are then read by string name, so length 2 reads "0" and "1".
    EXPECT_EQ(text(call(global("getQualifiedClassName", "tolvane"), kUndefinedAtom, {list})), "Array");
    const int32_t length = core->atomToInt32(get(list, "length"));
    for (int32_t i = 0; i < length; ++i)
        out.push_back(get(list, std::to_string(i)));
    return out;
}

Atom DescribedBlock::gadgetClass() const
{
    return m_kept->fields.gadget->toAtom();
}

Atom DescribedBlock::partClass() const
{
    return m_kept->fields.part->toAtom();
}

Atom DescribedBlock::newGadget()
{
    // The inner cast unwraps the counted pointer; the downcast holds because SetUp stores
    // makeClass's result there.
    auto* cls = static_cast<ClassClosure*>(static_cast<ScriptObject*>(m_kept->fields.gadget));
    return cls->ivtable()->createInstanceHook(cls, cls->ivtable())->toAtom();
}

}  // namespace tolvane
