// Blocks made by the C++ builder, read back by the Python dumper: the two
// tools must agree on every byte of the format, bodies included.

#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/abc/BlockCorruption.h"
#include "tests/support/abc/ByteWriter.h"
#include "tests/support/abc/CodeAssembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace abctest {
namespace {

// The exit code stays -1 when the pipe can't be opened or the command doesn't exit normally, so it
// can't be taken for a result of the tool.
struct DumpResult {
    int exitCode = -1;
    std::string output;
};

// Keeps the bytes in a uniquely named file for as long as the object lives, so that another
// process can open them by path.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes)
    {
        // mkstemp writes the unique name over the six X characters, so this must be a writable
        // array and not a literal.
        char name[] = "/tmp/abcgen-block-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        // The descriptor served to create the file under a name of its own; the bytes are written
        // through a stream that opens the path again.
        close(fd);
        m_path = name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader can be started.
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Runs the dumper on a temporary copy of the block. The redirection merges its error text into the
// output, so a refusal's message can be searched like a normal dump; the file is removed on
// return, after the command has ended.
DumpResult dumpBlock(const std::vector<uint8_t>& bytes)
{
    TempFile file(bytes);
    const std::string command = std::string("\"") + ZINTH_PYTHON3 + "\" \"" + ZINTH_ABCTOOL + "\" dump \"" + file.path()
        + "\" 2>&1";
    DumpResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    // The pipe is read to its end before pclose waits, or a long dump could fill the pipe and
    // leave both sides waiting.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, from which the exit code can be taken only after a normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Writes an offset as the dumper prints it, padded to four digits: 7 becomes 0007, while a longer
// number keeps all its digits.
std::string at(size_t offset)
{
    std::ostringstream s;
    s << std::setw(4) << std::setfill('0') << offset;
    return s.str();
}

// A class with a method whose body loops, switches and catches.
struct LoopingBlock {
    AbcBuilder builder;
    CodeAssembler code;
    Label loop, done, caseA, caseB, handler;
    // Code positions noted while emitting. The end is the position after the last guarded
    // instruction, not that of the instruction itself.
    size_t tryStart = 0, tryEnd = 0;
    uint32_t errorType = 0, errorName = 0;

    // Fills the builder with names, signatures, class and script, and the assembler with
    // instructions. The body is left to build, so one fixture can give blocks with or without a
    // handler.
    LoopingBlock()
    {
        AbcBuilder& b = builder;
        const uint32_t objectName = b.qname("", "Object");
        const uint32_t className = b.qname("zinth.test", "Looper");
        const uint32_t runName = b.qname("", "run");
        errorType = b.qname("", "Error");
        errorName = b.qname("", "e");
        const uint32_t text = b.string("looped");
        const uint32_t big = b.intConst(-100000);

        loop = code.newLabel();
        done = code.newLabel();
        caseA = code.newLabel();
        caseB = code.newLabel();
        handler = code.newLabel();
        code.op(Op::getlocal0).op(Op::pushscope);
        tryStart = code.position();
        // Leaves for done once local 1 is at least -100000. The operand of pushint is the
        // constant's pool index, yet the dump shows the value.
        code.bind(loop).op(Op::getlocal1).op(Op::pushint, big).branch(Op::ifge, done);
        code.op(Op::inclocal_i, 1).branch(Op::jump, loop);
        // Indexes 0 and 2 go to caseA; index 1 and whatever is out of range go to caseB.
        code.bind(done).op(Op::getlocal1).lookupSwitch(caseB, {caseA, caseB, caseA});
        tryEnd = code.position();
        code.bind(caseA).op(Op::pushstring, text).op(Op::returnvalue);
        code.bind(caseB).op(Op::findpropstrict, runName).op(Op::callproperty, runName, 0).op(Op::returnvalue);
        // No branch leads here: this code is entered through the exception record whose index
        // newcatch names.
        code.bind(handler).op(Op::newcatch, 0).op(Op::pop).op(Op::pushnull).op(Op::returnvalue);

        // Methods are numbered in the order they are added: iinit 0, cinit 1, run 2 and the
        // script's init 3. The expected dump lines and the body's method number rely on this.
        const uint32_t iinit = b.method({});
        const uint32_t cinit = b.method({});
        const uint32_t run = b.method({{b.qname("", "int")}, 0, b.string("run"), 0, {}, {}});
        b.addClass({className, objectName, ClassFlag::Sealed | ClassFlag::ProtectedNs,
                    b.ns(NsKind::Protected, "zinth.test:Looper"), {}, iinit,
                    {Trait::method(runName, 2, run)}, cinit, {}});
        const uint32_t init = b.method({});
        b.script({init, {Trait::classTrait(className, 1, 0)}});
    }

    // The block with the looping method's body, with or without its handler.
    BuiltBlock build(bool withHandler = true) const
    {
        // The body goes into a copy, so building twice doesn't pile up bodies and the fixture
        // stays unchanged.
        AbcBuilder b = builder;
        std::vector<ExceptionSpec> handlers;
        if (withHandler) {
            handlers.push_back({static_cast<uint32_t>(tryStart), static_cast<uint32_t>(tryEnd),
                                static_cast<uint32_t>(code.offsetOf(handler)), errorType, errorName});
        }
        // In order: method 2, a stack of 3, 2 locals, and scope depths 0 and 1, as the dump's body
        // line repeats them.
        b.body({2, 3, 2, 0, 1, code.finish(), handlers, {}});
        return b.build();
    }
    std::vector<uint8_t> bytes() const { return build().bytes; }
};

TEST(DumperInteropTest, BranchesSwitchesAndHandlersAreDumpedAtTheirTargets)
{
    LoopingBlock block;
    const DumpResult dumped = dumpBlock(block.bytes());
    ASSERT_EQ(0, dumped.exitCode) << dumped.output;
    const CodeAssembler& c = block.code;
    // Fragments searched one by one, so their order in the dump isn't checked. The line break at
    // the end keeps a target such as 0012 from matching a longer number.
    const std::string lines[] = {
        "    " + at(c.offsetOf(block.loop)) + " getlocal1\n",
        "pushint -100000\n",
        " ifge -> " + at(c.offsetOf(block.done)) + "\n",
        " jump -> " + at(c.offsetOf(block.loop)) + "\n",
        " lookupswitch default -> " + at(c.offsetOf(block.caseB)) + " cases 3 -> [" + at(c.offsetOf(block.caseA)) + " "
            + at(c.offsetOf(block.caseB)) + " " + at(c.offsetOf(block.caseA)) + "]\n",
        "    " + at(c.offsetOf(block.caseA)) + " pushstring \"looped\"\n",
        " callproperty package(\"\")::run 0\n",
        "    " + at(c.offsetOf(block.handler)) + " newcatch #0\n",
        "    #0 from=" + at(block.tryStart) + " to=" + at(block.tryEnd) + " target=" + at(c.offsetOf(block.handler))
            + " type=package(\"\")::Error name=package(\"\")::e\n",
        "class #0 package(\"zinth.test\")::Looper extends package(\"\")::Object flags=sealed|protected_ns "
        "protected=protected(\"zinth.test:Looper\")\n",
        "    method package(\"\")::run disp_id=2 method=#2\n",
        "method #2 \"run\"(package(\"\")::int): * flags=-\n",
        "body method=#2 max_stack=3 local_count=2 init_scope_depth=0 max_scope_depth=1 code_length="
            + std::to_string(c.finish().size()) + "\n",
    };
    for (const std::string& line : lines)
        EXPECT_NE(std::string::npos, dumped.output.find(line)) << "missing: " << line << dumped.output;
}

TEST(DumperInteropTest, OverlongCountsReadAsTheirValue)
{
    LoopingBlock block;
    const BuiltBlock built = block.build();
    std::vector<uint8_t> stretched = built.bytes;
    const size_t methods = built.offsetOf(Section::Methods);
    // The method count fits one byte, so that byte is its value. Five bytes replace it and the
    // block grows by four, while the count still reads as 4.
    splice(stretched, methods, varintLength(stretched, methods), overlongVarint(stretched[methods], 5));
    ASSERT_EQ(built.bytes.size() + 4, stretched.size());

    const DumpResult plain = dumpBlock(built.bytes);
    const DumpResult read = dumpBlock(stretched);
    ASSERT_EQ(0, plain.exitCode) << plain.output;
    ASSERT_EQ(0, read.exitCode) << read.output;
    EXPECT_EQ(plain.output, read.output);
    EXPECT_NE(std::string::npos, read.output.find("methods: 4\n"));
}

TEST(DumperInteropTest, DamagedBlocksAreRefusedWithTheirOffset)
{
    LoopingBlock block;
    // Without a handler the body ends in two short counts, so cutting four bytes off the block
    // reaches into the code.
    const BuiltBlock built = block.build(false);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string words;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(built.bytes.begin(), built.bytes.end() - 4), "byte(s) needed"},
        {"unterminated count", [&] {
             auto b = built.bytes;
             // Two bytes that both announce a further one replace the script count, and the block
             // is cut right behind them. The reported offset must be that of the first byte, not
             // of the point where the bytes ran out.
             splice(b, built.offsetOf(Section::Scripts), 1, unterminatedVarint(2));
             truncate(b, built.offsetOf(Section::Scripts) + 2);
             return b;
         }(), "unterminated variable-length integer at offset " + std::to_string(built.offsetOf(Section::Scripts))},
        {"wrong version", [&] {
             auto b = built.bytes;
             // Byte 0 is the low byte of the minor version, so 46.16 becomes 46.15.
             patchByte(b, 0, 15);
             return b;
         }(), "not an ABC 46.16 block (version 46.15)"},
        {"unknown trait kind", [&] {
             // Works on a copy of the fixture's builder, so the extra script with the invalid
             // trait stays in this case alone.
             AbcBuilder b = block.builder;
             Trait t = Trait::slot(1, 0, 0);
             t.kind = static_cast<TraitKind>(9);
             b.script({0, {t}});
             return b.bytes();
         }(), "unknown trait kind 9"},
    };
    for (const auto& c : cases) {
        const DumpResult dumped = dumpBlock(c.bytes);
        // Python also exits with 1 on an uncaught exception, so the words are checked as well.
        EXPECT_EQ(1, dumped.exitCode) << c.what << ": " << dumped.output;
        EXPECT_NE(std::string::npos, dumped.output.find(c.words)) << c.what << ": " << dumped.output;
    }
}

}  // namespace
}  // namespace abctest
