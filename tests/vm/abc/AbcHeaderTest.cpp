// The header check and the compiled-block stub.
#include "AbcLoadTest.h"

#include "tests/support/abc/BlockCorruption.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "vm/core/VerboseFlags.h"

#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/Debugger.h"
#include "vm/objects/AbcFile.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/MethodInfo.h"

namespace tolvane {
namespace {

// Exercises how the loader accepts or refuses application content: content is taken only when it
// is a stub, a zero version word followed by a digest, that matches an installed descriptor. The
// fixture publishes one descriptor for a two-method block, and the tests load exact, damaged and
// mislabelled stubs against it. Other tests hand blocks to the loader along with native tables,
// where a full block is parsed directly. The remaining ones attach a recording debugger or a
// captured console to observe side effects of a load, and detach it before checking results.
abctest::MethodSpec namedMethod(uint32_t name)
{
    abctest::MethodSpec spec;
    spec.name = name;
    return spec;
}

// The bodies are empty because the tests compare only the addresses: method 0 must end up with
// compiledA and method 1 with compiledB.
void compiledA() {}
void compiledB() {}

// Owns all that the installed descriptor points at: the block bytes, the code table and the
// descriptor itself. They are members so that they outlive each load made in a test body.
class AbcHeaderTest : public AbcLoadTest {
protected:
    void SetUp() override
    {
        AbcLoadTest::SetUp();
        abctest::AbcBuilder app;
        // The order of these two calls matters: "a" becomes string 1 and method 0, "b" string 2
        // and method 1. The debugging test refers to the names by those string indices.
        app.method(namedMethod(app.string("a")));
        app.method(namedMethod(app.string("b")));
        m_appBlock = app.bytes();
        for (size_t i = 0; i < AotAbcInfo::kDigestBytes; ++i)
            info.digest[i] = static_cast<uint8_t>(0xA0 + i);
        // The descriptor borrows the bytes by raw pointer, so m_appBlock must not be resized or
        // reassigned after this line.
        info.abcData = m_appBlock.data();
        info.abcLength = static_cast<uint32_t>(m_appBlock.size());
        info.methodCode = m_code;
        info.methodCount = 2;
        // The table holds a pointer to info, so a test can still change the descriptor after
        // installation, as the debugging test does with debugInfo.
        m_table[0] = &info;
        ApplicationDescriptors::install(m_table, 1);
    }
    void TearDown() override
    {
        // Withdraws the table before the fixture's members die, since it would otherwise keep
        // pointing into a destroyed object for the next test.
        ApplicationDescriptors::install(nullptr, 0);
        AbcLoadTest::TearDown();
    }

    // Builds the only content that info answers to: four zero bytes, then the 20 digest bytes A0
    // to B3, 24 bytes in all.
    std::vector<uint8_t> stub() const
    {
        std::vector<uint8_t> bytes(4, 0);
        bytes.insert(bytes.end(), info.digest, info.digest + AotAbcInfo::kDigestBytes);
        return bytes;
    }

    AotAbcInfo info{};

private:
    std::vector<uint8_t> m_appBlock;
    const AotMethodCode m_code[2] = {compiledA, compiledB};
    const AotAbcInfo* m_table[1] = {};
};

// The bytes are in file order, little-endian with the minor version first: 0F 00 2E 00 reads as
// minor 15, major 46.
std::vector<uint8_t> header(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    // A version word followed by empty tables (enough bytes for a parse).
    std::vector<uint8_t> bytes = {b0, b1, b2, b3};
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

// Each case must fail on the version word itself. The 20-byte headers are no stubs either, yet
// they raise 1042 and not 1107, so the version is judged before the content is matched to a
// descriptor. Both halves are signed 16-bit numbers, which is why FF FF is reported as -1.
TEST_F(AbcHeaderTest, RejectedHeaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t id;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"three bytes", {0x10, 0x00, 0x2E}, 1107, "The ABC data is corrupt, attempt to read out of bounds."},
        {"empty", {}, 1107, "The ABC data is corrupt, attempt to read out of bounds."},
        {"46.15", header(0x0F, 0x00, 0x2E, 0x00), 1042, "Not an ABC file.  major_version=46 minor_version=15."},
        {"47.16", header(0x10, 0x00, 0x2F, 0x00), 1042, "Not an ABC file.  major_version=47 minor_version=16."},
        {"major -1", header(0x00, 0x00, 0xFF, 0xFF), 1042, "Not an ABC file.  major_version=-1 minor_version=0."},
    };
    for (const Case& c : cases) {
        auto error = contentError(c.bytes);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->id, c.id) << c.what;
        EXPECT_EQ(error->message, verifyMessage(c.id, c.message)) << c.what;
    }
}

