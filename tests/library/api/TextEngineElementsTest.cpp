// The text-engine element tree as content builds it: the constructors, the
// links between groups, children and their text block, the acceptance of
// children, the tree operations with their range checks, the rotation rule,
// the raw text and text of groups, the requests for re-layout an element
// sends its block, and deep trees walked without recursion.
#include "tests/library/api/TextEngineFixture.h"

#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/ElementFormatObject.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/GroupElementObject.h"
#include "api/text/engine/TextElementObject.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <map>
#include <string>
#include <vector>

namespace text_engine_elements_test {

using namespace ::tolvane;

// A stand-in for the text block: which element is the content of which
// block, and the requests the elements made.
struct BlockRecord {
    // Keyed by the block object and filled by placeInBlock. A block that was never placed that way
    // has no entry, and recordedContent then answers null for it.
    std::map<ScriptObject*, ContentElementObject*> contents;
    // One line of text per request, in the order the elements sent them: "range 4 4" is an index
    // and a length, "from 0" an index only. Tests compare the whole vector, so an extra request or
    // a changed order fails them.
    std::vector<std::string> requests;
};
// The request callbacks are plain functions with no context argument, so they reach the running
// test's record through this pointer. They do not check it: it must be set for as long as
// kRecordingRequests is installed.
BlockRecord* g_record = nullptr;

ContentElementObject* recordedContent(ScriptObject* block)
{
    auto found = g_record->contents.find(block);
    return found == g_record->contents.end() ? nullptr : found->second;
}
// The block argument is dropped, so the record does not tell which block was asked. Tests that
// read the requests place a single root.
void recordRange(ScriptObject*, int32_t index, int32_t length)
{
    g_record->requests.push_back("range " + std::to_string(index) + " " + std::to_string(length));
}
void recordFrom(ScriptObject*, int32_t index)
{
    g_record->requests.push_back("from " + std::to_string(index));
}
// Filled by position: the content lookup, the range request, then the open-ended request. It lives
// at namespace scope because setBlockRequests is handed its address, which has to outlast every
// test.
const ContentElementObject::BlockRequests kRecordingRequests = {recordedContent, recordRange, recordFrom};

// Each test builds elements through the script-visible constructors and methods, while the
// requests that would go to a text block end up in a BlockRecord. This way the tree can be tested
// without laying out any text.
class TextEngineElements : public TextEngineFixture {
protected:
    // The record pointer is set before the callbacks are installed, so a request can never arrive
    // while g_record is null.
    void SetUp() override
    {
        TextEngineFixture::SetUp();
        g_record = &record;
        ContentElementObject::setBlockRequests(&kRecordingRequests);
    }
    // Undoes SetUp in reverse. The callbacks are taken out before g_record is cleared, and both
    // before the base class tears down, so an element touched during teardown cannot write through
    // a null record.
    void TearDown() override
    {
        ContentElementObject::setBlockRequests(nullptr);
        g_record = nullptr;
        TextEngineFixture::TearDown();
    }

