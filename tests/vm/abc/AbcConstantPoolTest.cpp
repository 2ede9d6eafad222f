// The constant-pool phase: bounded reading, values, strings, namespaces,
// namespace sets, multinames and type applications.
#include "AbcLoadTest.h"

#include "tests/support/abc/BlockCorruption.h"

#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

namespace tolvane {
namespace {

using abctest::AbcBuilder;
using abctest::MnKind;
using abctest::MultinameSpec;
using abctest::NsKind;

// Serves as the text of error 1107 both for reads past the end and for malformed structure, such
// as a cycle of type parameters or a type application with two parameters.
const std::string kCorrupt = "The ABC data is corrupt, attempt to read out of bounds.";

// A 46.16 header followed by body.
std::vector<uint8_t> raw(std::vector<uint8_t> body)
{
    // Two little-endian 16-bit fields, the minor version first: 0x0010 is 16 and 0x002E is 46.
    constexpr uint8_t kHeader[] = {0x10, 0x00, 0x2E, 0x00};
    body.insert(body.begin(), std::begin(kHeader), std::end(kHeader));
    return body;
}

// Empty pools, no methods, no metadata.
const std::vector<uint8_t> kEmptyTail = {0, 0};
// No classes, no scripts, no method bodies: what follows the metadata of a
// complete block.
const std::vector<uint8_t> kNoDefinitions = {0, 0, 0};

// The two helpers treat the block's end differently. mustLoad completes the block before loading
// it, while expectError passes the bytes on untouched, so a truncated block stays truncated.
class AbcConstantPoolTest : public AbcLoadTest {
protected:
    // Reports a loading error as a non-fatal failure, since a function that returns a value cannot
    // use ASSERT. Callers therefore have to check the returned pool for null before using it.
    PoolObject* mustLoad(std::vector<uint8_t> bytes, const NativeInitializer* natives = nullptr,
                         uint32_t apiMask = kAppApiMask)
    {
        PoolObject* pool = nullptr;
        // Test data stops after the metadata count. The three zero counts added here make it a
        // complete block.
        bytes.insert(bytes.end(), kNoDefinitions.begin(), kNoDefinitions.end());
        auto error = toplevel->catchError([&] { pool = load(std::move(bytes), natives, apiMask); });
        // The streamed message is evaluated only when the expectation fails, so a null error is
        // not dereferenced on success.
        EXPECT_FALSE(error) << error->message;
        return pool;
    }
    // Compares the complete message, so both the error number and its arguments have to match. A
    // failed ASSERT leaves just this helper, and a loop over cases goes on to its next case.
    void expectError(std::vector<uint8_t> bytes, int32_t id, const std::string& text, const char* what)
    {
        auto error = loadError(std::move(bytes));
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->message, verifyMessage(id, text)) << what;
    }
};

// Variable-length fields whose later bytes would lie past the block: every
// byte is checked, not only the first (ASan reports the read otherwise).
TEST_F(AbcConstantPoolTest, VariableLengthFieldsNeverReadPastTheBlock)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    // Pool counts include the implied entry 0, so a count of 2 announces one encoded entry. The
    // double case, for example, has count 2 followed by seven bytes, one short of the eight a
    // double needs. The last case has seven empty pools, one method and three zero fields, and
    // ends where the flag byte should be.
    const std::vector<Case> cases = {
        {"a count whose continuation byte is the last", {0x80}},
        {"a count of five continuation bytes", {0x80, 0x80, 0x80, 0x80}},
        {"an int entry running off the end", {0x02, 0xFF, 0xFF}},
        {"a uint entry running off the end", {0x00, 0x02, 0x80, 0x80}},
        {"a string length running off the end", {0x00, 0x00, 0x00, 0x02, 0x85, 0x80}},
        {"a namespace URI index running off the end", {0x00, 0x00, 0x00, 0x00, 0x02, 0x16, 0x81}},
        {"a u30 of 2^30 or more", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
        {"a count larger than the bytes left", {0x05, 0x01, 0x01}},
        {"a double past the end", {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0}},
        {"no method count", {0, 0, 0, 0, 0, 0, 0}},
        {"no byte after a method count of 0", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a flag byte past the end", {0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // Inserting the header can leave spare capacity behind the data, where a stray read would
        // stay inside the allocation and escape ASan.
        std::vector<uint8_t> bytes = raw(c.body);
        // The block is exactly as long as its bytes: nothing follows.
        bytes.shrink_to_fit();
        expectError(bytes, 1107, kCorrupt, c.what);
    }
}

// The block holds four ints, one uint and one double, followed by six zero counts for strings,
// namespaces, sets, multinames, methods and metadata.
TEST_F(AbcConstantPoolTest, NumbersAreDecodedAsWritten)
{
    // Raw ints: 0x7F in one byte is 127; -1 needs five bytes; a value in
    // fewer than five bytes is never negative.
    PoolObject* pool = mustLoad(raw({0x05, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x80,
                                     0x80, 0x80, 0x08, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(pool);
    // Four ints are encoded; the fifth is the implied entry 0, which takes no bytes.
    EXPECT_EQ(pool->intCount(), 5u);
    EXPECT_EQ(pool->intAt(1), 127);
    EXPECT_EQ(pool->intAt(2), -1);
    // Four bytes carry 4 x 7 = 28 bits. The highest of them is set here, yet it must not be
    // extended as a sign.
    EXPECT_EQ(pool->intAt(3), 0x0FFFFFFF);
    // The four 0x80 bytes contribute zero bits, and the fifth adds 0x08 << 28, which is bit 31.
    EXPECT_EQ(pool->intAt(4), static_cast<int32_t>(0x80000000)) << "the fifth byte gives the top four bits";
    EXPECT_EQ(pool->uintCount(), 2u);
    EXPECT_EQ(pool->uintAt(1), 0xFFFFFFFFu);
    EXPECT_EQ(pool->doubleCount(), 2u);
    // The eight bytes are little-endian: 0x3FF8000000000000 is 1.5.
    EXPECT_EQ(pool->doubleAt(1), 1.5);
    EXPECT_TRUE(isDoubleAtom(pool->doubleAtomAt(1)));
}

TEST_F(AbcConstantPoolTest, StringsAreBuiltOnFirstUseWithIdentity)
{
    // Nine zeros: seven pool counts, then the method count and the metadata count.
    PoolObject* empty = mustLoad(raw({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stringCount(), 1u) << "string_count 0 still has the empty string";
    EXPECT_EQ(empty->getString(0), core->kEmptyString);

    AbcBuilder block;
    const uint32_t hello = block.string("hello");
    // The last two bytes are the UTF-8 form of U+00E9, so five bytes have to become four
    // characters.
    const uint32_t wide = block.string("caf\xC3\xA9");
    PoolObject* first = mustLoad(block.bytes());
    // Loading the same bytes a second time gives another pool, which shows whether a String is
    // shared between pools.
    PoolObject* second = mustLoad(block.bytes());
    ASSERT_TRUE(first && second);
    // This check has to come before the first getString(hello), because that call is what builds
    // the string.
    EXPECT_NE(first->stringTableWord(hello), reinterpret_cast<uintptr_t>(intern("hello")))
        << "not built while loading";
    String* s = first->getString(hello);
    EXPECT_EQ(text(s), "hello");
    EXPECT_EQ(first->getString(hello), s) << "the same index gives the same String";
    EXPECT_EQ(second->getString(hello), s) << "pool strings are interned";
    EXPECT_EQ(s, intern("hello"));
    // Index 3 is the fourth character; an undecoded string would have 0xC3 there.
    EXPECT_EQ(first->getString(wide)->charCodeAt(3), 0xE9);
}

TEST_F(AbcConstantPoolTest, AStringMustEndBeforeTheBlock)
{
    // string_count 2, one string of length 1 whose byte is the block's last.
    expectError(raw({0x00, 0x00, 0x00, 0x02, 0x01, 'a'}), 1107, kCorrupt, "string at the end");
    // The same string, now followed by zero counts for namespaces, sets, multinames, methods and
    // metadata. The string itself was well formed in both blocks; what differs is that something
    // follows it.
    PoolObject* pool = mustLoad(raw({0x00, 0x00, 0x00, 0x02, 0x01, 'a', 0, 0, 0, 0, 0}));
    ASSERT_TRUE(pool);
    EXPECT_EQ(text(pool->getString(1)), "a");
}

// Identity is tested by pointer, within one pool and across two pools loaded from the same bytes.
// Private namespaces must differ even with equal names, while public ones with the same URI must
// be one object.
TEST_F(AbcConstantPoolTest, Namespaces)
{
    AbcBuilder block;
    const uint32_t private1 = block.privateNs("p");
    const uint32_t private2 = block.privateNs("p");
    const uint32_t package = block.packageNs("pkg");
    const uint32_t internal = block.ns(NsKind::PackageInternal, "pkg");
    const uint32_t plain = block.ns(NsKind::Namespace, "pkg");
    PoolObject* a = mustLoad(block.bytes());
    PoolObject* b = mustLoad(block.bytes());
    ASSERT_TRUE(a && b);
    Namespace* p1 = a->namespaceAt(private1);
    EXPECT_NE(p1, a->namespaceAt(private2)) << "private entries are never shared";
    EXPECT_EQ(p1->getKind(), Namespace::kPrivate);
    EXPECT_EQ(p1->getPrefix(), kNullStringAtom);
    EXPECT_NE(p1, b->namespaceAt(private1));
    EXPECT_EQ(a->namespaceAt(package), b->namespaceAt(package)) << "package namespaces are interned";
    EXPECT_EQ(a->namespaceAt(package), a->namespaceAt(plain)) << "kinds 0x08 and 0x16 are both public";
    EXPECT_EQ(a->namespaceAt(internal)->getKind(), Namespace::kPackageInternal);
    EXPECT_EQ(text(a->namespaceAt(package)->getURI()), "pkg");
    // Index 0 is the implied entry and has no Namespace object, so code that looks up a namespace
    // by index must expect null.
    EXPECT_EQ(a->namespaceAt(0), nullptr);

    // A namespace of kind 0x08 with URI index 0 names "undefined".
    PoolObject* undefinedUri = mustLoad(raw({0, 0, 0, 0, 0x02, 0x08, 0x00, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(undefinedUri);
    EXPECT_EQ(text(undefinedUri->namespaceAt(1)->getURI()), "undefined");
}

TEST_F(AbcConstantPoolTest, NamespaceErrors)
{
    // Entry 1 is valid (0x16 with URI index 0) and entry 2 has the unknown kind 0x09. The message
    // gives the index of the entry, not its kind.
    expectError(raw({0, 0, 0, 0, 0x03, 0x16, 0x00, 0x09, 0x00, 0, 0, 0, 0, 0}), 1033,
                "Cpool entry 2 is wrong type.", "unknown namespace kind");
    // The range in the message is the string count including entry 0: one encoded string makes it
    // 2.
    expectError(raw({0, 0, 0, 0x02, 0x01, 'a', 0x02, 0x16, 0x05, 0, 0, 0, 0, 0}), 1032,
                "Cpool index 5 is out of range 2.", "URI index out of range");
    // A private namespace's URI index is checked as well, although such an entry is not looked up
    // by name.
    expectError(raw({0, 0, 0, 0x01, 0x02, 0x05, 0x02, 0, 0, 0, 0, 0}), 1032, "Cpool index 2 is out of range 1.",
                "private URI index out of range");

    AbcBuilder block;
    // Index 0 lies within the namespace pool, so this is not a range error. It has no namespace to
    // put in the set and gets an error of its own.
    block.nsSet({block.packageNs("a"), 0});
    expectError(block.bytes(), 1080, "Illegal value for namespace.", "a set member of index 0");
}

// The count word holds the number of members shifted left by one, and its low bit says whether the
// public namespace with the empty URI is among them. Code that wants the size has to shift that
// bit out.
TEST_F(AbcConstantPoolTest, NamespaceSetsNoteThePublicEmptyMember)
{
    AbcBuilder block;
    const uint32_t withPublic = block.nsSet({block.packageNs("a"), block.packageNs("")});
    const uint32_t without = block.nsSet({block.packageNs("a")});
    PoolObject* pool = mustLoad(block.bytes());
    ASSERT_TRUE(pool);
    // Two members with the flag give 5; the set below has one member without it, which gives 2.
    EXPECT_EQ(pool->namespaceSetAt(withPublic)->countWord(), (2u << 1) | 1u);
    EXPECT_EQ(pool->namespaceSetAt(without)->countWord(), 1u << 1);
    EXPECT_EQ(text(pool->namespaceSetAt(withPublic)->nsAt(0)->getURI()), "a");
}

// A mark is the last character of a namespace URI. In a builtin pool it is taken off the URI and
// becomes one API bit, numbered from mark 660, so 673 - 660 gives bit 13.
TEST_F(AbcConstantPoolTest, ApiVersionMarks)
{
    // U+E294 is mark 660 (bit 0), U+E2A1 mark 673 (bit 13).
    AbcBuilder block;
    const uint32_t first = block.packageNs("zinth.display\xEE\x8A\x94");
    const uint32_t last = block.packageNs("zinth.display\xEE\x8A\xA1");
    const uint32_t plain = block.packageNs("zinth.display");
    // The initializer below points into this vector, so it has to outlive the load. mustLoad works
    // on its own copy.
    const std::vector<uint8_t> bytes = block.bytes();

    NativeInitializer builtin;
    builtin.core = core;
    // The block defines no classes, so the table has a single null record.
    const NativeClassEntry* noClass = nullptr;
    builtin.classes = &noClass;
    builtin.classCount = 1;
    builtin.abcData = bytes.data();
    builtin.abcLength = static_cast<uint32_t>(bytes.size());
    PoolObject* pool = mustLoad(bytes, &builtin);
    ASSERT_TRUE(pool && pool->isBuiltin());
    EXPECT_EQ(text(pool->namespaceAt(first)->getURI()), "zinth.display");
    EXPECT_EQ(pool->namespaceAt(first)->apiBits(), 1u);
    EXPECT_EQ(pool->namespaceAt(last)->apiBits(), 1u << 13);
    // With the marks removed both URIs are the same interned String, and the namespaces differ by
    // their API bits.
    EXPECT_EQ(pool->namespaceAt(first)->getURI(), pool->namespaceAt(last)->getURI());
    EXPECT_EQ(pool->namespaceAt(plain)->apiBits(), core->activeApiVersion) << "unmarked in a builtin pool";

    // The same bytes loaded without an initializer are content, where the mask passed to the load
    // decides the bits of unmarked namespaces.
    PoolObject* app = mustLoad(bytes, nullptr, 1u << 4);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->namespaceAt(plain)->apiBits(), 1u << 4) << "unmarked in content: the pool's mask";
}

TEST_F(AbcConstantPoolTest, MultinameEntriesAreCheckedWhenRead)
{
    struct Case {
        const char* what;
        MultinameSpec spec;
        int32_t id;
        std::string text;
    };
    // Fixes the pool sizes the messages quote: 3 strings ("a", the empty one and entry 0), 2
    // namespaces and 2 sets. Another entry here would change the expected texts.
    AbcBuilder base;
    const uint32_t a = base.string("a");
    const uint32_t ns = base.packageNs("");
    const uint32_t set = base.nsSet({ns});
    const uint32_t q = base.qname(ns, a);
    // The fields after the kind are namespace, name, set, base and parameters. With q as entry 1,
    // the entry under test becomes entry 2 of a pool of 3.
    const std::vector<Case> cases = {
        {"name index out of range", {MnKind::QName, ns, 9, 0, 0, {}}, 1032, "Cpool index 9 is out of range 3."},
        {"namespace index out of range", {MnKind::QName, 7, a, 0, 0, {}}, 1032, "Cpool index 7 is out of range 2."},
        {"set index 0", {MnKind::Multiname, 0, a, 0, 0, {}}, 1032, "Cpool index 0 is out of range 2."},
        {"set index out of range", {MnKind::MultinameL, 0, 0, 2, 0, {}}, 1032, "Cpool index 2 is out of range 2."},
        {"type application base 0", {MnKind::TypeName, 0, 0, 0, 0, {q}}, 1032, "Cpool index 0 is out of range 3."},
        {"two type parameters", {MnKind::TypeName, 0, 0, 0, q, {q, q}}, 1107, kCorrupt},
        {"parameter out of range", {MnKind::TypeName, 0, 0, 0, q, {5}}, 1032, "Cpool index 5 is out of range 3."},
        {"unknown kind", {static_cast<MnKind>(0x08), 0, 0, 0, 0, {}}, 1033, "Cpool entry 2 is wrong type."},
    };
    (void)set;
    for (const Case& c : cases) {
        // A fresh copy per case keeps the tested entry at index 2; adding to one shared builder
        // would leave earlier bad entries in the block.
        AbcBuilder block = base;
        block.multiname(c.spec);
        expectError(block.bytes(), c.id, c.text, c.what);
    }
}

TEST_F(AbcConstantPoolTest, TypeApplications)
{
    AbcBuilder block;
    const uint32_t vector = block.qname("__AS3__.vec", "Vector");
    const uint32_t anyVector = block.typeName(vector, 0);
    PoolObject* pool = mustLoad(block.bytes());
    ASSERT_TRUE(pool) << "a parameter of 0 is the any type";
    Multiname m;
    pool->parseMultiname(anyVector, m);
    EXPECT_TRUE(m.isParameterizedType());
    // The parameter is kept as a multiname index, whereas the name comes from the base type.
    EXPECT_EQ(m.getTypeParameter(), 0u);
    EXPECT_EQ(text(m.getName()), "Vector");

    // T1 = Vector.<T2>, T2 = Vector.<T1>: a cycle through forward references.
    AbcBuilder cycle;
    const uint32_t v = cycle.qname("__AS3__.vec", "Vector");
    // Relies on the builder numbering multinames in the order they are added: v is 1, so the two
    // entries below become 2 and 3.
    const uint32_t t1 = v + 1;
    const uint32_t t2 = v + 2;
    // t2 is not yet written at this point but lies within the pool's count, so a range check alone
    // would accept it. The loader has to follow the parameters to find the cycle.
    cycle.multiname({MnKind::TypeName, 0, 0, 0, v, {t2}});
    cycle.multiname({MnKind::TypeName, 0, 0, 0, v, {t1}});
    expectError(cycle.bytes(), 1107, kCorrupt, "a cycle of type parameters");

    AbcBuilder nested;
    const uint32_t nv = nested.qname("__AS3__.vec", "Vector");
    const uint32_t inner = nested.typeName(nv, 0);
    // Both indices are in range here; the entry is refused because its base is a type application
    // instead of a plain name.
    nested.typeName(inner, 0);
    expectError(nested.bytes(), 1107, kCorrupt, "a type application as base");

    // Vector.<Vector.<int>> is a chain, not a cycle.
    AbcBuilder chain;
    const uint32_t cv = chain.qname("__AS3__.vec", "Vector");
    const uint32_t intType = chain.qname("", "int");
    // The argument is evaluated first, so the inner application is entry 3 and the outer one entry
    // 4. Following the parameters goes 4, 3, 2 and ends at the plain name int.
    chain.typeName(cv, chain.typeName(cv, intType));
    EXPECT_TRUE(mustLoad(chain.bytes()));
}

TEST_F(AbcConstantPoolTest, MultinameKindsParse)
{
    AbcBuilder block;
    const uint32_t name = block.string("x");
    const uint32_t ns = block.packageNs("p");
    const uint32_t set = block.nsSet({ns});
    const uint32_t qnameA = block.multiname({MnKind::QNameA, ns, name, 0, 0, {}});
    const uint32_t rtq = block.multiname({MnKind::RTQName, 0, name, 0, 0, {}});
    const uint32_t rtql = block.multiname({MnKind::RTQNameLA, 0, 0, 0, 0, {}});
    const uint32_t multi = block.multiname({MnKind::Multiname, 0, name, set, 0, {}});
    const uint32_t late = block.multiname({MnKind::MultinameL, 0, 0, set, 0, {}});
    const uint32_t anyName = block.multiname({MnKind::QName, ns, 0, 0, 0, {}});
    PoolObject* pool = mustLoad(block.bytes());
    ASSERT_TRUE(pool);

    Multiname m;
    pool->parseMultiname(qnameA, m);
    EXPECT_EQ(m.flags(), uint32_t{Multiname::kQualified | Multiname::kAttribute});
    EXPECT_EQ(m.getNamespace(), pool->namespaceAt(ns));
    EXPECT_EQ(text(m.getName()), "x");

    // Starts from an empty Multiname, so that no flag or name left by the previous parse can
    // satisfy the next checks.
    m = Multiname();
    pool->parseMultiname(rtq, m);
    EXPECT_EQ(m.flags(), uint32_t{Multiname::kQualified | Multiname::kRuntimeNamespace});
    m = Multiname();
    pool->parseMultiname(rtql, m);
    EXPECT_EQ(m.flags(), uint32_t{Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName
                                  | Multiname::kAttribute});
    // The name is supplied at run time, so none is stored. The last check below also gets null,
    // but without kRuntimeName being what explains it: callers need the flags to tell the two
    // apart.
    EXPECT_EQ(m.getName(), nullptr);
    m = Multiname();
    pool->parseMultiname(multi, m);
    EXPECT_EQ(m.flags(), uint32_t{Multiname::kNamespaceSet});
    EXPECT_EQ(m.getNsset(), pool->namespaceSetAt(set));
    m = Multiname();
    pool->parseMultiname(late, m);
    EXPECT_EQ(m.flags(), uint32_t{Multiname::kNamespaceSet | Multiname::kRuntimeName});
    m = Multiname();
    pool->parseMultiname(anyName, m);
    EXPECT_EQ(m.getName(), nullptr) << "name index 0 is any name";
}

}  // namespace
}  // namespace tolvane