TEST_F(AbcHeaderTest, ContentMustBeAStubOfADescriptor)
{
    // A well-formed block of real code is refused without compiled code.
    abctest::AbcBuilder block;
    block.method({});
    auto error = contentError(block.bytes());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);

    std::vector<uint8_t> longer = stub();
    longer.push_back(0);
    error = contentError(longer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107) << "a 25-byte stub";

    std::vector<uint8_t> shorter = stub();
    shorter.pop_back();
    error = contentError(shorter);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107) << "a 23-byte stub";

    // The step of 19 visits just i = 4 and i = 23, the first and last digest bytes, so a
    // comparison that stops short at either end is caught.
    for (size_t i = 4; i < 24; i += 19) {
        std::vector<uint8_t> changed = stub();
        changed[i] ^= 1;
        error = contentError(changed);
        ASSERT_TRUE(error) << "digest byte " << i;
        EXPECT_EQ(error->id, 1107);
    }

    // A stub whose version word is 46.16 is not a stub.
    std::vector<uint8_t> versioned = stub();
    abctest::patchBytes(versioned, 0, std::vector<uint8_t>{0x10, 0x00, 0x2E, 0x00});
    error = contentError(versioned);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
}

TEST_F(AbcHeaderTest, AStubLoadsItsDescriptorsBlock)
{
    PoolObject* pool = nullptr;
    auto error = toplevel->catchError([&] { pool = loadContent(stub()); });
    ASSERT_FALSE(error) << error->message;
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->aotInfo(), &info);
    // The stub's own version word is zero, so this value can only come from the block the
    // descriptor names.
    EXPECT_EQ(pool->version(), AbcLoader::kVersion46_16);
    EXPECT_FALSE(pool->isBuiltin()) << "the application block has no native tables";
    ASSERT_EQ(pool->methodCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const MethodInfo* method = pool->methodAt(i);
        EXPECT_TRUE(method->isCompiledAhead());
        EXPECT_TRUE(method->isNative()) << "compiled methods are treated as native";
        EXPECT_FALSE(method->awaitsBody());
        EXPECT_EQ(method->nativeHandler(), i == 0 ? &compiledA : &compiledB);
    }
    EXPECT_EQ(text(pool->methodNameString(1)), "b");
}

// A debugger that records what the loader hands it.
class RecordingDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
    // Pairs are stored in call order, so a test can check both how many calls arrived and which
    // pool each one carried.
    void processAbc(PoolObject* pool, ScriptBuffer* code) override { processed.emplace_back(pool, code); }
    void addAbcFile(PoolObject* pool, AbcFile* file) override { files.emplace_back(pool, file); }

    std::vector<std::pair<PoolObject*, ScriptBuffer*>> processed;
    std::vector<std::pair<PoolObject*, AbcFile*>> files;
};

