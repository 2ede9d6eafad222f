// Shader jobs on a headless player: the argument checks of start (the job
// stays startable after each), results written into each kind of target by
// a test program whose bands are held by a gate, waitForCompletion without
// events, the "complete" event from the play step's poll, cancel, shutdown,
// and the bands of the workers.
#include "tests/api/events/RaisingFixture.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderJobInstance.h"

#include "vm/objects/CodeContext.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/ShaderBitmapTarget.h"
#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderJobManager.h"
#include "api/display/ShaderJobObject.h"
#include "api/display/ShaderObject.h"
#include "api/display/ShaderProgramInstance.h"
#include "player/core/CorePlayer.h"
#include "render/software/SBitmapCore.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <bit>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace tolvane {
namespace shader_job_test {

constexpr int32_t kShaderClassId = 221;
constexpr int32_t kShaderEventClassId = 297;
constexpr int32_t kBitmapDataClassId = 256;

// The value the test program writes for a channel of a pixel.
float programValue(int32_t x, int32_t y, int32_t channel)
{
    // For x = 3, y = 2, channel 1 this gives 2031.25. Values stay distinct while x is below 100
    // and the channel below 10, which holds for the sizes tested, and a float holds them exactly,
    // so tests may compare with ==. None is negative, unlike the -1 that numbers() fills in.
    return static_cast<float>(y * 1000 + x * 10 + channel) + 0.25f;
}
uint8_t programByte(int32_t x, int32_t y, int32_t channel)
{
    // The sum wraps at 256: x = 5, y = 4, channel 3 gives 35 + 52 + 183 = 270, stored as 14.
    // Within one pixel the four channels still differ, as their offsets are 0, 61, 122 and 183, so
    // swapped channels show up.
    return static_cast<uint8_t>(x * 7 + y * 13 + channel * 61);
}

// What the test program saw and how it is held: a gate the bands wait at
// until the test opens it, and the blocks that ran.
struct ProgramLog {
    // Guards the members below, which worker threads and the test thread both touch. Tests read
    // blocks and the counters without it once the jobs have ended.
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    std::vector<ShaderRunBlock> blocks;
    int32_t instancesMade = 0;
    // SetUp does not reset this one, unlike blocks and instancesMade: a program that outlives its
    // test still counts in the next test that expects 0.
    int32_t instancesAlive = 0;

    // The flag changes under the mutex, so a band that has just found the gate closed cannot miss
    // the notification before it sleeps. All waiters are woken because several workers may be held
    // at once.
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        opened.notify_all();
    }
};

// One log for the whole process: the instance maker is a plain function pointer and cannot carry a
// fixture. It therefore outlives each test, and SetUp has to clear it and open the gate.
ProgramLog& programLog()
{
    static ProgramLog log;
    return log;
}

// A program that writes programValue (float output) or programByte (8-bit
// output) into every pixel of its block, stopping at the cancel flag.
class TestProgram final : public ShaderProgramInstance {
public:
    explicit TestProgram(int32_t channels) : m_channels(channels)
    {
        std::lock_guard<std::mutex> lock(programLog().mutex);
        ++programLog().instancesMade;
        ++programLog().instancesAlive;
    }
    ~TestProgram() override
    {
        std::lock_guard<std::mutex> lock(programLog().mutex);
        --programLog().instancesAlive;
    }
    int32_t outputChannels() const override { return m_channels; }
    // Runs on the manager's workers, several blocks at a time. Each call passes the gate, logs a
    // copy of its block, then fills its own rows of the shared output.
    bool run(const ShaderRunBlock& block) override
    {
        {
            std::unique_lock<std::mutex> lock(programLog().mutex);
            // The wait gives up the mutex while it sleeps, so other bands can arrive and open()
            // can get in. The lock ends with this scope, before any pixel is written; held longer,
            // it would make the bands run one after another.
            programLog().opened.wait(lock, [] { return programLog().gateOpen; });
            programLog().blocks.push_back(block);
        }
        const ShaderOutputDescription& out = *block.output;
        // The output's channel count, not m_channels: a one-channel program still fills all four
        // bytes of a BitmapData pixel, which the bitmap tests rely on.
        const int32_t channels = out.channels();
        for (int32_t r = 0; r < block.rowCount; ++r) {
            // The flag is optional and is looked at once a row, so a cancel takes effect at the
            // next row. The result is true here as well: it does not tell a run cut short from a
            // full one.
            if (block.cancelled && block.cancelled->load())
                return true;
            // Rows are relative to the block, columns are not: rows points at the block's first
            // row, but x counts from the left edge of the output. A one-channel float block that
            // starts at column 4 writes from byte 16 of its row. The 64-bit product keeps large
            // outputs from overflowing the offset.
            uint8_t* row = block.rows + int64_t{r} * out.rowBytes;
            const int32_t y = block.firstRow + r;
            for (int32_t x = block.firstColumn; x < block.firstColumn + block.columnCount; ++x) {
                for (int32_t c = 0; c < channels; ++c) {
                    if (out.kind() == ShaderOutputDescription::kKindFloat) {
                        const float v = programValue(x, y, c);
                        // Copied as bytes because row is a byte pointer with no promised float
                        // alignment. The value lands in the byte order of the machine; any other
                        // order a ByteArray asks for has to be made later, outside the program.
                        std::memcpy(row + (x * channels + c) * 4, &v, 4);
                    } else {
                        row[x * channels + c] = programByte(x, y, c);
                    }
                }
            }
            // Null for a block whose rows must not be counted. An output 5 pixels wide runs two
            // blocks over the same rows, columns 0 to 3 and column 4; just the first has a
            // counter, so 20 rows count as 20 and not 40, and progress ends at 1.
            if (block.rowsDone)
                block.rowsDone->fetch_add(1);
        }
        return true;
    }

private:
    int32_t m_channels;
};

