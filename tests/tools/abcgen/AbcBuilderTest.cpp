#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/abc/AbcOpcodes.h"
#include "tests/support/abc/ByteWriter.h"

#include <gtest/gtest.h>

namespace abctest {
namespace {

uint32_t varintAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
        const uint8_t b = bytes.at(at++);
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return value;
}

TEST(AbcBuilderTest, AnEmptyBlockIsTheHeaderAndTwelveZeroCounts)
{
    const auto bytes = AbcBuilder().bytes();
    std::vector<uint8_t> expected {0x10, 0x00, 0x2E, 0x00};
    expected.resize(expected.size() + kSectionCount, 0);
    EXPECT_EQ(expected, bytes);
}

TEST(AbcBuilderTest, PoolsStoreEachEntryOnceExceptPrivateNamespacesAndRawMultinames)
{
    AbcBuilder b;
    EXPECT_EQ(1u, b.string("a"));
    EXPECT_EQ(2u, b.string("b"));
    EXPECT_EQ(1u, b.string("a"));
    EXPECT_EQ(b.intConst(-1), b.intConst(-1));
    EXPECT_NE(b.doubleConst(0.0), b.doubleConst(-0.0));
    EXPECT_EQ(b.packageNs("x"), b.ns(NsKind::Package, "x"));
    EXPECT_NE(b.packageNs("x"), b.ns(NsKind::PackageInternal, "x"));
    EXPECT_NE(b.privateNs("x"), b.privateNs("x"));
    EXPECT_EQ(b.qname("p", "n"), b.qname("p", "n"));
    const uint32_t vec = b.qname("__AS3__.vec", "Vector");
    EXPECT_EQ(b.typeName(vec, 0), b.typeName(vec, 0));
    const MultinameSpec raw {MnKind::QName, 1, 1, 0, 0, {}};
    EXPECT_NE(b.multiname(raw), b.multiname(raw));
    EXPECT_EQ(b.nsSet({1, 2}), b.nsSet({1, 2}));
}

TEST(AbcBuilderTest, SectionOffsetsPointAtTheCountsAndOverridesChangeOnlyThatCount)
{
    AbcBuilder b;
    const uint32_t name = b.qname("", "f");
    const uint32_t m = b.method({{name}, 0, b.string("f"), 0, {{b.intConst(5), static_cast<uint8_t>(ConstKind::Int)}}, {}});
    b.script({m, {Trait::method(name, 1, m)}});
    b.body({m, 1, 2, 0, 1, {static_cast<uint8_t>(Op::returnvoid)}, {}, {}});
    const BuiltBlock block = b.build();
    const struct {
        Section section;
        uint32_t count;
    } expected[] = {
        {Section::IntPool, 2}, {Section::UIntPool, 0}, {Section::DoublePool, 0}, {Section::StringPool, 3},
        {Section::NamespacePool, 2}, {Section::NsSetPool, 0}, {Section::MultinamePool, 2},
        {Section::Methods, 1}, {Section::Metadata, 0}, {Section::Classes, 0}, {Section::Scripts, 1},
        {Section::Bodies, 1},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.count, varintAt(block.bytes, block.offsetOf(e.section))) << static_cast<int>(e.section);
    ASSERT_EQ(1u, block.codeOffsets.size());
    EXPECT_EQ(static_cast<uint8_t>(Op::returnvoid), block.bytes[block.codeOffsets[0]]);
    EXPECT_EQ(block.bytes.size(), block.codeOffsets[0] + 1 + 1 + 1) << "exception count and trait count follow";
    // The method's flag byte gained HasOptional because options were given.
    const size_t flags = block.offsetOf(Section::Methods) + 1 + 1 + 1 + 1 + 1;
    EXPECT_EQ(MethodFlag::HasOptional, block.bytes[flags]);

    AbcBuilder damaged = b;
    damaged.overrideCount(Section::Methods, 300);
    damaged.setVersion(15, 46);
    const BuiltBlock bad = damaged.build();
    EXPECT_EQ(300u, varintAt(bad.bytes, bad.offsetOf(Section::Methods)));
    EXPECT_EQ(0x0F, bad.bytes[0]);
    EXPECT_EQ(block.bytes.size() + 1, bad.bytes.size()) << "300 takes one byte more than 1";
}

TEST(AbcBuilderTest, TraitsCarryTheirAttributesAndMetadata)
{
    AbcBuilder b;
    const uint32_t md = b.metadata(b.string("native"), {{b.string("cls"), b.string("XClass")}});
    const uint32_t name = b.qname("", "x");
    const uint32_t init = b.method({});
    b.script({init, {Trait::constant(name, 3, b.qname("", "int"), b.intConst(7), static_cast<uint8_t>(ConstKind::Int))
                         .withAttrs(TraitAttr::Final)
                         .withMetadata({md})}});
    const BuiltBlock block = b.build();
    size_t at = block.offsetOf(Section::Scripts) + 1 /* count */ + 1 /* init */ + 1 /* trait count */;
    EXPECT_EQ(name, block.bytes[at++]);
    EXPECT_EQ((TraitAttr::Final | TraitAttr::Metadata) << 4 | static_cast<uint8_t>(TraitKind::Const), block.bytes[at++]);
    const std::vector<uint8_t> rest(block.bytes.begin() + static_cast<std::ptrdiff_t>(at), block.bytes.end());
    const std::vector<uint8_t> expected {3, 2 /* int type */, 1 /* value */, 0x03 /* int */, 1, 0 /* metadata */,
                                         0 /* bodies */};
    EXPECT_EQ(expected, rest);
}

}  // namespace
}  // namespace abctest