    // Passes just the text and the format and leaves the constructor's other parameters at their
    // defaults. A null text atom is allowed and gives an element whose text reads as null.
    Atom textElement(Atom text, Atom format = kNullObjectAtom) { return make(kTextElementId, {text, format}); }
    Atom textElement(const char* text) { return textElement(str(text)); }
    Atom graphicElement() { return make(kGraphicElementId); }
    // A Vector.<ContentElement> of the values.
    Atom list(std::vector<Atom> values)
    {
        // The vector starts with length 0 and grows by one per push, so its length is the number
        // of values. Null entries go in as they are, which the refusal test relies on.
        ObjectVectorObject* v = VectorClass::of(toplevel)->newVector(byId(kContentElementId), 0);
        for (Atom a : values)
            v->push(&a, 1);
        return v->toAtom();
    }
    // No failure is passed on to make, so children the constructor refuses fail the test here. An
    // empty vector gives a group that keeps no list at all.
    Atom group(std::vector<Atom> children) { return make(kGroupElementId, {list(children)}); }
    // An unchecked cast: the atom must hold a content element. Use groupOf where the kind is in
    // doubt, since its dynamic_cast answers null for an element that is no group.
    ContentElementObject* element(Atom a) { return static_cast<ContentElementObject*>(atomToObject(a)); }
    GroupElementObject* groupOf(Atom a) { return dynamic_cast<GroupElementObject*>(atomToObject(a)); }
    // Puts the root into a block as its content (the block's own requests
    // replaced by the recording ones).
    ScriptObject* placeInBlock(Atom root)
    {
        ScriptObject* block = atomToObject(make(kTextBlockId));
        blocks.push_back(block->toAtom());
        // The record knows the content before the element learns of its block, so a lookup made
        // from within setTextBlock would already find it. Only the root is told; the tests then
        // read the block from its descendants.
        record.contents[block] = element(root);
        element(root)->setTextBlock(block);
        return block;
    }
    std::string raw(Atom e) { return textOf(read(e, "rawText")); }
    // Counted in characters of the block's raw text. An element that belongs to no block answers
    // -1.
    int32_t beginIndex(Atom e) { return core->atomToInt32(read(e, "textBlockBeginIndex")); }
    Atom childAt(Atom g, int32_t i) { return call(g, "getElementAt", {core->intToAtom(i)}); }
    int32_t count(Atom g) { return core->atomToInt32(read(g, "elementCount")); }
    Atom intArg(int32_t v) { return core->intToAtom(v); }
    // A null String reads as the null string atom.
    static bool isNull(Atom a) { return a == kNullObjectAtom || a == kNullStringAtom; }

