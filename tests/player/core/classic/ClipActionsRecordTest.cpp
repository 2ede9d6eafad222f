// The clip actions record over hand-built CLIPACTIONS fields held in
// buffers of their exact size: event flags of both widths, the records
// queued for each event (key-press records by key), corrupt sizes that make
// the player quit without a read past the field, the event mask and the
// load-or-unload test; the clip-event indexes, handler names and the
// once-per-frame rule; and generated, mutated fields for every event bit.
#include "tests/player/core/CoreTest.h"

#include "player/swf/ClipActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace clip_actions_record_test {

// A field's bytes in a buffer of exactly their size.
struct Field {
    // The buffer ends where the field ends, so an address checker reports a read of even one byte
    // more. A record bound to the field points into this buffer, so the Field must outlive it.
    explicit Field(const std::vector<uint8_t>& bytes) : size(static_cast<int32_t>(bytes.size()))
    {
        // An empty field still gets one byte, so data is a real pointer while size stays 0.
        data.reset(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::unique_ptr<uint8_t[]> data;
    int32_t size;
};

// Little-endian writers of a field: flags of the movie's width.
struct FieldWriter {
    // Bytes per flags value: 2 below version 6, 4 from version 6 on. With 2, the upper bits are
    // dropped, so 0x20001 is written as 01 00.
    int width;
    std::vector<uint8_t> bytes;
    void flags(uint32_t f)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8_t>(f >> (8 * i)));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // A record whose code is one marker byte and an end byte (a key byte in
    // front for key-press records).
    void record(uint32_t f, uint8_t marker, int key = -1)
    {
        flags(f);
        // The size counts the key byte and the code, but neither the flags nor the size itself.
        // With 4-byte flags a plain record takes 4 + 4 + 2 = 10 bytes.
        u32(key >= 0 ? 3 : 2);
        if (key >= 0)
            bytes.push_back(static_cast<uint8_t>(key));
        bytes.push_back(marker);
        // The marker names the record in the expectations; the zero after it ends the code.
        bytes.push_back(0);
    }
};

// Records what queueForEvent hands over.
class RecordingSink final : public ClipActionSink {
public:
    ActionList* listForEvent(uint32_t event, bool alternate) override
    {
        // Logs which list was asked for. The initialize event takes "init" whatever the alternate
        // argument says.
        lists.push_back(event == clipevent::kInitialize ? "init" : alternate ? "fourth" : "third");
        // The address only has to be non-null: the sink never looks through the pointer, and
        // queueClipCode ignores its list argument.
        return haveLists ? reinterpret_cast<ActionList*>(&lists) : nullptr;
    }
    void queueClipCode(ActionList*, const uint8_t* code, int32_t position, ScriptThread*, SecurityContext*) override
    {
        // Reads the first code byte, so a record queued without code at the end of a field would
        // show up as a read outside the buffer.
        markers.push_back(code[0]);
        positions.push_back(position);
    }
    void requestQuit() override { ++quits; }