TEST_F(AbcHeaderTest, ACompiledBlockWithDebuggingInformationGetsTheDebuggersRecords)
{
    // Method 0 in source "a" (its first register named "b"), method 1 with
    // no source and a register index past the string table.
    const uint32_t registers0[] = {2, 0};
    const uint32_t lines0[] = {3, 7, 3};
    const uint32_t registers1[] = {99};
    // Read against the checks below, the first entry means 2 locals, 1 scope, source string 1,
    // then its registers and 3 line entries. The second has source string 0, which stands for no
    // source.
    const AotMethodDebugInfo debugInfo[2] = {{2, 1, 1, registers0, 3, lines0}, {1, 0, 0, registers1, 0, nullptr}};
    info.debugInfo = debugInfo;

    // Without a debugger nothing is made (the load raises nothing: no frame
    // is needed).
    PoolObject* pool = loadContent(stub());
    EXPECT_EQ(pool->debuggerRecordCount(), 0u);

    RecordingDebugger debugger;
    core->debugger = &debugger;
    auto error = toplevel->catchError([&] { pool = loadContent(stub()); });
    // The debugger lives on this stack frame, so it is detached before any ASSERT can leave the
    // test early. Because catchError holds a raised error, this line is reached even when the load
    // fails.
    core->debugger = nullptr;
    ASSERT_FALSE(error) << error->message;
    ASSERT_EQ(debugger.files.size(), 1u);
    EXPECT_EQ(debugger.files[0].first, pool);
    AbcFile* file = debugger.files[0].second;
    EXPECT_EQ(file->size(), info.abcLength);
    ASSERT_EQ(file->sourceCount(), 1u);
    SourceFile* source = file->sourceAt(0);
    EXPECT_EQ(text(source->name()), "a");
    EXPECT_EQ(source->lineCount(), 2u) << "each line once";
    EXPECT_TRUE(source->hasLine(3));
    EXPECT_TRUE(source->hasLine(7));
    EXPECT_FALSE(source->hasLine(4));

    DebuggerMethodInfo* first = pool->debuggerRecord(0);
    DebuggerMethodInfo* second = pool->debuggerRecord(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->file(), file);
    // Method 1 names no source, yet its record still belongs to the block's single file.
    EXPECT_EQ(second->file(), file);
    EXPECT_EQ(first->localCount(), 2);
    EXPECT_EQ(first->scopeCount(), 1);
    EXPECT_EQ(first->codeSize(), -1) << "compiled: no ABC code";
    EXPECT_EQ(text(first->registerName(0)), "b");
    // Register 1 has string index 0, which gives the same "undefined" as an index beyond the
    // table.
    EXPECT_EQ(text(first->registerName(1)), "undefined");
    EXPECT_EQ(text(second->registerName(0)), "undefined") << "an index past the strings names nothing";
}

TEST_F(AbcHeaderTest, ABuiltinBlockIsHandedToTheDebugger)
{
    abctest::AbcBuilder block;
    block.method({});
    const std::vector<uint8_t>& bytes = keep(block.bytes());
    NativeInitializer natives;
    natives.core = core;
    natives.abcData = bytes.data();
    natives.abcLength = static_cast<uint32_t>(bytes.size());
    RecordingDebugger debugger;
    core->debugger = &debugger;
    PoolObject* pool = nullptr;
    auto error = toplevel->catchError([&] { pool = AbcLoader::loadNativeAbc(core, natives, domain); });
    core->debugger = nullptr;
    ASSERT_FALSE(error) << error->message;
    ASSERT_EQ(debugger.processed.size(), 1u);
    EXPECT_EQ(debugger.processed[0].first, pool);
    // The code buffer handed over must be the pool's own, not a second wrapper around the same
    // bytes.
    EXPECT_EQ(debugger.processed[0].second, pool->code());
    EXPECT_TRUE(debugger.files.empty()) << "no debugging information";
}

TEST_F(AbcHeaderTest, ABlockWithNativeInitializerIsParsedWithVersionZero)
{
    abctest::AbcBuilder block;
    block.method({});
    std::vector<uint8_t> bytes = block.bytes();
    abctest::patchBytes(bytes, 0, std::vector<uint8_t>{0, 0, 0, 0});
    PoolObject* pool = nullptr;
    // Goes through load and not contentError: a zero version word is accepted here for a whole
    // block, whereas content with that word has to be a stub.
    auto error = toplevel->catchError([&] { pool = load(bytes); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(pool->version(), 0u);
    EXPECT_EQ(pool->methodCount(), 1u);
    EXPECT_TRUE(pool->methodAt(0)->awaitsBody()) << "no native or compiled code";
}

// Uses a header that is refused, which shows that the version line is written even when the load
// then fails.
TEST_F(AbcHeaderTest, VerboseParseWritesTheVersion)
{
    CapturedStream captured;
    core->console.setStream(&captured);
    core->settings.verboseFlags = kVerboseParse;
    auto error = contentError(header(0x00, 0x00, 0xFF, 0xFF));
    // The stream is a local object, so the console lets go of it before the first check that can
    // return.
    core->console.setStream(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(captured.text, "major=-1 minor=0\n");
}

}  // namespace
}  // namespace tolvane