    // A member, so each test starts with an empty record: the test framework builds a new fixture
    // object for every test.
    BlockRecord record;
    std::vector<Atom> blocks;
};

// Runs the four tree operations in a row on one root, each starting from the children the previous
// one left. The raw text must read the same after each step, while the links and begin indices
// move.
TEST_F(TextEngineElements, ABlocksContentIsSplitGroupedUngroupedAndMerged)
{
    const Atom hello = textElement("Hello");
    const Atom picture = graphicElement();
    const Atom world = textElement(" world");
    const Atom root = group({hello, picture, world});
    ScriptObject* block = placeInBlock(root);
    // The raw text holds this one character in place of a graphic. It takes three bytes in UTF-8
    // but one index, so " world" begins at 6 (five letters and the picture), not at 8.
    const std::string mark = "\xEF\xB7\xAF";  // U+FDEF in UTF-8
    EXPECT_EQ(raw(root), "Hello" + mark + " world");
    // Unlike the raw text, the text leaves the graphic out altogether.
    EXPECT_EQ(textOf(read(root, "text")), "Hello world");
    EXPECT_EQ(beginIndex(root), 0);
    EXPECT_EQ(beginIndex(hello), 0);
    EXPECT_EQ(beginIndex(picture), 5);
    EXPECT_EQ(beginIndex(world), 6);
    EXPECT_EQ(read(world, "groupElement"), root);
    EXPECT_EQ(read(world, "textBlock"), block->toAtom());

    // Split "Hello" at 2: "He" in front, the split element keeps "llo".
    EXPECT_EQ(call(root, "splitTextElement", {intArg(0), intArg(2)}), hello);
    // The call answers the split element, not the new one. The new element is inserted in front of
    // it at the same child index, so it has to be fetched from the group.
    const Atom he = childAt(root, 0);
    EXPECT_EQ(raw(he), "He");
    EXPECT_EQ(raw(hello), "llo");
    EXPECT_EQ(count(root), 4);
    EXPECT_EQ(read(he, "groupElement"), root);
    EXPECT_EQ(read(he, "textBlock"), block->toAtom());
    // The two letters of "He" now come first, so "llo" begins at 2 and the picture still at 2 + 3
    // = 5.
    EXPECT_EQ(beginIndex(hello), 2);
    EXPECT_EQ(beginIndex(picture), 5);
    EXPECT_EQ(raw(root), "Hello" + mark + " world");

    // Group "llo" and the picture.
    const Atom inner = call(root, "groupElements", {intArg(1), intArg(3)});
    ASSERT_TRUE(isNonNullObject(inner));
    // The end is exclusive: (1, 3) takes children 1 and 2 out of four and puts one group in their
    // place, leaving "He", the new group and " world".
    EXPECT_EQ(count(root), 3);
    EXPECT_EQ(read(hello, "groupElement"), inner);
    EXPECT_EQ(read(picture, "groupElement"), inner);
    EXPECT_EQ(read(inner, "groupElement"), root);
    EXPECT_EQ(read(picture, "textBlock"), block->toAtom());
    // A group begins where its first child does, so the new level shifts no index.
    EXPECT_EQ(beginIndex(inner), 2);
    EXPECT_EQ(beginIndex(picture), 5);
    EXPECT_EQ(raw(root), "Hello" + mark + " world");

    // Ungroup it again: its children come back to the root.
    call(root, "ungroupElements", {intArg(1)});
    EXPECT_EQ(count(root), 4);
    EXPECT_EQ(read(hello, "groupElement"), root);
    EXPECT_EQ(read(inner, "groupElement"), kNullObjectAtom);
    EXPECT_EQ(read(inner, "textBlock"), kNullObjectAtom);
    EXPECT_EQ(read(hello, "textBlock"), block->toAtom());
    EXPECT_EQ(count(inner), 2) << "the removed group keeps its own list";
    EXPECT_EQ(beginIndex(picture), 5);
    EXPECT_EQ(record.requests.size(), 0u) << "split, group and ungroup keep the text: no re-layout";

    // Merge "He" and "llo".
    EXPECT_EQ(call(root, "mergeTextElements", {intArg(0), intArg(2)}), he);
    // The first element of the range takes the joined text and is the answer. The others leave the
    // group, which is why "llo" has neither a group nor a block below.
    EXPECT_EQ(raw(he), "Hello");
    EXPECT_EQ(count(root), 3);
    EXPECT_EQ(read(hello, "groupElement"), kNullObjectAtom);
    EXPECT_EQ(read(hello, "textBlock"), kNullObjectAtom);
    // The detached element still has its text, but without a block it has no position.
    EXPECT_EQ(beginIndex(hello), -1);
    EXPECT_EQ(beginIndex(picture), 5);
    EXPECT_EQ(beginIndex(world), 6);
    EXPECT_EQ(raw(root), "Hello" + mark + " world");
    EXPECT_EQ(record.requests, std::vector<std::string>{"from 0"}) << "the merged text lays out again";
    EXPECT_EQ(core->atomToInt32(call(root, "getElementIndex", {world})), 2);
    // An element that is no child of the group is answered with -1, not with an error.
    EXPECT_EQ(core->atomToInt32(call(root, "getElementIndex", {hello})), -1);
}

TEST_F(TextEngineElements, RangesAreCheckedBeforeAnyChangeReversedOnesIncluded)
{
    // All cases run on a group of two children, "ab" and "cd". replaceElements takes an empty
    // range, even (2, 2) at the end, and lets (5, 5) pass when there is no list to insert. Merging
    // and grouping need at least one child, so (1, 1) or (2, 2) is refused. For splitTextElement
    // the second number is a character index: 5 lies past "ab".
    const struct {
        const char* method;
        int32_t begin;
        int32_t end;
        bool withList;
        int32_t id;  // 0: no error
    } cases[] = {
        {"replaceElements", 5, 5, false, 0},   {"replaceElements", 0, 3, false, 2006},
        {"replaceElements", 2, 1, false, 2006}, {"replaceElements", 1, 0, true, 2006},
        {"replaceElements", -1, 1, false, 2006}, {"replaceElements", 2, 2, true, 0},
        {"mergeTextElements", 1, 1, false, 2006}, {"mergeTextElements", 1, 0, false, 2006},
        {"mergeTextElements", 0, 3, false, 2006}, {"mergeTextElements", 2, 2, false, 2006},
        {"groupElements", 1, 0, false, 2006},   {"groupElements", 2, 2, false, 2006},
        {"splitTextElement", 0, 5, false, 2006}, {"splitTextElement", 2, 0, false, 2006},
        {"ungroupElements", 2, 0, false, 2006},
    };
    for (const auto& c : cases) {
        // New elements and a new group for each case, so an accepted call cannot change what the
        // next case starts from.
        const Atom a = textElement("ab");
        const Atom b = textElement("cd");
        const Atom g = group({a, b});
        // The argument count depends on the method: ungroupElements takes one index,
        // replaceElements two and a list, the others two.
        std::vector<Atom> args{intArg(c.begin)};
        if (std::string(c.method) != "ungroupElements")
            args.push_back(intArg(c.end));
        if (std::string(c.method) == "replaceElements")
            args.push_back(c.withList ? list({textElement("x")}) : kNullObjectAtom);
        Failure failure;
        const Atom answer = call(g, c.method, args, &failure);
        const std::string what = std::string(c.method) + "(" + std::to_string(c.begin) + ", " + std::to_string(c.end) + ")";
        if (c.id == 0) {
            EXPECT_FALSE(failure.raised) << what << ": " << failure.message;
            if (!c.withList) {
                EXPECT_EQ(answer, kNullObjectAtom) << what;
            }
            continue;
        }
        EXPECT_EQ(failure.className, "RangeError") << what;
        EXPECT_EQ(failure.id, c.id) << what;
        // Count, text and the first child's link together show that the range was checked before
        // anything was taken out: a call that failed halfway would leave one of them changed.
        EXPECT_EQ(count(g), 2) << what;
        EXPECT_EQ(raw(g), "abcd") << what;
        EXPECT_EQ(read(a, "groupElement"), g) << what;
    }
}

TEST_F(TextEngineElements, AGroupRefusesChildrenItCannotTake)
{
    const Atom other = textElement("o");
    // A group that is itself free but holds a child. It is acceptable as a child, so in the last
    // case only the second entry, already held by this group, can cause the refusal.
    const Atom held = group({other});
    const Atom content = textElement("c");
    // This element has no group, so being the content of a block is the only reason to refuse it.
    placeInBlock(content);
    const Atom twice = textElement("t");
    const Atom parent = group({});
    const Atom g = group({textElement("k")});
    // Builds a chain from the top down: grandparent holds parent, parent holds g, g holds "k". The
    // grandparent belongs to no group, so only a walk up from g can tell that adding it would
    // close a cycle.
    EXPECT_EQ(call(parent, "replaceElements", {intArg(0), intArg(0), list({g})}), kNullObjectAtom);
    ASSERT_EQ(read(g, "groupElement"), parent);
    const Atom grandparent = group({parent});
    ASSERT_EQ(read(parent, "groupElement"), grandparent);
    const struct {
        const char* what;
        std::vector<Atom> children;
    } refused[] = {
        {"the same element twice", {twice, twice}},
        {"the group itself", {g}},
        {"an element of another group", {other}},
        {"a text block's content", {content}},
        {"its own root (a cycle)", {grandparent}},
        {"a null entry", {textElement("n"), kNullObjectAtom}},
        {"a free group, then an element of another group", {held, other}},
    };
    for (const auto& r : refused) {
        // One Failure serves both calls. Each call overwrites it whole, so the second check cannot
        // pass on what the first one left.
        Failure failure;
        call(g, "setElements", {list(r.children)}, &failure);
        EXPECT_EQ(failure.className, "ArgumentError") << r.what;
        EXPECT_EQ(failure.id, 2004) << r.what;
        EXPECT_EQ(count(g), 1) << r.what;
        EXPECT_EQ(raw(g), "k") << r.what;
        // (0, 1) is a valid range for the single child, so the error must come from the list:
        // 2004, not the 2006 of a bad range.
        call(g, "replaceElements", {intArg(0), intArg(1), list(r.children)}, &failure);
        EXPECT_EQ(failure.id, 2004) << r.what << " (replaceElements)";
        EXPECT_EQ(raw(g), "k") << r.what;
    }
    // Neither may keep a link from the refused lists. A check that linked the entries one by one
    // as it went would leave "t" with a group here.
    EXPECT_EQ(read(twice, "groupElement"), kNullObjectAtom);
    EXPECT_EQ(read(grandparent, "groupElement"), kNullObjectAtom);
    // An empty list leaves the children; a null one drops the list.
    call(g, "setElements", {list({})});
    EXPECT_EQ(count(g), 1);
    call(g, "setElements", {kNullObjectAtom});
    EXPECT_EQ(count(g), 0);
    EXPECT_TRUE(isNull(read(g, "rawText")));
    // With no list, (0, 0) takes the new list whole and answers null.
    EXPECT_EQ(call(g, "replaceElements", {intArg(0), intArg(0), list({twice})}), kNullObjectAtom);
    EXPECT_EQ(count(g), 1);
    EXPECT_EQ(read(twice, "groupElement"), g);
    Failure failure;
    // A group without children has only the empty range (0, 0) inside it, so an end of 1 is
    // already out of range.
    call(group({}), "replaceElements", {intArg(0), intArg(1), kNullObjectAtom}, &failure);
    EXPECT_EQ(failure.id, 2006);
}

TEST_F(TextEngineElements, RawTextCountsAGraphicAsOneCharacter)
{
    const Atom picture = graphicElement();
    const Atom ab = textElement("ab");
    const Atom g = group({picture, ab});
    // The literal is written in two parts because a hex escape takes every hex digit that follows:
    // "ab" directly after \xAF would be read as part of the number.
    EXPECT_EQ(raw(g), "\xEF\xB7\xAF" "ab");
    EXPECT_EQ(textOf(read(g, "text")), "ab");
    // Three characters, though the same text takes five bytes in UTF-8.
    EXPECT_EQ(groupOf(g)->rawTextLength(), 3);
    EXPECT_EQ(call(g, "getElementAtCharIndex", {intArg(0)}), picture);
    EXPECT_EQ(call(g, "getElementAtCharIndex", {intArg(1)}), ab);
    EXPECT_EQ(call(g, "getElementAtCharIndex", {intArg(2)}), ab);
    // The raw text has the indices 0 to 2. The length itself, 3, is already outside.
    for (int32_t bad : {3, -1}) {
        Failure failure;
        call(g, "getElementAtCharIndex", {intArg(bad)}, &failure);
        EXPECT_EQ(failure.id, 2006) << bad;
    }
    // Split at 0 puts an empty element in front and keeps the text.
    EXPECT_EQ(call(g, "splitTextElement", {intArg(1), intArg(0)}), ab);
    EXPECT_EQ(raw(childAt(g, 1)), "");
    EXPECT_EQ(raw(ab), "ab");
    Failure failure;
    // The children are now the picture, the empty element and "ab", so the calls below use child
    // indices 0 and 2 on this new list. The indices are in range where an ArgumentError is
    // expected, which leaves the kind of the element as the cause.
    call(g, "splitTextElement", {intArg(0), intArg(0)}, &failure);
    EXPECT_EQ(failure.className, "ArgumentError") << "a graphic is not split";
    // "ab" can be split at 0 or 1. At 2, its length, the split is refused, although a split at 0
    // was accepted above.
    call(g, "splitTextElement", {intArg(2), intArg(2)}, &failure);
    EXPECT_EQ(failure.id, 2006) << "the split index must lie inside the text";
    call(g, "mergeTextElements", {intArg(0), intArg(2)}, &failure);
    EXPECT_EQ(failure.className, "ArgumentError") << "a graphic is not merged";
    call(g, "ungroupElements", {intArg(0)}, &failure);
    EXPECT_EQ(failure.className, "ArgumentError") << "only a group is ungrouped";
}

TEST_F(TextEngineElements, AGroupsTextFollowsItsChildrensValues)
{
    const Atom null = kNullObjectAtom;
    // In these cases letters found anywhere win: "a", null, "b" reads "ab". Without letters the
    // last child decides: null text or a listless group makes the whole null, while an empty text
    // or a graphic makes it empty.
    const struct {
        const char* what;
        std::vector<Atom> children;
        const char* text;  // nullptr: null
    } cases[] = {
        {"an empty list (the group keeps no list)", {}, nullptr},
        {"a null text last", {textElement(str("")), textElement(null)}, nullptr},
        {"an empty text last", {textElement(null), textElement(str(""))}, ""},
        {"a null text between", {textElement("a"), textElement(null), textElement("b")}, "ab"},
        {"a graphic last", {textElement(null), graphicElement()}, ""},
        {"a listless group last", {textElement(str("")), make(kGroupElementId)}, nullptr},
        {"nested text", {group({textElement("x"), group({textElement("y")})}), textElement("z")}, "xyz"},
    };
    for (const auto& c : cases) {
        const Atom g = group(c.children);
        const Atom value = read(g, "text");
        // Null is tested on the atom itself, since textOf would turn it into ordinary text first.
        if (!c.text)
            EXPECT_TRUE(isNull(value)) << c.what;
        else
            EXPECT_EQ(textOf(value), c.text) << c.what;
    }
    EXPECT_TRUE(isNull(read(make(kGroupElementId), "text")));
    EXPECT_EQ(count(make(kGroupElementId)), 0);
}

TEST_F(TextEngineElements, RotationIsRefusedUnderARotatedGroupAndOverRotatedText)
{
    const Atom child = textElement("a");
    const Atom g = group({child});
    ASSERT_FALSE(write(g, "textRotation", str("rotate90")).raised);
    // "rotate0" is what the child already has and is refused as well: the rotated group above
    // rules out any write, whatever the value.
    for (const char* value : {"rotate0", "rotate90"}) {
        const Failure f = write(child, "textRotation", str(value));
        EXPECT_EQ(f.className, "ArgumentError") << value;
        EXPECT_EQ(f.id, 2004) << value;
    }
    // A rotated text element cannot join a rotated group.
    const Atom turned = textElement("t");
    ASSERT_FALSE(write(turned, "textRotation", str("rotate180")).raised);
    Failure failure;
    // (1, 1) is a valid place after the only child, so 2004 comes from the rotations and not from
    // the range.
    call(g, "replaceElements", {intArg(1), intArg(1), list({turned})}, &failure);
    EXPECT_EQ(failure.id, 2004);
    // A group holding rotated text takes no rotation of its own.
    const Atom holder = group({group({turned})});
    for (const char* value : {"rotate0", "rotate270"})
        EXPECT_EQ(write(holder, "textRotation", str(value)).id, 2004) << value;
    // "auto" is a valid rotation for an ElementFormat but not for an element. A null value raises
    // a TypeError with another id than an unknown string does.
    const struct {
        Atom value;
        const char* error;
        int32_t id;
    } refused[] = {{str("auto"), "ArgumentError", 2008}, {str("rotate45"), "ArgumentError", 2008},
                   {kNullObjectAtom, "TypeError", 2007}};
    for (const auto& r : refused) {
        const Failure f = write(textElement("x"), "textRotation", r.value);
        EXPECT_EQ(f.className, r.error);
        EXPECT_EQ(f.id, r.id);
        EXPECT_NE(f.message.find("textRotation"), std::string::npos) << f.message;
    }
    EXPECT_EQ(textOf(read(turned, "textRotation")), "rotate180");
}

TEST_F(TextEngineElements, TheRotatedGroupTestWalksUpToTheFirstRotatedElement)
{
    // Hides the fixture's element within this test and uses a checked cast, so a wrong object
    // would arrive as null.
    auto element = [](Atom value) { return dynamic_cast<ContentElementObject*>(atomToObject(value)); };
    EXPECT_FALSE(ContentElementObject::hasRotatedGroup(nullptr));
    // An unrotated element in an unrotated group inside a group turned by 90.
    const Atom leaf = textElement("a");
    const Atom inner = group({leaf});
    const Atom outer = group({inner});
    EXPECT_FALSE(ContentElementObject::hasRotatedGroup(element(leaf)));
    // The outer group can still be turned after it was filled, because no text below it has a
    // rotation. The same leaf then answers differently with nothing about itself changed.
    ASSERT_FALSE(write(outer, "textRotation", str("rotate90")).raised);
    EXPECT_TRUE(ContentElementObject::hasRotatedGroup(element(leaf)));
    EXPECT_TRUE(ContentElementObject::hasRotatedGroup(element(outer)));
    // The element's own rotation counts when the walk starts at it.
    const Atom alone = textElement("b");
    ASSERT_FALSE(write(alone, "textRotation", str("rotate180")).raised);
    EXPECT_TRUE(ContentElementObject::hasRotatedGroup(element(alone)));
}

TEST_F(TextEngineElements, ElementsInABlockAskItToLayOutAgain)
{
    const Atom a = textElement("abc");
    const Atom picture = graphicElement();
    const Atom b = textElement("defg");
    // The raw text is "abc", the picture and "defg": the elements begin at 0, 3 and 4 and are 3, 1
    // and 4 characters long. The requests below are built from these numbers.
    const Atom root = group({a, picture, b});
    placeInBlock(root);
    const Atom format = make(kElementFormatId);
    ASSERT_FALSE(write(b, "elementFormat", format).raised);
    EXPECT_EQ(textOf(read(format, "locked")), "true") << "an element locks its format";
    ASSERT_FALSE(write(b, "textRotation", str("rotate90")).raised);
    ASSERT_FALSE(write(picture, "elementWidth", num(-3)).raised);
    ASSERT_FALSE(write(picture, "elementHeight", num(std::nan(""))).raised);
    ASSERT_FALSE(write(a, "text", str("xy")).raised);
    call(b, "replaceText", {intArg(1), intArg(2), str("Z")});
    call(root, "replaceElements", {intArg(1), intArg(2), list({textElement("Q")})});
    call(root, "setElements", {list({textElement("R")})});
    // Format, rotation and size changes ask for the element's own range: 4 4 for "defg", 3 1 for
    // the picture. Text changes ask from their first changed character on. After "xy" the last
    // element begins at 3, so replacing its character 1 gives 3 + 1 = 4, and the picture replaced
    // next begins at 2.
    const std::vector<std::string> want = {"range 4 4", "range 4 4", "range 3 1", "range 3 1",
                                           "from 0",    "from 4",    "from 2",    "from 0"};
    EXPECT_EQ(record.requests, want);
    EXPECT_EQ(numberOf(read(picture, "elementWidth")), -3) << "stored unchecked";
    EXPECT_EQ(read(picture, "groupElement"), kNullObjectAtom) << "replaced elements are detached";
    EXPECT_EQ(read(a, "groupElement"), root) << "setElements does not detach the old children";
    // Outside a block nothing is asked.
    record.requests.clear();
    const Atom free = textElement("free");
    call(free, "replaceText", {intArg(0), intArg(1), str("F")});
    ASSERT_FALSE(write(free, "elementFormat", make(kElementFormatId)).raised);
    EXPECT_TRUE(record.requests.empty());
}

TEST_F(TextEngineElements, ReplaceTextChecksItsRangeBeforeChangingAnything)
{
    const Atom null = kNullObjectAtom;
    // The range must satisfy 0 <= begin <= end <= length. A null text counts as length 0, so (0,
    // 0) fits and (0, 1) does not. (3, 3) on "abc" appends. A null replacement inserts nothing,
    // and removing all of "abc" with it leaves an empty text, not a null one.
    const struct {
        Atom initial;
        int32_t begin;
        int32_t end;
        Atom replacement;
        const char* reads;  // nullptr: null
        bool refused;
    } cases[] = {
        {str("abcdef"), 4, 2, str("X"), "abcdef", true}, {str("abcdef"), 2, 4, str("X"), "abXef", false},
        {null, 0, 0, str("x"), "x", false},              {null, 0, 1, str("x"), nullptr, true},
        {str("abc"), 3, 3, str(""), "abc", false},       {str("abc"), 1, 1, null, "abc", false},
        {str("abc"), 3, 3, str("de"), "abcde", false},   {str("abc"), -1, 2, str("x"), "abc", true},
        {str("abc"), 0, 4, str("x"), "abc", true},       {str("abc"), 0, 3, null, "", false},
    };
    for (const auto& c : cases) {
        const Atom e = textElement(c.initial);
        Failure failure;
        call(e, "replaceText", {intArg(c.begin), intArg(c.end), c.replacement}, &failure);
        EXPECT_EQ(failure.raised, c.refused) << c.begin << ", " << c.end;
        if (c.refused) {
            EXPECT_EQ(failure.className, "RangeError");
            EXPECT_EQ(failure.id, 2006);
        }
        const Atom text = read(e, "text");
        // The refused call on a null text must leave it null and not turn it into an empty string.
        if (!c.reads)
            EXPECT_TRUE(isNull(text)) << c.begin << ", " << c.end;
        else
            EXPECT_EQ(textOf(text), c.reads) << c.begin << ", " << c.end;
    }
}

TEST_F(TextEngineElements, ConstructorsHaveTheirDefaults)
{
    Failure failure;
    // ContentElement is only a base for the concrete elements. Constructing it directly raises an
    // error that names the class.
    make(kContentElementId, {}, &failure);
    EXPECT_EQ(failure.className, "ArgumentError");
    EXPECT_EQ(failure.id, 2012);
    EXPECT_NE(failure.message.find("ContentElement"), std::string::npos) << failure.message;
    const Atom picture = graphicElement();
    EXPECT_EQ(numberOf(read(picture, "elementWidth")), 15);
    EXPECT_EQ(numberOf(read(picture, "elementHeight")), 15);
    EXPECT_EQ(read(picture, "graphic"), kNullObjectAtom);
    EXPECT_EQ(textOf(read(picture, "textRotation")), "rotate0");
    // Undefined, not null as for the object properties beside it: nothing has been stored there
    // yet.
    EXPECT_EQ(read(picture, "userData"), kUndefinedAtom);
    EXPECT_EQ(read(picture, "textBlock"), kNullObjectAtom);
    EXPECT_EQ(beginIndex(picture), -1);
    const Atom text = make(kTextElementId);
    EXPECT_TRUE(isNull(read(text, "text")));
    EXPECT_TRUE(isNull(read(text, "rawText")));
    EXPECT_EQ(read(text, "elementFormat"), kNullObjectAtom);
    EXPECT_EQ(count(make(kGroupElementId)), 0);
    // The fourth argument is the rotation. The constructor refuses an unknown value with the same
    // id as the setter does.
    make(kTextElementId, {str("x"), kNullObjectAtom, kNullObjectAtom, str("sideways")}, &failure);
    EXPECT_EQ(failure.id, 2008);
    // A root in a block begins at 0; its child too; a child of a free root at -1.
    const Atom child = textElement("c");
    const Atom root = group({textElement("ab"), child});
    EXPECT_EQ(beginIndex(child), -1);
    placeInBlock(root);
    EXPECT_EQ(beginIndex(root), 0);
    // The child comes after the two letters of "ab".
    EXPECT_EQ(beginIndex(child), 2);
}

TEST_F(TextEngineElements, DeepTreesAreWalkedWithoutRecursion)
{
    // Each group holds the previous one and a one-letter text: 50,000 levels.
    constexpr int32_t kDepth = 50000;
    // CPU time of this thread, so other load on the machine does not count against the limit
    // below.
    const double start = testsupport::threadCpuSeconds();
    const Atom leaf = textElement("z");
    Atom top = leaf;
    // Each new group has one child, the previous top, so the tree is a single chain and the only
    // text in it is the "z" at the bottom. One native call per level would need 50,000 nested
    // frames.
    for (int32_t i = 0; i < kDepth; ++i)
        top = group({top});
    GroupElementObject* root = groupOf(top);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->rawTextLength(), 1);
    EXPECT_EQ(raw(top), "z");
    EXPECT_EQ(textOf(read(top, "text")), "z");
    ScriptObject* block = placeInBlock(top);
    EXPECT_EQ(read(leaf, "textBlock"), block->toAtom()) << "the block reaches the deepest element";
    EXPECT_EQ(beginIndex(leaf), 0);
    // A rotation at the bottom is found from the top, and refused below it.
    Failure refused = write(top, "textRotation", str("rotate90"));
    // Accepted because the leaf is not rotated, which takes a look down the whole chain. The write
    // to the leaf afterwards is refused, with the rotated group all the way at the top.
    EXPECT_FALSE(refused.raised);
    refused = write(leaf, "textRotation", str("rotate90"));
    EXPECT_EQ(refused.id, 2004) << "the rotated root is found up the chain";
    const double seconds = testsupport::threadCpuSeconds() - start;
    // A generous limit meant for the order of growth, not for speed: a walk over the whole chain
    // at each of the 50,000 constructions would add up to about 1.25 billion steps. The factor
    // allows for slower sanitizer builds.
    EXPECT_LT(seconds, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace text_engine_elements_test