    bool haveLists = true;
    std::vector<std::string> lists;
    std::vector<int> markers;
    std::vector<int32_t> positions;
    int quits = 0;
};

class ClipActionsRecordTest : public CoreTest {
protected:
    // A record whose one block is the field, placed at tag position 100.
    ClipActions* bind(const Field& field, int32_t version)
    {
        // Each call replaces the record of the one before, so a pointer returned earlier is dead.
        // The timeline is made once and shared by the records of a test.
        actions = std::make_unique<ClipActions>();
        if (!timeline)
            timeline = rootWithPeriod(40);
        actions->timeline = timeline;
        // The start position 100 is unlike an offset in the buffer, so a mix-up of the two shows.
        // Taking 100 from a code position gives its offset in the field.
        actions->addBlock(field.data.get(), 100, 100 + field.size, 0, version, nullptr);
        return actions.get();
    }
    std::unique_ptr<ClipActions> actions;
    ScriptThread* timeline = nullptr;
};

// The markers differ, so the list of queued markers tells which records matched and in what order.
constexpr uint8_t kLoadCode = 0x11;
constexpr uint8_t kFrameCode = 0x22;
constexpr uint8_t kMouseCode = 0x33;
constexpr uint8_t kEnterCode = 0x44;
constexpr uint8_t kOtherKeyCode = 0x55;

TEST_F(ClipActionsRecordTest, EachEventQueuesTheRecordsBoundToItInBothFlagWidths)
{
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        FieldWriter w{version < 6 ? 2 : 4, {}};
        const bool wide = version >= 6;
        // The field opens with the flags of its events together, then come the records, then a
        // zero flags value as the end mark. Key-press records are written for the wide form only.
        w.flags(clipevent::kLoad | clipevent::kEnterFrame | clipevent::kMouseDown | (wide ? clipevent::kKeyPress : 0));
        w.record(clipevent::kLoad, kLoadCode);
        w.record(clipevent::kEnterFrame | clipevent::kLoad, kFrameCode);
        w.record(clipevent::kMouseDown, kMouseCode);
        if (wide) {
            w.record(clipevent::kKeyPress, kEnterCode, 13);
            // Bound to two events: a mouse-down queues it whatever the key, while a key press has
            // to bring key 65. Its marker comes after the key byte, so it also shows that the key
            // is not taken for code.
            w.record(clipevent::kKeyPress | clipevent::kMouseDown, kOtherKeyCode, 65);
        }
        w.flags(0);
        const Field field(w.bytes);
        ClipActions* record = bind(field, version);
        EXPECT_EQ(record->version, version);
        const int width = wide ? 4 : 2;
        // The block starts behind the opening flags, and its length and code offset move by the
        // same width. In version 6 the offset is 104 and the length is the field's size less 4.
        EXPECT_EQ(record->block.records, field.data.get() + width);
        EXPECT_EQ(record->block.length, field.size - width);
        EXPECT_EQ(record->block.codeOffset, 100 + width);
        // Load matches two records, which must come in field order. Key 14 matches no record
        // although the field has key-press records in the wide form.
        const struct {
            uint32_t event;
            int key;
            std::vector<int> queued;
        } cases[] = {
            {clipevent::kLoad, 0, {kLoadCode, kFrameCode}},
            {clipevent::kEnterFrame, 0, {kFrameCode}},
            {clipevent::kMouseDown, 0,
             wide ? std::vector<int>{kMouseCode, kOtherKeyCode} : std::vector<int>{kMouseCode}},
            {clipevent::kKeyPress, 13, wide ? std::vector<int>{kEnterCode} : std::vector<int>{}},
            {clipevent::kKeyPress, 14, {}},
            {clipevent::kMouseUp, 0, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.event);
            RecordingSink sink;
            // The result says whether a record matched, not how many: Load queues two records and
            // still returns 1.
            EXPECT_EQ(record->queueForEvent(c.event, c.key, false, nullptr, &sink), c.queued.empty() ? 0 : 1);
            EXPECT_EQ(sink.markers, c.queued);
            EXPECT_EQ(sink.quits, 0);
        }
        // Code positions: the field's position plus the code's offset in it.
        RecordingSink sink;
        record->queueForEvent(clipevent::kMouseDown, 0, false, nullptr, &sink);
        // The opening flags, two whole records, then the flags and size of the third. With 2-byte
        // flags that is 2 + 16 + 6 = 24, so position 124; with 4-byte flags 4 + 20 + 8 = 32, so
        // position 132.
        const int32_t mouseCodeAt = width + 2 * (width + 4 + 2) + width + 4;
        EXPECT_EQ(sink.positions.at(0), 100 + mouseCodeAt);
        EXPECT_EQ(field.data[mouseCodeAt], kMouseCode);
    }
}