// Byte code of no bytes makes no program; otherwise the first byte is the
// output channel count.
ShaderProgramInstance* makeTestProgram(ShaderDataObject* data, int32_t, int32_t, uint32_t)
{
    // The length is tested before buffer()[0] is read. Returning null is how a test gets a shader
    // that has data but no program, which start answers with error 2004. The new instance belongs
    // to the caller; instancesAlive shows whether it was deleted.
    ByteArrayObject* code = data->byteCode();
    if (!code || code->get_length() == 0)
        return nullptr;
    return new TestProgram(code->byteArray().buffer()[0]);
}

// BitmapData pixels kept beside the objects: 4 bytes a pixel.
class TestBitmaps final : public ShaderBitmapTarget {
public:
    struct Pixels {
        int32_t width = 0;
        int32_t height = 0;
        bool bottomUp = false;
        std::vector<uint8_t> bytes;
    };
    // Gives the same description as lock but is not counted, so that locks and unlocks can be
    // compared after a run.
    bool prepare(ScriptObject* bitmapData, ShaderBitmapPixels* out) override { return describe(bitmapData, out); }
    bool lock(ScriptObject* bitmapData, ShaderBitmapPixels* out) override
    {
        if (!describe(bitmapData, out))
            return false;
        // Counted after describe succeeds: a refused lock needs no matching unlock.
        ++locks;
        return true;
    }
    void unlock(ScriptObject*) override { ++unlocks; }

    // Keyed by the object's address; a bitmap without an entry is one without pixels. Map nodes do
    // not move, so the pixel pointers handed out by describe stay valid while other bitmaps are
    // added. They end when the entry is erased or its bytes are resized.
    std::map<const ScriptObject*, Pixels> table;
    int32_t locks = 0;
    int32_t unlocks = 0;

private:
    bool describe(ScriptObject* bitmapData, ShaderBitmapPixels* out)
    {
        auto found = table.find(bitmapData);
        if (found == table.end())
            return false;
        Pixels& p = found->second;
        // The first byte in memory, whichever row that is: with bottomUp set it belongs to the
        // last row of the picture. Rows have no padding, so a width of 6 gives 24 bytes a row.
        out->pixels = p.bytes.data();
        out->rowBytes = p.width * 4;
        out->width = p.width;
        out->height = p.height;
        out->bottomUp = p.bottomUp;
        return true;
    }
};

