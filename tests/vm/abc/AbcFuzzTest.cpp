// Mutated blocks fed to the loader: every load either succeeds or raises a
// VerifyError of the loading phases, never crashes nor reads outside the
// block (run under ASan). The builtin block is loaded first, so that the
// seeds' names of builtin classes resolve and the mutations reach every
// phase. Two seeds: a small block of every table, and one shaped like a
// compiler's output. The iteration count is bounded with a fixed seed;
// ZINTH_ABC_FUZZ_ITERATIONS runs longer.
#include "AbcTraitsFixture.h"

#include "tests/support/abc/BlockCorruption.h"

#include "vm/objects/Traits.h"

#include <cstdlib>
#include <random>
#include <set>

namespace tolvane {
namespace {

using abctest::AbcBuilder;
using abctest::MnKind;

std::vector<uint8_t> seedBlock()
{
    AbcBuilder b;
    b.intConst(-1);
    b.intConst(0x12345678);
    b.uintConst(0xFFFFFFFF);
    b.doubleConst(2.5);
    const uint32_t ns = b.packageNs("zinth.display");
    const uint32_t priv = b.privateNs("secret");
    const uint32_t set = b.nsSet({ns, priv, b.packageNs("")});
    const uint32_t name = b.string("Sprite");
    const uint32_t qn = b.qname(ns, name);
    b.multiname({MnKind::Multiname, 0, name, set, 0, {}});
    b.multiname({MnKind::RTQName, 0, name, 0, 0, {}});
    b.multiname({MnKind::MultinameL, 0, 0, set, 0, {}});
    const uint32_t vec = b.qname("__AS3__.vec", "Vector");
    b.typeName(vec, qn);
    abctest::MethodSpec m;
    m.paramTypes = {qn, 0};
    m.returnType = qn;
    m.name = name;
    m.options = {abctest::OptionalValue{1, 3}};
    m.paramNames = {name, name};
    b.method(m);
    b.method(abctest::MethodSpec{});
    const uint32_t meta = b.metadata(name, {{name, name}, {0, name}});
    // The definition phases: a root class with typed slots and accessors, a
    // subclass, a script defining both, and a body with an activation.
    const uint32_t intType = b.qname("", "int");
    abctest::ClassSpec root;
    root.name = b.qname("", "Root");
    root.flags = 0;
    root.iinit = b.method({});
    root.cinit = b.method({});
    root.instanceTraits = {abctest::Trait::slot(b.qname("", "a"), 1, intType, b.intConst(-1), 3),
                           abctest::Trait::getter(b.qname("", "g"), 0, b.method({})).withMetadata({meta}),
                           abctest::Trait::method(b.qname("", "m"), 0, b.method({}))};
    b.addClass(root);
    abctest::ClassSpec sub;
    sub.name = b.qname("", "Sub");
    sub.superName = root.name;
    sub.iinit = b.method({});
    sub.cinit = b.method({});
    sub.instanceTraits = {abctest::Trait::method(b.qname("", "m"), 0, b.method({})).withAttrs(abctest::TraitAttr::Override)};
    b.addClass(sub);
    abctest::ScriptSpec script;
    script.init = b.method({});
    script.traits = {abctest::Trait::classTrait(root.name, 0, 0), abctest::Trait::classTrait(sub.name, 0, 1)};
    b.script(script);
    abctest::MethodSpec activation;
    activation.flags = abctest::MethodFlag::NeedActivation;
    abctest::BodySpec body;
    body.method = b.method(activation);
    body.maxStack = 2;
    body.code = {0x47};
    body.exceptions = {abctest::ExceptionSpec{0, 1, 1, intType, 0}};
    body.traits = {abctest::Trait::slot(b.qname("", "local"), 0, intType)};
    b.body(body);
    return b.bytes();
}

// A block shaped like what a compiler writes for a small program: an
// interface and a class hierarchy implementing it, static and instance slots
// with defaults, getter and setter pairs, an override, metadata, closures
// (functions bound to no trait) whose bodies need activations, and exception
// tables with typed and named handlers.
std::vector<uint8_t> compilerShapedBlock()
{
    using abctest::MethodFlag::NeedActivation;
    using abctest::Trait;
    AbcBuilder b;
    const uint32_t pkg = b.packageNs("app.shapes");
    const uint32_t internal = b.ns(abctest::NsKind::PackageInternal, "app.shapes");
    const uint32_t priv = b.privateNs("app.shapes:Shape");
    const uint32_t prot = b.ns(abctest::NsKind::Protected, "app.shapes:Shape");
    const uint32_t intType = b.qname("", "int");
    const uint32_t numberType = b.qname("", "Number");
    const uint32_t stringType = b.qname("", "String");
    const uint32_t errorType = b.qname("", "Error");
    const uint32_t iface = b.qname(pkg, b.string("IArea"));
    const uint32_t shape = b.qname(pkg, b.string("Shape"));
    const uint32_t circle = b.qname(pkg, b.string("Circle"));
    const uint32_t areaName = b.qname(pkg, b.string("area"));
    const uint32_t bindable = b.metadata(b.string("Bindable"), {{b.string("event"), b.string("change")}});

    abctest::MethodSpec area;
    area.returnType = numberType;
    abctest::ClassSpec ia;
    ia.name = iface;
    ia.flags = abctest::ClassFlag::Interface;
    ia.iinit = b.method({});
    ia.cinit = b.method({});
    ia.instanceTraits = {Trait::method(areaName, 0, b.method(area))};
    b.addClass(ia);

    abctest::MethodSpec setter;
    setter.paramTypes = {stringType};
    abctest::MethodSpec getter;
    getter.returnType = stringType;
    abctest::MethodSpec withDefault;
    withDefault.paramTypes = {intType, numberType};
    withDefault.options = {abctest::OptionalValue{b.doubleConst(0.5), 6}};
    abctest::ClassSpec base;
    base.name = shape;
    base.flags = abctest::ClassFlag::Sealed | abctest::ClassFlag::ProtectedNs;
    base.protectedNs = prot;
    base.interfaces = {iface};
    base.iinit = b.method(withDefault);
    base.cinit = b.method({});
    base.instanceTraits = {
        Trait::slot(b.qname(priv, b.string("id")), 0, intType, b.intConst(7), 3),
        Trait::slot(b.qname(prot, b.string("label")), 0, stringType, b.string("shape"), 1),
        Trait::getter(b.qname(pkg, b.string("name")), 0, b.method(getter)).withMetadata({bindable}),
        Trait::setter(b.qname(pkg, b.string("name")), 0, b.method(setter)),
        Trait::method(areaName, 0, b.method(area)),
    };
    base.classTraits = {Trait::constant(b.qname(internal, b.string("COUNT")), 0, intType, b.intConst(3), 3)};
    b.addClass(base);

    abctest::ClassSpec sub;
    sub.name = circle;
    sub.superName = shape;
    sub.flags = abctest::ClassFlag::Final;
    sub.iinit = b.method({});
    sub.cinit = b.method({});
    sub.instanceTraits = {Trait::slot(b.qname(pkg, b.string("radius")), 0, numberType, b.doubleConst(1.0), 6),
                          Trait::method(areaName, 0, b.method(area)).withAttrs(abctest::TraitAttr::Override)};
    b.addClass(sub);

    // Closures: functions no trait binds, each with an activation.
    abctest::MethodSpec closure;
    closure.flags = NeedActivation;
    closure.paramTypes = {0};
    const uint32_t outer = b.method(closure);
    const uint32_t inner = b.method(closure);
    abctest::ScriptSpec script;
    script.init = b.method({});
    script.traits = {Trait::classTrait(iface, 0, 0), Trait::classTrait(shape, 0, 1), Trait::classTrait(circle, 0, 2),
                     Trait::slot(b.qname(internal, b.string("cache")), 0, 0)};
    b.script(script);
    const uint32_t caught = b.qname("", "e");
    for (uint32_t method : {outer, inner}) {
        abctest::BodySpec body;
        body.method = method;
        body.maxStack = 3;
        body.localCount = 2;
        body.maxScopeDepth = 3;
        body.code = {0x47};
        body.exceptions = {abctest::ExceptionSpec{0, 1, 0, errorType, caught},
                           abctest::ExceptionSpec{0, 1, 0, 0, 0}};
        body.traits = {Trait::slot(b.qname("", "count"), 1, intType),
                       Trait::slot(b.qname("", "f"), 2, 0)};
        b.body(body);
    }
    return b.bytes();
}

uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_ABC_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 12000;
}

class AbcFuzzTest : public AbcTraitsTest {
protected:
    // Mutates seed count times; answers the errors seen by id and the
    // number of blocks that loaded.
    std::map<int32_t, int> fuzz(const std::vector<uint8_t>& seed, uint64_t count, int& loaded)
    {
        const std::set<int32_t> allowed = {1008, 1014, 1022, 1027, 1032, 1033, 1042, 1043, 1045, 1046, 1053,
                                           1057, 1059, 1060, 1067, 1071, 1079, 1080, 1102, 1103, 1107, 1110,
                                           1111, 1121, 1122};
        std::mt19937_64 random(0x5EED);
        std::map<int32_t, int> seen;
        loaded = 0;
        for (uint64_t i = 0; i < count; ++i) {
            std::vector<uint8_t> block = seed;
            const int mutations = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < mutations; ++k) {
                const size_t at = 4 + random() % (block.size() - 4);
                switch (random() % 4) {
                case 0:
                    block[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    block[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
                case 2:
                    abctest::truncate(block, at);
                    break;
                default: {
                    const uint8_t inserted[] = {static_cast<uint8_t>(random()), 0x80, 0xFF};
                    abctest::splice(block, at, 0, std::span<const uint8_t>(inserted, 1 + random() % 3));
                    break;
                }
                }
                if (block.size() <= 4)
                    break;
            }
            block.shrink_to_fit();
            PoolObject* pool = nullptr;
            auto error = toplevel->catchError([&] {
                pool = load(block);
                // Resolution reads the trait lists again, typed.
                for (uint32_t c = 0; c < pool->classCount(); ++c) {
                    if (Traits* t = pool->classAt(c)) {
                        t->itraits()->checkOverridesInHierarchy(toplevel->toplevel());
                        t->checkOverridesInHierarchy(toplevel->toplevel());
                        t->itraits()->getMetadata();
                    }
                }
            });
            if (!error) {
                ++loaded;
                continue;
            }
            ++seen[error->id];
            EXPECT_TRUE(allowed.count(error->id)) << "iteration " << i << ": " << error->message;
            if (allowed.count(error->id) == 0)
                break;
            if (i % 500 == 499)
                collect();
        }
        return seen;
    }
};

TEST_F(AbcFuzzTest, MutatedBlocksOnlyRaiseVerifyErrors)
{
    for (const auto& seed : {seedBlock(), compilerShapedBlock()}) {
        {
            auto error = loadError(seed);
            ASSERT_FALSE(error) << "the seed block loads: " << error->message;
        }
        int loaded = 0;
        std::map<int32_t, int> seen = fuzz(seed, iterations(), loaded);
        // The mutations reach the errors of several phases, class resolution
        // and the later phases included, and some blocks still load.
        EXPECT_GT(seen[1107], 0);
        EXPECT_GT(seen[1032] + seen[1033], 0);
        EXPECT_GT(seen[1014], 0) << "names that no longer resolve";
        EXPECT_GT(seen[1045] + seen[1053] + seen[1102], 0) << "trait lists and their resolution";
        EXPECT_GT(loaded, 0);
    }
}

}  // namespace
}  // namespace tolvane
