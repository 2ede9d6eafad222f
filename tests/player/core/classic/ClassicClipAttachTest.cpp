// attachMovie and createEmptyMovieClip's shared body: the display depth,
// the version-5 rules, the reserved limit, the replaced child, the shared
// empty-clip character and the result.
#include "tests/player/core/classic/ClassicClipMovie.h"

#include <climits>

namespace {

// Runs attachMovieClip inside a script native and checks both of its outcomes, the node it made
// and the result it left for the script. Each table row picks the movie version and the call form,
// and the fixture builds its movie from that version. The table test first fills the target depth,
// so that one pass shows either a replacement or an untouched child. A second suite, fixed at
// version 8, covers the shared character, refused arguments and the init object.
struct AttachCase {
    const char* label;
    int version;
    bool librarySymbol;
    // Passed only when librarySymbol is true; the empty-clip form has no symbol argument, so its
    // rows leave this blank.
    const char* identifier;
    int32_t scriptDepth;
    bool placed;
    // Separate from placed because a version 5 call makes the clip yet answers undefined. A row
    // that sets this must set placed too, since the check compares the handle with the made node's
    // thread.
    bool answered;
};

class ClipAttachTest : public ClassicClipMovieTest, public ::testing::WithParamInterface<AttachCase> {
protected:
    int version() const override { return GetParam().version; }
    // attachMovieClip run as a native of the movie's timeline: its answer
    // and the node it made.
    ScriptAtom attach(bool librarySymbol, std::vector<ScriptAtom> args, SObject** made = nullptr)
    {
        ScriptObject* fn = function([librarySymbol, made](NativeCallInfo& c) {
            // The node comes back as the return value and the script's answer through c.result, so
            // the wrapper hands out both. A refusal overwrites *made with null.
            SObject* node = attachMovieClip(&c, librarySymbol, c.thread);
            if (made)
                *made = node;
            return c.result;
        });
        return call(ScriptAtom::object(fn), root, std::move(args));
    }
};

TEST_P(ClipAttachTest, EdgeTable)
{
    const AttachCase& c = GetParam();
    // Held in 64 bits so that adding the offset to a script depth near INT32_MAX cannot wrap.
    const int64_t stored = storedDepthOf(c.scriptDepth);
    // A clip already at the depth shows whether a refusal left it.
    SObject* before = nullptr;
    const bool fits = stored >= INT32_MIN && stored <= INT32_MAX;
    // Stored depth 1 already holds the fixture's clip "a". If this first attach is itself refused,
    // before stays null and the check for a surviving child is skipped.
    if (fits && stored != 1)
        attach(false, {str("old"), i(c.scriptDepth)}, &before);
    SObject* made = nullptr;
    std::vector<ScriptAtom> args = c.librarySymbol ? std::vector<ScriptAtom>{str(c.identifier), str("fresh"), num(c.scriptDepth)}
                                                   : std::vector<ScriptAtom>{str("fresh"), num(c.scriptDepth)};
    const ScriptAtom answer = attach(c.librarySymbol, args, &made);
    EXPECT_EQ(made != nullptr, c.placed);
    if (c.placed) {
        EXPECT_EQ(made->depth, stored);
        EXPECT_EQ(childAt(static_cast<int32_t>(stored)), made) << "the old child is replaced";
        EXPECT_EQ(text(made->name.atom()), "fresh");
        EXPECT_TRUE((made->flags & SObject::PlacedByScript) != 0);
        EXPECT_EQ(made->character->m_id, c.librarySymbol ? kClipSquareId : kEmptyClipCharacterId);
    } else if (before) {
        // In the NotExported row, "old" is placed at script depth 7, then "circle", which the
        // library does not export, is refused; the same node must still be there.
        EXPECT_EQ(childAt(static_cast<int32_t>(stored)), before) << "a refusal leaves the child";
    }
    if (c.answered) {
        ASSERT_EQ(answer.typeCode(), ScriptAtom::kTypeHandle);
        EXPECT_EQ(answer.toDisplayObject(), made->thread.value());
    } else {
        EXPECT_TRUE(answer.isUndefined());
    }
}

// The limit is a stored depth, so the offset is taken off to get the script argument that lands
// exactly on it; one more is the first refused depth.
constexpr int32_t kHighestScriptDepthArg = static_cast<int32_t>(kHighestScriptDepth - kScriptDepthOffset);

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipAttachTest,
    ::testing::Values(AttachCase{"EmptyAtFive", 8, false, "", 5, true, true},
                      AttachCase{"SymbolAtFive", 8, true, "square", 5, true, true},
                      AttachCase{"TimelineDepthVersion6", 6, true, "square", -16385, false, false},
                      AttachCase{"TimelineDepthVersion5", 5, true, "square", -16385, true, false},
                      AttachCase{"ReservedLimit", 8, true, "square", kHighestScriptDepthArg, true, true},
                      AttachCase{"PastReservedLimit", 8, true, "square", kHighestScriptDepthArg + 1, false, false},
                      AttachCase{"NotExported", 8, true, "circle", 7, false, false},
                      AttachCase{"Version5Answer", 5, true, "square", 3, true, false},
                      AttachCase{"DepthNear2To31", 8, true, "square", INT32_MAX, false, false},
                      AttachCase{"EmptyNear2To31", 8, false, "", INT32_MAX, false, false}),
    [](const ::testing::TestParamInfo<AttachCase>& info) { return std::string(info.param.label); });

// A type of its own keeps these tests from running once for every row of the edge table.
class ClipAttachVersion8Test : public ClipAttachTest {};

TEST_P(ClipAttachVersion8Test, EmptyClipsShareOneCharacter)
{
    SObject* first = nullptr;
    SObject* second = nullptr;
    attach(false, {str("e1"), i(1)}, &first);
    attach(false, {str("e2"), i(2)}, &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Compares pointers, so two separate characters with equal contents would fail.
    EXPECT_EQ(first->character, second->character);
    EXPECT_EQ(first->character, CharacterDictionary::find(movie, kEmptyClipCharacterId));
    EXPECT_EQ(first->character->m_type, SCharacter::kSprite);
}

TEST_P(ClipAttachVersion8Test, RefusedArguments)
{
    SObject* made = nullptr;
    // Too few arguments for each form.
    EXPECT_TRUE(attach(true, {str("square"), str("x")}, &made).isUndefined());
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(attach(false, {str("x")}, &made).isUndefined());
    EXPECT_EQ(made, nullptr);
    // Without a target timeline.
    ScriptObject* fn = function([&made](NativeCallInfo& c) {
        // The arguments are complete here, which leaves the null timeline as the only reason to
        // refuse.
        made = attachMovieClip(&c, true, nullptr);
        return c.result;
    });
    EXPECT_TRUE(call(ScriptAtom::object(fn), root, {str("square"), str("x"), i(1)}).isUndefined());
    EXPECT_EQ(made, nullptr);
    // The init object's members land on the new clip.
    ScriptObject* init = newObject();
    set(init, "speed", i(9));
    const ScriptAtom clip = attach(true, {str("square"), str("withInit"), i(4), ScriptAtom::object(init)}, &made);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(number(get(clip.toScriptObject(), "speed")), 9);
}

// Only the version of this row is read; the other fields are fillers.
INSTANTIATE_TEST_SUITE_P(Version8, ClipAttachVersion8Test,
                         ::testing::Values(AttachCase{"v8", 8, false, "", 0, false, false}),
                         [](const ::testing::TestParamInfo<AttachCase>&) { return std::string("v8"); });

}  // namespace