class ShaderJobTest : public RaisingFixture {
protected:
    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/false);
        ShaderDataObject::setInstanceMaker(&makeTestProgram);
        // The BitmapData class installs the real pixel access when it is
        // set up: set it up first so the test's table replaces it.
        toplevel->resolveClassById(kBitmapDataClassId);
        ShaderBitmapTarget::install(&bitmaps);
        // The log is shared by all tests of the process, so the gate and the list of blocks start
        // fresh here. WorkersAndTheirBands counts the blocks exactly and depends on that.
        programLog().open();
        programLog().blocks.clear();
        programLog().instancesMade = 0;
        // Makes the fixture note constructions of this class, so a test can tell that no event
        // object was even built, which is more than no listener being called.
        record(kShaderEventClassId);
    }
    void TearDown() override
    {
        // A test that stops early may leave bands waiting at the gate. They are let go before the
        // shutdown, since a band held there cannot return to its worker.
        programLog().open();
        if (player && player->m_shaderJobManager)
            player->m_shaderJobManager->shutdown();
        ShaderDataObject::setInstanceMaker(nullptr);
        // The target is a member of this fixture and dies with it; without this the process-wide
        // hook would keep a dangling pointer.
        ShaderBitmapTarget::install(nullptr);
        RaisingFixture::TearDown();
    }

    // The manager of the player, made with the number of processors.
    ShaderJobManager* useManager(int32_t processors)
    {
        // The assignment destroys the manager held before. A test that changes the number of
        // processors in a loop shuts the old one down first.
        player->m_shaderJobManager = std::make_unique<ShaderJobManager>(processors);
        return manager();
    }
    ShaderJobManager* manager() { return static_cast<ShaderJobManager*>(player->m_shaderJobManager.get()); }

    // The ShaderJob class (API version 662, later than the default).
    ClassClosure* jobClass()
    {
        // The version has to be raised before the lookup, as the class is not visible at the
        // default one. A raise during the lookup is caught and reported as a test failure, and
        // null is returned.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        MethodFrameGuard running(core, toplevel->codeContext());
        ClassClosure* cls = nullptr;
        const std::optional<Atom> thrown = catchRaise(core, [&] {
            cls = toplevel->getClassByName(toplevel->codeContext()->domainEnv(),
                                           core->internConstantCString("zinth.display.ShaderJob"));
        });
        EXPECT_FALSE(thrown.has_value()) << (thrown ? text(core->atomToString(*thrown)) : "");
        return cls;
    }
    Atom construct(ClassClosure* cls, std::vector<Atom> args)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        // Slot 0 holds the class itself and is not counted: the four arguments of a job make an
        // array of five atoms and a count of 4. If the constructor raises, the test fails and the
        // caller gets the null object.
        args.insert(args.begin(), cls->toAtom());
        Atom made = kNullObjectAtom;
        const std::optional<Atom> thrown =
            catchRaise(core, [&] { made = cls->construct(static_cast<int32_t>(args.size() - 1), args.data()); });
        EXPECT_FALSE(thrown.has_value());
        return made;
    }

    ByteArrayObject* bytes(std::vector<uint8_t> content)
    {
        auto* cls = static_cast<ByteArrayClass*>(toplevel->byteArrayClass());
        ByteArrayObject* made = keep(cls->newByteArray());
        for (uint8_t b : content)
            made->byteArray().writeU8(b);
        made->byteArray().setPosition(0);
        return made;
    }
    // A Shader whose program writes channels values a pixel (no bytes:
    // no program).
    ShaderObject* shaderOf(std::vector<uint8_t> code)
    {
        // An empty code still gives the Shader its data, just no program, and start then raises
        // 2004. A Shader constructed with no argument at all has no data, and start raises 2171.
        const Atom made = construct(toplevel->resolveClassById(kShaderClassId), {bytes(std::move(code))->toAtom()});
        return keep(static_cast<ShaderObject*>(atomToObject(made)));
    }
    ShaderJobObject* job(ShaderObject* shader, Atom target, int32_t width, int32_t height)
    {
        const Atom made = construct(jobClass(),
                                    {shader ? shader->toAtom() : kNullObjectAtom, target, core->intToAtom(width),
                                     core->intToAtom(height)});
        return keep(static_cast<ShaderJobObject*>(atomToObject(made)));
    }
    DoubleVectorObject* numbers(uint32_t length)
    {
        DoubleVectorObject* v = keep(DoubleVectorClass::of(toplevel)->newVector(length));
        // No programValue is negative, so an element the job failed to write still shows as -1.
        for (uint32_t i = 0; i < length; ++i)
            v->setElement(i, -1.0);
        return v;
    }
    ScriptObject* bitmapData(int32_t width, int32_t height, bool bottomUp)
    {
        ClassClosure* cls = toplevel->resolveClassById(kBitmapDataClassId);
        // The instance is created without running the constructor, so it has no pixels of its own;
        // they live in the table under its address. The size product below is computed in 32 bits,
        // which is ample for the largest bitmap here, 1024 x 1024 x 4 = 4194304 bytes.
        ScriptObject* made = keep(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        TestBitmaps::Pixels& p = bitmaps.table[made];
        p.width = width;
        p.height = height;
        p.bottomUp = bottomUp;
        p.bytes.assign(static_cast<size_t>(width * height * 4), 0xEE);
        return made;
    }

    // start; the id of the error raised, 0 without one.
    int32_t startJob(ShaderJobObject* j, bool wait)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        return raisedId([&] { j->start(wait); });
    }
    // Three outcomes: 0 when nothing was raised, the error's id, or -1 when the thrown value is no
    // ErrorObject. The -1 matches no expected id, so a stray throw cannot pass for success or for
    // the right error.
    int32_t raisedId(const std::function<void()>& body)
    {
        const std::optional<Atom> thrown = catchRaise(core, body);
        if (!thrown)
            return 0;
        auto* error = isNonNullObject(*thrown) ? dynamic_cast<ErrorObject*>(atomToObject(*thrown)) : nullptr;
        return error ? error->errorID() : -1;
    }
    // The "complete" events heard on the job.
    int32_t* listenComplete(ShaderJobObject* j)
    {
        // The listener and the test both keep this pointer. Adding to the end of a deque leaves
        // its elements in place, so earlier counters stay valid when a test listens on a second
        // job; a vector could move them.
        auto* count = &m_heard.emplace_back(0);
        listen(j, "complete", listener([count](EventObject*) { ++*count; }));
        return count;
    }
    // Calls the manager directly, without the rest of a play step. Listeners run inside this call,
    // hence the method frame and the check that nothing was raised.
    void poll()
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        const std::optional<Atom> thrown = catchRaise(core, [&] { manager()->poll(); });
        EXPECT_FALSE(thrown.has_value());
    }

    static std::vector<float> floatsOf(ByteArrayObject* array, bool littleEndian)
    {
        std::vector<float> out;
        const uint8_t* data = array->byteArray().buffer();
        // Takes whole words, leaving out up to three bytes at the end. The swap for big-endian
        // arrays takes the machine itself to be little-endian. Bits are swapped as an integer and
        // turned into a float afterwards.
        for (uint32_t at = 0; at + 4 <= array->get_length(); at += 4) {
            uint32_t word;
            std::memcpy(&word, data + at, 4);
            if (!littleEndian)
                word = __builtin_bswap32(word);
            out.push_back(std::bit_cast<float>(word));
        }
        return out;
    }
    static std::vector<float> expectedFloats(int32_t width, int32_t height, int32_t channels)
    {
        std::vector<float> out;
        // Channels vary fastest, then columns, then rows: with two channels, value 5 of a row is x
        // = 2, channel 1.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int32_t c = 0; c < channels; ++c)
                    out.push_back(programValue(x, y, c));
        return out;
    }

    TestBitmaps bitmaps;
    std::deque<int32_t> m_heard;
};

