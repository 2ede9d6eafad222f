// Instructions whose operands run past the code are refused with 1012
// without a byte beyond the code being read: each body is verified from an
// exactly sized heap copy that ends with its last code byte (run under ASan,
// a read past the copy is reported). And the opcode table against the
// instruction set.
#include "VerifierTest.h"

#include "vm/core/ExceptionHandler.h"
#include "vm/core/OpcodeTable.h"
#include "vm/gc/GC.h"

#include <memory>
#include <new>
#include <set>

namespace tolvane {
namespace {

class VerifierBoundsTest : public VerifierTest {};

// Counts the bytes of a variable-length number by its continuation bit 0x80: {0x81, 0x01} gives 2,
// {0x05} gives 1. The limit of five ends the count even when the fifth byte still has the bit set.
// The pointer carries no end, so the number must be complete in memory.
size_t varintBytes(const uint8_t* p)
{
    size_t n = 1;
    while ((*p++ & 0x80) && n < 5)
        ++n;
    return n;
}

TEST_F(VerifierBoundsTest, OperandsRunningPastTheCodeAreRefusedWithoutReadingBeyondIt)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
    };
    // Every body stops inside its last instruction. The switch with a case table has the count 1,
    // which calls for two offsets of three bytes each, but only three bytes follow. The five-byte
    // case has four continuation bytes after the opcode and lacks the fifth.
    const Case cases[] = {
        {"u30 operand", {0x02, 0x2D, 0x81}},
        {"u30 of five bytes", {0x02, 0x2D, 0x81, 0x81, 0x81, 0x81}},
        {"second u30 operand", {0xD0, 0x46, 0x01}},
        {"s24 offset", {0x10, 0x00, 0x00}},
        {"lookupswitch case table", {0x24, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"lookupswitch case count", {0x24, 0x00, 0x1B, 0x00, 0x00, 0x00}},
        {"pushbyte value", {0x02, 0x24}},
        {"debug register", {0xEF, 0x01, 0x01}},
    };
    std::vector<uint32_t> methods;
    for (const Case& c : cases)
        methods.push_back(define("f" + std::to_string(methods.size()), withCode(c.code)));
    // All bodies are defined before the load, so one pool serves every case and the stored indices
    // pick the methods out of it.
    loadPool();
    // An empty handler table: the entries after the code are not read.
    void* memory = core->gc->alloc(sizeof(ExceptionHandlerTable), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
    // Built in place in collector memory, so nothing here deletes it. The one table is shared by
    // all the cases.
    auto* noHandlers = ::new (memory) ExceptionHandlerTable();
    for (size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        MethodInfo* method = pool->methodAt(methods[i]);
        const uint8_t* body = method->bodyPos();
        // The code follows five variable-length fields, so its start has to be measured. If each
        // field takes one byte, the "u30 operand" body is 5 + 3 = 8 bytes long.
        size_t header = 0;
        for (int field = 0; field < 5; ++field)
            header += varintBytes(body + header);
        const size_t size = header + cases[i].code.size();
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        std::copy(body, body + size, copy.get());
        method->setBodyPos(copy.get());
        method->setExceptionHandlers(noHandlers);
        std::optional<CaughtError> error;
        console([&] { error = verify(methods[i]); });
        // Put back before the assertion, which can leave the test, and before the copy is freed at
        // the end of the round. Otherwise the method would keep a pointer into freed memory.
        method->setBodyPos(body);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, message(1012, "The last instruction exceeded code size."));
    }
}

TEST(VerifierOpcodeTable, MatchesTheInstructionSet)
{
    // These codes have a name in the table but count as illegal in input, so their operand count
    // is -1 like that of an unassigned code.
    const std::set<uint32_t> internal = {0x33, 0x34, 0x4B, 0x4D, 0x5B, 0x5C, 0xF4, 0xF5};
    const std::set<std::string> internalNames = {"lix8", "lix16", "callsuperid", "callinterface",
                                                 "findpropglobalstrict", "findpropglobal", "restargc", "restarg"};
    // The instructions that cannot throw.
    const std::set<std::string> safe = {
        "bkpt", "nop", "kill", "label", "jump", "iftrue", "iffalse", "ifstricteq", "ifstrictne", "lookupswitch",
        "pushwith", "popscope", "pushnull", "pushundefined", "pushbyte", "pushshort", "pushtrue", "pushfalse",
        "pushnan", "pop", "dup", "swap", "pushstring", "pushint", "pushuint", "pushdouble", "pushscope",
        "pushnamespace", "returnvoid", "sxi1", "sxi8", "sxi16", "getlocal", "setlocal", "getlocal0", "getlocal1",
        "getlocal2", "getlocal3", "setlocal0", "setlocal1", "setlocal2", "setlocal3", "getglobalscope",
        "getscopeobject", "getouterscope", "getglobalslot", "setglobalslot", "typeof", "not", "bkptline",
        "timestamp"};
    auto unassigned = [](uint32_t code) {
        // Both ends of a range are inclusive, so a single code is written with the same low and
        // high value.
        const std::pair<uint32_t, uint32_t> ranges[] = {{0x00, 0x00}, {0x0A, 0x0B}, {0x22, 0x22}, {0x3F, 0x3F},
                                                        {0x54, 0x54}, {0x69, 0x69}, {0x6B, 0x6B}, {0x79, 0x7F},
                                                        {0x8A, 0x8F}, {0x98, 0x9F}, {0xB5, 0xBF}, {0xC8, 0xCF},
                                                        {0xD8, 0xEE}, {0xF6, 0xFF}};
        for (const auto& [low, high] : ranges)
            if (code >= low && code <= high)
                return true;
        return false;
    };
    uint32_t legal = 0;
    for (uint32_t code = 0; code < kOpcodeCount; ++code) {
        const OpcodeInfo& info = opcodeInfo[code];
        SCOPED_TRACE(code);
        if (unassigned(code)) {
            // The text takes four characters and the terminator. An unassigned code is named after
            // its own value, so code 10 must be called "0x0A".
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", code);
            EXPECT_EQ(info.operandCount, -1);
            EXPECT_STREQ(info.name, hex);
            continue;
        }
        if (internal.count(code)) {
            EXPECT_EQ(info.operandCount, -1);
            EXPECT_TRUE(internalNames.count(info.name)) << info.name;
            continue;
        }
        ++legal;
        EXPECT_GE(info.operandCount, 0) << info.name;
        // Checked in both directions: a listed instruction must not be marked as throwing, and an
        // unlisted one must be. A new instruction that cannot throw therefore has to join the set
        // above.
        EXPECT_EQ(info.canThrow == 0, safe.count(info.name) == 1) << info.name;
    }
    // Of 256 codes, the ranges take 81 and the internal ones 8, which leaves 167. Assigning a new
    // code changes this number and one of the lists above.
    EXPECT_EQ(legal, 167u);
}

}  // namespace
}  // namespace tolvane