TEST_F(ClipActionsRecordTest, TheListFollowsTheEventAndAMissingListStillCountsAsAMatch)
{
    FieldWriter w{4, {}};
    w.flags(clipevent::kInitialize | clipevent::kMouseDown);
    w.record(clipevent::kInitialize, kLoadCode);
    w.record(clipevent::kMouseDown, kMouseCode);
    w.flags(0);
    const Field field(w.bytes);
    ClipActions* record = bind(field, 8);
    const struct {
        uint32_t event;
        bool alternate;
        bool haveLists;
        const char* list;
        size_t queued;
    } cases[] = {
        {clipevent::kInitialize, true, true, "init", 1},
        {clipevent::kMouseDown, false, true, "third", 1},
        {clipevent::kMouseDown, true, true, "fourth", 1},
        {clipevent::kMouseDown, false, false, "third", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        RecordingSink sink;
        // Without lists the sink answers null; the record still counts as a match, but no code is
        // queued.
        sink.haveLists = c.haveLists;
        EXPECT_EQ(record->queueForEvent(c.event, 0, c.alternate, nullptr, &sink), 1);
        EXPECT_EQ(sink.lists, std::vector<std::string>{c.list});
        EXPECT_EQ(sink.markers.size(), c.queued);
    }
    RecordingSink sink;
    // Only the address is used, as a list that is not null. The log of asked lists then stays
    // empty because queueForEvent has no need to ask the sink.
    int given = 0;
    EXPECT_EQ(record->queueForEvent(clipevent::kMouseDown, 0, false, reinterpret_cast<ActionList*>(&given), &sink), 1);
    EXPECT_TRUE(sink.lists.empty()) << "a given list is used as it is";
    EXPECT_EQ(sink.markers, std::vector<int>{kMouseCode});
}

// Sizes that are negative, run past the field, wrap 32 bits, or leave no
// room for a key byte: the player is asked to quit, nothing of the record is
// queued, and nothing is read past the field (the buffers are exact).
TEST_F(ClipActionsRecordTest, CorruptRecordSizesRequestQuitWithoutReadingPastTheField)
{
    // 0x7FFFFFFB is 2^31 - 5, so adding it to an offset of 5 or more leaves the signed 32-bit
    // range. 0x80000002 is negative as a signed value. A size of 3 meets only two remaining bytes.
    // The key press of size 0 has bytes behind it, so there it is the size that fails and not the
    // end of the field.
    const struct {
        const char* what;
        uint32_t flags;
        uint32_t size;
        std::vector<uint8_t> rest;
    } cases[] = {
        {"size near 2^31", clipevent::kMouseDown, 0x7FFFFFFB, {kMouseCode, 0}},
        {"negative size", clipevent::kMouseDown, 0x80000002, {kMouseCode, 0}},
        {"one byte past the end", clipevent::kMouseDown, 3, {kMouseCode, 0}},
        {"key press of size 0", clipevent::kKeyPress | clipevent::kMouseDown, 0, {kMouseCode, 0, 0, 0, 0}},
        {"no room for the size", clipevent::kMouseDown, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FieldWriter w{4, {}};
        w.flags(clipevent::kMouseDown | clipevent::kKeyPress);
        w.record(clipevent::kMouseDown, kLoadCode);  // a sound record first
        w.flags(c.flags);
        // In this one row the field stops right after the flags, so the four size bytes themselves
        // are missing.
        if (std::string(c.what) != "no room for the size")
            w.u32(c.size);
        w.bytes.insert(w.bytes.end(), c.rest.begin(), c.rest.end());
        const Field field(w.bytes);
        ClipActions* record = bind(field, 8);
        RecordingSink sink;
        // Still 1, because the sound record in front has already matched by the time the corrupt
        // one is met.
        EXPECT_EQ(record->queueForEvent(clipevent::kMouseDown, 0, false, nullptr, &sink), 1);
        EXPECT_EQ(sink.markers, std::vector<int>{kLoadCode}) << "the records before the corrupt one are queued";
        // Exactly one request: the walk ends at the corrupt record, since without a usable size
        // the start of the next one is unknown.
        EXPECT_EQ(sink.quits, 1);
    }
}

// A record without code (size 0, or a key byte alone) at the end of the
// field matches but queues nothing: its code would be read past the field.
TEST_F(ClipActionsRecordTest, ARecordWithoutCodeMatchesAndQueuesNothing)
{
    for (bool keyPress : {false, true}) {
        SCOPED_TRACE(keyPress ? "key byte alone" : "size 0");
        FieldWriter w{4, {}};
        w.flags(clipevent::kMouseDown | clipevent::kKeyPress);
        w.record(clipevent::kMouseDown, kMouseCode);
        w.flags(keyPress ? (clipevent::kKeyPress | clipevent::kMouseDown) : clipevent::kMouseDown);
        // A size of 1 is used up by the key byte and leaves no code. No end mark follows, so the
        // place where code would start is the end of the buffer.
        w.u32(keyPress ? 1 : 0);
        if (keyPress)
            w.bytes.push_back(13);
        const Field field(w.bytes);
        ClipActions* record = bind(field, 8);
        RecordingSink sink;
        // Without a key press the event is two bits joined, and sharing one of them with a record
        // is enough to match. With a key press the first record does not match, so the result of 1
        // comes from the record without code alone.
        EXPECT_EQ(record->queueForEvent(keyPress ? clipevent::kKeyPress : clipevent::kMouseUp | clipevent::kMouseDown,
                                        13, false, nullptr, &sink),
                  1);
        EXPECT_EQ(sink.markers, keyPress ? std::vector<int>{} : std::vector<int>{kMouseCode});
        EXPECT_EQ(sink.quits, 0);
    }
}

TEST_F(ClipActionsRecordTest, TheMaskAndTheLoadOrUnloadTestReadTheBlock)
{
    FieldWriter w{4, {}};
    // Load stands in the opening flags but has no record. The mask expected below includes it, so
    // it must come from these flags and not from the records.
    w.flags(clipevent::kLoad | clipevent::kUnload | clipevent::kMouseDown);
    w.record(clipevent::kMouseDown, kMouseCode);
    w.record(clipevent::kUnload, kLoadCode);
    w.flags(0);
    const Field field(w.bytes);
    ClipActions empty;
    EXPECT_EQ(empty.eventMask(), 0u);
    EXPECT_FALSE(empty.hasBlocks());
    ClipActions* record = bind(field, 8);
    EXPECT_EQ(record->eventMask(), clipevent::kLoad | clipevent::kUnload | clipevent::kMouseDown);
    RecordingSink sink;
    // Both bits are passed in one call to queue both records, which yields the code positions
    // needed to find their bytes.
    record->queueForEvent(clipevent::kMouseDown | clipevent::kUnload, 0, false, nullptr, &sink);
    ASSERT_EQ(sink.markers, (std::vector<int>{kMouseCode, kLoadCode}));
    // The position less the field's start of 100 is the offset in the buffer, which gives the
    // address the record itself uses for this code.
    const uint8_t* mouseCode = field.data.get() + (sink.positions[0] - 100);
    const uint8_t* unloadCode = field.data.get() + (sink.positions[1] - 100);
    // Rows with code pass -1 as the kind and are judged by the record the code lies in. Rows
    // without code are judged by the kind alone: 0 and 2 are kept, 1 is not. The start of the
    // field belongs to no record's code.
    const struct {
        const char* what;
        const uint8_t* code;
        int32_t kind;
        bool kept;
    } cases[] = {
        {"unload record's code", unloadCode, -1, true},
        {"mouse record's code", mouseCode, -1, false},
        {"code elsewhere", field.data.get(), -1, false},
        {"a Load handler", nullptr, 0, true},
        {"an Unload handler", nullptr, 2, true},
        {"another handler", nullptr, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(record->isLoadOrUnloadAction(c.code, c.kind), c.kept);
    }
    // A second block replaces the contents and never links to itself.
    record->addBlock(field.data.get(), 200, 200 + field.size, 0, 8, nullptr);
    // The block is a member of the record and is used again, so linking a new block behind the
    // first would make it point at itself and a walk would never end.
    EXPECT_EQ(record->first, &record->block);
    EXPECT_EQ(record->block.next, nullptr);
    EXPECT_EQ(record->block.position, 200);
}

TEST_F(ClipActionsRecordTest, EventIndexesNamesAndTheOncePerFrameRule)
{
    const struct {
        // A single bit gives its own number, as 0x20000 is 1 << 17 and gives 17. The last valid
        // bit is 21; bit 22, two bits together and no bit at all give -1.
        uint32_t event;
        int index;
    } indexes[] = {{0x1, 0}, {0x2, 1}, {0x20000, 17}, {0x200000, 21}, {0x3, -1}, {0, -1}, {0x400000, -1}};
    for (const auto& c : indexes)
        EXPECT_EQ(clipEventIndex(c.event), c.index) << c.event;

    const struct {
        // The match is exact: "onkeyup" differs from "onKeyUp" only in case and is refused, and so
        // are names such as "onLoadInit" that merely begin like a handler.
        const char* name;
        int index;
    } names[] = {{"onLoad", 0}, {"onKeyUp", 7}, {"onDragOut", 16}, {"onConstruct", 18},
                 {"onLoadInit", -1}, {"onChanged", -1}, {"onkeyup", -1}, {"nothing", -1}};
    for (const auto& c : names)
        EXPECT_EQ(clipEventIndexOfName(player.get(), player->internName(c.name)), c.index) << c.name;

    // Deliveries to a timeline between frames: EnterFrame clears the mask.
    const struct {
        const char* what;
        std::vector<uint32_t> events;
        std::vector<bool> delivered;
    } runs[] = {
        {"EnterFrame twice", {clipevent::kEnterFrame, clipevent::kEnterFrame}, {true, true}},
        {"Load twice", {clipevent::kLoad, clipevent::kLoad}, {true, false}},
        {"Load, EnterFrame, Load", {clipevent::kLoad, clipevent::kEnterFrame, clipevent::kLoad}, {true, true, true}},
        {"MouseDown always", {clipevent::kMouseDown, clipevent::kMouseDown}, {true, true}},
        {"KeyPress always", {clipevent::kKeyPress, clipevent::kKeyPress}, {true, true}},
        {"unknown and combined bits never", {0x400000, 0x3, 0}, {false, false, false}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        // One bit is kept for each event delivered since the last EnterFrame; each run starts with
        // none.
        uint32_t mask = 0;
        std::vector<bool> delivered;
        for (uint32_t event : r.events) {
            // The caller clears the mask, before it asks about the event. That is why the second
            // Load in "Load, EnterFrame, Load" is delivered, while in "Load twice" it is not.
            if (event == clipevent::kEnterFrame)
                mask = 0;
            const bool skip = clipEventAlreadyDelivered(mask, event);
            // Only a delivered event is marked. Unknown and combined bits are skipped even with an
            // empty mask, so they never reach the marking.
            if (!skip)
                markClipEventDelivered(&mask, event);
            delivered.push_back(!skip);
        }
        EXPECT_EQ(delivered, r.delivered);
    }
}

// Generated fields (both flag widths, sizes at every boundary, key-press
// records), mutated, through addBlock and queueForEvent for every event
// bit; the exact buffers let the address checker see any read outside.
TEST_F(ClipActionsRecordTest, GeneratedAndMutatedFieldsAreReadOnlyInsideTheField)
{
    const char* env = std::getenv("ZINTH_CLIP_ACTIONS_FUZZ_ITERATIONS");
    // At least one round is run, also when the variable is not a number and atoi gives 0.
    const int iterations = env ? std::max(1, std::atoi(env)) : 300;
    // The seed is fixed, so each run builds the same fields and a failure can be repeated.
    std::mt19937 random(175);
    int queued = 0;
    int quits = 0;
    for (int n = 0; n < iterations; ++n) {
        const int version = (n % 2) ? 5 : 8;
        FieldWriter w{version < 6 ? 2 : 4, {}};
        w.flags(random());
        const int records = static_cast<int>(random() % 5);
        for (int k = 0; k < records; ++k) {
            // About a third of the records are key presses joined with one of the 22 event bits;
            // the others get any 32 bits, unknown ones included.
            const uint32_t flags = (random() % 3 == 0) ? (clipevent::kKeyPress | (1u << (random() % 22))) : random();
            // Flags of zero are the end mark and would hide the records after them, so 1 is
            // written in their place.
            w.flags(flags ? flags : 1);
            const uint32_t codeSize = random() % 6;
            // The stated size is chosen apart from the code, which is codeSize bytes long in each
            // case. With 4 bytes of code and a stated 5, the record takes in the first byte of
            // what follows, and the walk goes on out of step.
            const uint32_t sizes[] = {codeSize, 0, 1, 0x7FFFFFFF, 0x7FFFFFFB, 0x80000000, 0xFFFFFFFF, codeSize + 1};
            w.u32(sizes[random() % std::size(sizes)]);
            for (uint32_t b = 0; b < codeSize; ++b)
                w.bytes.push_back(static_cast<uint8_t>(random()));
        }
        // Half of the fields lack the end mark, so the walk has to stop at the field's end by
        // itself.
        if (random() % 2)
            w.flags(0);
        // Mutations: flipped bytes, and a cut at any point.
        for (int m = static_cast<int>(random() % 3); m > 0 && !w.bytes.empty(); --m)
            w.bytes[random() % w.bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        // The new size runs from 0 to one less than the old, so the cut can fall inside flags,
        // size or code, or leave an empty field.
        if (!w.bytes.empty() && random() % 3 == 0)
            w.bytes.resize(random() % w.bytes.size());
        const Field field(w.bytes);
        ClipActions* record = bind(field, version);
        // Goes past the 22 known events to all 32 bits, as the random flags may have any of them
        // set.
        for (int bit = 0; bit < 32; ++bit) {
            RecordingSink sink;
            record->queueForEvent(1u << bit, static_cast<int32_t>(random() % 256), bit % 2 == 0, nullptr, &sink);
            for (int32_t position : sink.positions) {
                EXPECT_GE(position, 100);
                EXPECT_LT(position, 100 + field.size + 1);
            }
            queued += static_cast<int>(sink.markers.size());
            quits += sink.quits;
        }
        // The results of these two calls are not compared; they run so that their reads of the
        // field are checked too.
        record->eventMask();
        record->isLoadOrUnloadAction(field.data.get(), -1);
    }
    // The totals over all rounds make sure that the walk met both kinds of record; with none
    // queued, the position checks above would never have run.
    EXPECT_GT(queued, 0) << "the generator makes sound records";
    EXPECT_GT(quits, 0) << "and corrupt ones";
}

}  // namespace clip_actions_record_test