// ---- Argument checks

TEST_F(ShaderJobTest, StartRefusesBadArgumentsAndTheJobStaysStartable)
{
    useManager(2);
    ScriptObject* plain = keep(atomToObject(construct(toplevel->objectClass, {})));
    struct Case {
        const char* what;
        std::function<ShaderJobObject*()> make;
        int32_t error;
    };
    // Each case builds its job when called, so its objects are made inside the loop under its own
    // trace. Apart from the fault it names, a case has usable arguments, so the error id can be
    // put down to that fault. The BitmapData cases pass 0 x 0 because the size comes from the
    // canvas.
    const Case cases[] = {
        {"no shader", [&] { return job(nullptr, bytes({})->toAtom(), 2, 2); }, 2007},
        {"shader without data", [&] { return job(keep(static_cast<ShaderObject*>(atomToObject(construct(
                                                     toplevel->resolveClassById(kShaderClassId), {})))),
                                                 bytes({})->toAtom(), 2, 2); },
         2171},
        {"no target", [&] { return job(shaderOf({1}), kNullObjectAtom, 2, 2); }, 2007},
        {"target of another kind", [&] { return job(shaderOf({1}), plain->toAtom(), 2, 2); }, 2004},
        {"ByteArray of width 0", [&] { return job(shaderOf({1}), bytes({})->toAtom(), 0, 2); }, 2004},
        {"Vector of height 0", [&] { return job(shaderOf({1}), numbers(0)->toAtom(), 2, 0); }, 2004},
        // Byte code from which no program is made: nothing may run.
        {"no program, ByteArray", [&] { return job(shaderOf({}), bytes({})->toAtom(), 2, 2); }, 2004},
        {"no program, Vector", [&] { return job(shaderOf({}), numbers(0)->toAtom(), 2, 2); }, 2004},
        {"no program, BitmapData", [&] { return job(shaderOf({}), bitmapData(2, 2, false)->toAtom(), 0, 0); }, 2004},
        {"BitmapData without pixels",
         [&] {
             ScriptObject* b = bitmapData(2, 2, false);
             // With the entry gone, describe returns false for this object, as it would for a
             // bitmap that has lost its pixels.
             bitmaps.table.erase(b);
             return job(shaderOf({4}), b->toAtom(), 0, 0);
         },
         2004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderJobObject* j = c.make();
        EXPECT_EQ(startJob(j, true), c.error);
        // A refused start must leave no trace: no running mark, no output, no instance and nothing
        // queued. The same job is then started again below, which a leftover running mark would
        // turn into error 2172.
        EXPECT_EQ(j->running, 0);
        EXPECT_EQ(j->output, nullptr);
        EXPECT_EQ(j->instance, nullptr);
        EXPECT_EQ(manager()->pendingCount(), 0);
        // Still startable: with a program and a ByteArray of a size it runs.
        j->set_shader(shaderOf({1}));
        ByteArrayObject* target = bytes({});
        j->set_target(target->toAtom());
        j->set_width(3);
        j->set_height(2);
        EXPECT_EQ(startJob(j, true), 0);
        // One float channel for 3 x 2 pixels: 24 bytes.
        EXPECT_EQ(target->get_length(), 3u * 2u * 4u);
    }
    EXPECT_EQ(programLog().instancesAlive, 0);
}

TEST_F(ShaderJobTest, SecondStartRaises2172EvenAfterTheRunFinished)
{
    useManager(1);
    ShaderJobObject* j = job(shaderOf({1}), bytes({})->toAtom(), 1, 1);
    EXPECT_EQ(startJob(j, false), 0);
    EXPECT_EQ(startJob(j, false), 2172);
    // The job is finished here, yet the next start raises 2172 again: having run once uses a job
    // up, while a refused start does not.
    manager()->waitAndFinishAll();
    EXPECT_EQ(startJob(j, true), 2172);
}

TEST_F(ShaderJobTest, ProgressIsRowsDoneOverHeight)
{
    ShaderJobObject* j = job(shaderOf({1}), bytes({})->toAtom(), 4, 10);
    EXPECT_EQ(j->get_progress(), 0.0);
    // Progress is a plain division, so no rows out of a height of 0 is 0 / 0, which is NaN. The
    // height is put back before the start, as a ByteArray target with a zero size would be
    // refused.
    j->set_height(0);
    EXPECT_TRUE(std::isnan(j->get_progress()));
    j->set_height(10);
    useManager(3);
    EXPECT_EQ(startJob(j, true), 0);
    EXPECT_EQ(j->get_progress(), 1.0);
}

// ---- Results

TEST_F(ShaderJobTest, WaitForCompletionWritesEachTargetKindWithoutEvents)
{
    struct Case {
        const char* what;
        int32_t processors;
        int32_t channels;
        int32_t width;
        int32_t height;
        bool littleEndian;
    };
    // Widths that are and are not whole steps of four pixels.
    const Case cases[] = {
        {"one worker, 3 channels", 1, 3, 5, 7, true},
        {"four workers, big-endian", 4, 2, 8, 9, false},
        {"more workers than rows", 16, 1, 3, 2, true},
        {"one pixel", 4, 4, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useManager(c.processors);
        ShaderObject* shader = shaderOf({static_cast<uint8_t>(c.channels)});

        // The three old bytes must be replaced, not added to: the first case ends with exactly 5 x
        // 7 x 3 x 4 = 420 bytes.
        ByteArrayObject* array = bytes({9, 9, 9});
        // Has to be set before the start, as the results are stored in the array's byte order.
        // Left alone, the array is big-endian.
        if (c.littleEndian)
            array->byteArray().setEndian(DataIOBase::kLittleEndian);
        ShaderJobObject* toBytes = job(shader, array->toAtom(), c.width, c.height);
        int32_t* heardBytes = listenComplete(toBytes);
        EXPECT_EQ(startJob(toBytes, true), 0);
        EXPECT_EQ(array->get_length(), static_cast<uint32_t>(c.width * c.height * c.channels * 4));
        EXPECT_EQ(floatsOf(array, c.littleEndian), expectedFloats(c.width, c.height, c.channels));

        // A longer vector is cut to the output's values.
        DoubleVectorObject* vector = numbers(static_cast<uint32_t>(c.width * c.height * c.channels + 5));
        ShaderJobObject* toVector = job(shader, vector->toAtom(), c.width, c.height);
        int32_t* heardVector = listenComplete(toVector);
        EXPECT_EQ(startJob(toVector, true), 0);
        const std::vector<float> expected = expectedFloats(c.width, c.height, c.channels);
        // The first case starts with 110 elements and must end with 105. The check is an ASSERT
        // because the loop below reads every index up to the expected size. The comparison is
        // exact: each float widens to a double without rounding.
        ASSERT_EQ(vector->get_length(), expected.size());
        for (uint32_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(vector->getElement(i), static_cast<double>(expected[i])) << i;

        EXPECT_EQ(*heardBytes + *heardVector, 0);
        EXPECT_EQ(manager()->pendingCount(), 0);
        EXPECT_TRUE(constructions.empty());
        // Ends this case's workers before useManager replaces the manager in the next round.
        player->m_shaderJobManager->shutdown();
    }
}

TEST_F(ShaderJobTest, BitmapDataRowsLandTopDownOrBottomUp)
{
    useManager(3);
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        ScriptObject* bitmap = bitmapData(6, 5, bottomUp);
        // Width and height come from the canvas, not from the job.
        ShaderJobObject* j = job(shaderOf({1}), bitmap->toAtom(), 100, 100);
        EXPECT_EQ(startJob(j, true), 0);
        EXPECT_EQ(j->get_width(), 6);
        EXPECT_EQ(j->get_height(), 5);
        const TestBitmaps::Pixels& p = bitmaps.table[bitmap];
        for (int32_t y = 0; y < 5; ++y) {
            // Of five rows, the picture's row 0 lies in memory row 4 when the bitmap is bottom-up.
            // The program always sees y counted from the top, so the job has to turn the rows
            // over.
            const int32_t memoryRow = bottomUp ? 4 - y : y;
            for (int32_t x = 0; x < 6; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    EXPECT_EQ(p.bytes[static_cast<size_t>((memoryRow * 6 + x) * 4 + c)], programByte(x, y, c))
                        << x << "," << y << "," << c;
        }
    }
    // One lock for each of the two runs, however many workers wrote, and each one given back.
    EXPECT_EQ(bitmaps.locks, 2);
    EXPECT_EQ(bitmaps.unlocks, 2);
}

TEST_F(ShaderJobTest, WaitingFinishesEveryEarlierJobWithoutEvents)
{
    useManager(2);
    ShaderObject* shader = shaderOf({1});
    ByteArrayObject* first = bytes({});
    ByteArrayObject* second = bytes({});
    ShaderJobObject* a = job(shader, first->toAtom(), 4, 4);
    ShaderJobObject* b = job(shader, second->toAtom(), 2, 2);
    int32_t* heardA = listenComplete(a);
    int32_t* heardB = listenComplete(b);
    // Started without waiting, so it may be done or still running when b starts. Waiting for b
    // must finish it either way, and the poll afterwards must find nothing left to announce.
    EXPECT_EQ(startJob(a, false), 0);
    EXPECT_EQ(startJob(b, true), 0);
    EXPECT_EQ(first->get_length(), 4u * 4u * 4u);
    EXPECT_EQ(second->get_length(), 2u * 2u * 4u);
    poll();
    EXPECT_EQ(*heardA + *heardB, 0);
    EXPECT_EQ(manager()->pendingCount(), 0);
}

// ---- The play step

TEST_F(ShaderJobTest, PollRaisesCompleteOnceAllBandsAreDone)
{
    useManager(4);
    ByteArrayObject* target = bytes({});
    ShaderJobObject* j = job(shaderOf({2}), target->toAtom(), 4, 8);
    int32_t* heard = listenComplete(j);
    {
        std::lock_guard<std::mutex> lock(programLog().mutex);
        // Closed before the start; otherwise a worker could get through first and the checks on an
        // unfinished job would depend on timing.
        programLog().gateOpen = false;
    }
    EXPECT_EQ(startJob(j, false), 0);
    // The bands wait at the gate: nothing is finished.
    poll();
    EXPECT_EQ(*heard, 0);
    EXPECT_EQ(manager()->pendingCount(), 1);
    // The target is untouched while the job runs: results gather in the job's own output and are
    // copied when the finished job is handed back.
    EXPECT_EQ(target->get_length(), 0u);

    programLog().open();
    // Waits for the workers but delivers nothing; the poll after it copies the result and raises
    // the event. Without the wait, the poll could come before the last band and hear nothing.
    manager()->waitUntilIdle();
    poll();
    EXPECT_EQ(*heard, 1);
    EXPECT_EQ(manager()->pendingCount(), 0);
    EXPECT_EQ(floatsOf(target, false), expectedFloats(4, 8, 2));
    EXPECT_EQ(j->get_progress(), 1.0);
    ASSERT_EQ(constructions.size(), 1u);
    EXPECT_EQ(constructions[0].args, (std::vector<std::string>{"complete", "false", "false", "null", "object", "null"}));
    EXPECT_EQ(constructions[0].objects[4], target);
    // A later poll raises nothing more.
    poll();
    EXPECT_EQ(*heard, 1);
}

// The software interpreter as the job's program: the tests' instance maker
// hands out an interpreter instance of a gradient written as IR (the byte
// code's first byte gives the channel count). A 1024 x 1024 BitmapData and a
// Vector.<Number> are filled on the workers, "complete" is heard once each,
// and every value equals the gradient's formula: (x + 0.5) / 1024,
// (y + 0.5) / 512, 0.25, 1 (8-bit: scaled by 255 and rounded half to even).
constexpr float kGradientX = 1.0f / 1024.0f;
// Both steps are powers of two, so the products with x + 0.5 and y + 0.5 are exact floats for the
// sizes used, and the tests can ask for equality.
constexpr float kGradientY = 1.0f / 512.0f;

ShaderProgramInstance* makeInterpreterProgram(ShaderDataObject* data, int32_t, int32_t, uint32_t)
{
    ByteArrayObject* code = data->byteCode();
    if (!code || code->get_length() == 0)
        return nullptr;
    shader_test::IrProgram p(10);
    p.constant(7, kGradientX).constant(8, kGradientY).constant(9, 0.25f).constant(10, 1.0f);
    p.channelX(1, 0).channelY(2, 0);
    // Registers 3 to 6 become the output in order: the x ramp, the y ramp, 0.25 and 1. With three
    // channels the last one is dropped. The channel inputs give pixel centres, hence the 0.5 in
    // the expected formula.
    p.op(shaders::kMul, 3, 7, 1).op(shaders::kMul, 4, 8, 2).op(shaders::kMove, 5, 9).op(shaders::kMove, 6, 10);
    p.writeOutput(3);
    p.endBatch();
    return shader_test::ShaderJobInstance::create(p.bytes(), {}, code->byteArray().buffer()[0]);
}

TEST_F(ShaderJobTest, TheInterpreterFillsABitmapAndANumberVectorWithAGradient)
{
    // Replaces the maker that SetUp installed, so this must come before the first job is started.
    // TearDown clears it.
    ShaderDataObject::setInstanceMaker(&makeInterpreterProgram);
    useManager(16);
    const auto gradient = [](int32_t x, int32_t y) {
        return std::array<float, 3>{kGradientX * (static_cast<float>(x) + 0.5f),
                                    kGradientY * (static_cast<float>(y) + 0.5f), 0.25f};
    };
    // 0.25 x 255 = 63.75 is stored as 64. The clamp matters for the y ramp, which passes 1 halfway
    // down the bitmap: row 1023 gives 1023.5 / 512, almost 2, and is stored as 255.
    const auto byteOf = [](float v) { return static_cast<uint8_t>(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };

    ScriptObject* bitmap = bitmapData(1024, 1024, true);
    ShaderJobObject* toBitmap = job(shaderOf({4}), bitmap->toAtom(), 1024, 1024);
    int32_t* heardBitmap = listenComplete(toBitmap);
    EXPECT_EQ(startJob(toBitmap, false), 0);
    manager()->waitUntilIdle();
    poll();
    // The second poll would raise the event again if the job were still queued.
    poll();
    EXPECT_EQ(*heardBitmap, 1);
    const TestBitmaps::Pixels& p = bitmaps.table[bitmap];
    for (int32_t y = 0; y < 1024; ++y) {
        const int32_t memoryRow = 1023 - y;
        for (int32_t x = 0; x < 1024; ++x) {
            const std::array<float, 3> v = gradient(x, y);
            const uint8_t* px = &p.bytes[static_cast<size_t>((memoryRow * 1024 + x) * 4)];
            // Stored blue, green, red, alpha.
            ASSERT_EQ(px[0], byteOf(v[2])) << x << "," << y;
            ASSERT_EQ(px[1], byteOf(v[1])) << x << "," << y;
            ASSERT_EQ(px[2], byteOf(v[0])) << x << "," << y;
            ASSERT_EQ(px[3], 255) << x << "," << y;
        }
    }

    // 301 is 75 steps of four pixels and one column left over, so both kinds of block run, and a
    // seam between them would show in the values.
    constexpr int32_t kWidth = 301;
    constexpr int32_t kHeight = 20;
    DoubleVectorObject* vector = numbers(kWidth * kHeight * 3);
    ShaderJobObject* toVector = job(shaderOf({3}), vector->toAtom(), kWidth, kHeight);
    int32_t* heardVector = listenComplete(toVector);
    EXPECT_EQ(startJob(toVector, false), 0);
    manager()->waitUntilIdle();
    poll();
    poll();
    EXPECT_EQ(*heardVector, 1);
    EXPECT_EQ(toVector->get_progress(), 1.0);
    ASSERT_EQ(vector->get_length(), static_cast<uint32_t>(kWidth * kHeight * 3));
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const std::array<float, 3> v = gradient(x, y);
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(vector->getElement(static_cast<uint32_t>((y * kWidth + x) * 3 + c)), static_cast<double>(v[c]))
                    << x << "," << y << "," << c;
        }
    }
}

TEST_F(ShaderJobTest, ThePlayStepHandsFinishedJobsBackInTheOrderTheyStarted)
{
    useManager(2);
    ByteArrayObject* first = bytes({});
    ByteArrayObject* second = bytes({});
    ShaderJobObject* a = job(shaderOf({1}), first->toAtom(), 2, 3);
    ShaderJobObject* b = job(shaderOf({1}), second->toAtom(), 3, 2);
    std::vector<ShaderJobObject*> order;
    listen(a, "complete", listener([&](EventObject*) { order.push_back(a); }));
    listen(b, "complete", listener([&](EventObject*) { order.push_back(b); }));
    EXPECT_EQ(startJob(a, false), 0);
    EXPECT_EQ(startJob(b, false), 0);
    // Both jobs are done before the play step, in whichever order the workers ended. One step then
    // has to deliver both, by order of start.
    manager()->waitUntilIdle();
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        // The player's own play step, not poll(): this shows that the step reaches the manager.
        const std::optional<Atom> thrown = catchRaise(core, [&] { player->doPlay(false); });
        EXPECT_FALSE(thrown.has_value());
    }
    EXPECT_EQ(order, (std::vector<ShaderJobObject*>{a, b}));
    EXPECT_EQ(first->get_length(), 2u * 3u * 4u);
    EXPECT_EQ(second->get_length(), 3u * 2u * 4u);
}

TEST_F(ShaderJobTest, CancelledJobLeavesItsTargetAndRaisesNothing)
{
    useManager(2);
    ByteArrayObject* target = bytes({1, 2, 3});
    ShaderJobObject* j = job(shaderOf({1}), target->toAtom(), 4, 4);
    int32_t* heard = listenComplete(j);
    {
        std::lock_guard<std::mutex> lock(programLog().mutex);
        // Holds the bands back so that the cancel surely comes before they write. They are let go
        // afterwards, see the flag at their first row and return.
        programLog().gateOpen = false;
    }
    EXPECT_EQ(startJob(j, false), 0);
    j->cancel();
    programLog().open();
    manager()->waitUntilIdle();
    poll();
    EXPECT_EQ(*heard, 0);
    EXPECT_EQ(manager()->pendingCount(), 0);
    // The three bytes from before the start are still there. The later start shows that a
    // cancelled job counts as used, like a finished one.
    EXPECT_EQ(target->get_length(), 3u);
    EXPECT_EQ(target->byteArray().buffer()[2], 3);
    EXPECT_TRUE(constructions.empty());
    EXPECT_EQ(startJob(j, false), 2172);
}

TEST_F(ShaderJobTest, ShutdownDropsPendingJobsWithoutResultOrEvent)
{
    useManager(3);
    ByteArrayObject* target = bytes({});
    ShaderJobObject* j = job(shaderOf({1}), target->toAtom(), 8, 8);
    int32_t* heard = listenComplete(j);
    EXPECT_EQ(startJob(j, false), 0);
    // The whole result is computed by now but not handed over. Shutdown has to drop even such a
    // job, along with its output and its program.
    manager()->waitUntilIdle();
    player->m_shaderJobManager->shutdown();
    EXPECT_EQ(manager()->pendingCount(), 0);
    EXPECT_EQ(j->output, nullptr);
    EXPECT_EQ(j->instance, nullptr);
    poll();
    EXPECT_EQ(*heard, 0);
    EXPECT_EQ(target->get_length(), 0u);
    EXPECT_EQ(programLog().instancesAlive, 0);
}

// ---- Real BitmapData targets

TEST_F(ShaderJobTest, RealBitmapDataTargetsTakeTheProgramBytes)
{
    useManager(2);
    // SetUp put the test's table in place, so the class's own pixel access has to be installed
    // again for this test.
    ShaderBitmapTarget::install(BitmapDataClass::shaderTarget());
    ClassClosure* cls = toplevel->resolveClassById(kBitmapDataClassId);
    auto realBitmap = [&](int32_t width, int32_t height, bool disposed) {
        auto* made = keep(static_cast<BitmapDataObject*>(
            atomToObject(construct(cls, {core->intToAtom(width), core->intToAtom(height)}))));
        if (disposed)
            made->dispose();
        // Takes away whatever construction or dispose marked as changed, so that a later
        // takeChangedRect reports the job's work alone.
        made->takeChangedRect();
        return made;
    };
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        bool disposed;
        std::vector<uint8_t> code;
        int32_t error;
    };
    const Case cases[] = {
        {"usable bitmap", 5, 3, false, {1}, 0},
        {"one pixel", 1, 1, false, {1}, 0},
        {"disposed bitmap", 4, 4, true, {1}, 2004},
        {"no program", 4, 4, false, {}, 2004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapDataObject* bitmap = realBitmap(c.width, c.height, c.disposed);
        // Width and height come from the bitmap, not from the job.
        ShaderJobObject* j = job(shaderOf(c.code), bitmap->toAtom(), 100, 100);
        EXPECT_EQ(startJob(j, true), c.error);
        if (c.error) {
            EXPECT_EQ(j->running, 0);
            EXPECT_EQ(manager()->pendingCount(), 0);
            // A refused start must not mark the bitmap as changed, even when it fails for want of
            // a program and the bitmap itself is usable.
            const SRECT untouched = bitmap->takeChangedRect();
            EXPECT_TRUE(rectIsEmpty(&untouched));
            // Still startable with a target it can write.
            j->set_shader(shaderOf({1}));
            j->set_target(realBitmap(2, 2, false)->toAtom());
            EXPECT_EQ(startJob(j, true), 0);
            continue;
        }
        EXPECT_EQ(j->get_width(), c.width);
        EXPECT_EQ(j->get_height(), c.height);
        // Rows are stepped by the store's own rowBytes, which need not equal width x 4.
        SBitmapCore* store = bitmap->bitmap();
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                for (int32_t ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(store->lockedPixels[y * store->rowBytes + x * 4 + ch], programByte(x, y, ch))
                        << x << "," << y << "," << ch;
        // The whole bitmap is marked changed.
        const SRECT changed = bitmap->takeChangedRect();
        // The right and bottom edges are exclusive: a 5 x 3 bitmap reports 0, 0, 5, 3.
        EXPECT_EQ(changed.xmin, 0);
        EXPECT_EQ(changed.ymin, 0);
        EXPECT_EQ(changed.xmax, c.width);
        EXPECT_EQ(changed.ymax, c.height);
    }
    EXPECT_EQ(programLog().instancesAlive, 0);
}

// ---- Bands

TEST_F(ShaderJobTest, WorkersAndTheirBands)
{
    struct Case {
        int32_t processors;
        int32_t workers;
        uint32_t mask;
    };
    // The worker count is the processor count kept between 1 and 16, and the mask has one low bit
    // for each worker: 4 gives 0xF, 32 gives 16 workers and 0xFFFF.
    const Case cases[] = {{1, 1, 0x1}, {0, 1, 0x1}, {4, 4, 0xF}, {16, 16, 0xFFFF}, {32, 16, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processors);
        ShaderJobManager m(c.processors);
        EXPECT_EQ(m.workerCount(), c.workers);
        EXPECT_EQ(m.allWorkers(), c.mask);
    }
    // Bands cover the rows in order, without overlap, empty when there are
    // more workers than rows.
    for (const int32_t height : {1, 5, 16, 17, 1000}) {
        // Each band has to begin where the one before it ended, and the last has to end at the
        // height; together this rules out gaps and overlaps. With a height of 5, at least 11 of
        // the 16 bands are empty.
        int32_t next = 0;
        for (int32_t i = 0; i < 16; ++i) {
            const ShaderJobManager::Band b = ShaderJobManager::band(height, 16, i);
            EXPECT_EQ(b.first, next);
            EXPECT_GE(b.end, b.first);
            next = b.end;
        }
        EXPECT_EQ(next, height);
    }
    // Large heights do not overflow.
    EXPECT_EQ(ShaderJobManager::band(0x7fffffff, 16, 15).end, 0x7fffffff);

    // The blocks the program ran: the bands of 16 workers, four pixels a
    // step then the remaining column.
    useManager(32);
    ShaderJobObject* j = job(shaderOf({1}), bytes({})->toAtom(), 5, 20);
    EXPECT_EQ(startJob(j, true), 0);
    // A set, because the two blocks of a band share their rows and would be listed twice. The
    // count at the end then checks that each band that has rows ran exactly two blocks.
    std::set<std::pair<int32_t, int32_t>> blocks;
    for (const ShaderRunBlock& b : programLog().blocks) {
        EXPECT_TRUE((b.firstColumn == 0 && b.columnCount == 4 && b.rowsDone) ||
                    (b.firstColumn == 4 && b.columnCount == 1 && !b.rowsDone));
        blocks.emplace(b.firstRow, b.rowCount);
    }
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t i = 0; i < 16; ++i) {
        const ShaderJobManager::Band b = ShaderJobManager::band(20, 16, i);
        // A band without rows must not reach the program, so it is left out of what is expected.
        if (b.end > b.first)
            expected.emplace(b.first, b.end - b.first);
    }
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(programLog().blocks.size(), 2 * expected.size());
}

// ---- The compiled constructor

TEST_F(ShaderJobTest, ConstructorStoresOnlyATrueTarget)
{
    ShaderObject* shader = shaderOf({1});
    ByteArrayObject* array = bytes({});
    struct Case {
        const char* what;
        Atom target;
        Atom stored;
    };
    // A target that counts as false in a script is stored as null, so 0 comes back as null and not
    // as 0. The constructor raises nothing for it; a missing target is refused later, by start.
    const Case cases[] = {
        {"ByteArray", array->toAtom(), array->toAtom()},
        {"0", core->intToAtom(0), kNullObjectAtom},
        {"empty string", core->kEmptyString->toAtom(), kNullObjectAtom},
        {"null", kNullObjectAtom, kNullObjectAtom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderJobObject* j = job(shader, c.target, 3, 4);
        EXPECT_EQ(j->get_target(), c.stored);
        EXPECT_EQ(j->get_shader(), shader);
        EXPECT_EQ(j->get_width(), 3);
        EXPECT_EQ(j->get_height(), 4);
        EXPECT_EQ(j->running, 0);
    }
}

}  // namespace shader_job_test
}  // namespace tolvane
