// Display objects of timeline-placed symbols that have script classes, on a
// movie built with the test's SWF writer and a generated script block,
// played headless through CorePlayer::tick: the order in which constructors,
// "added"/"addedToStage" and frame scripts run, the named children bound to
// and unbound from the document's properties, and what display objects
// report to their display list. Also the classic side of a placed clip:
// its clip actions queued for clip events, the update mark of a clip placed
// by script and the classic NetConnection constructor.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coreconstruct.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/Exception.h"
#include "api/events/EventDispatcherObject.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/display/actions/ActionList.h"
#include "player/display/node/SObject.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/abc/AbcLoader.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace timeline_construction_test {

constexpr uint16_t kKidSprite = 1;

// Frame 1 places a Kid named "kid" at depth 1, frame 2 one named "late" at
// depth 2, frame 3 places nothing; the timeline loops.
std::vector<uint8_t> constructionMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    swftest::DefineSprite kid;
    kid.id = kKidSprite;
    kid.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(kid));
    b.add(swftest::doAbc2(0, "coreconstruct", stub));
    const swftest::AssetEntry entries[] = {{0, "Stagehand"}, {kKidSprite, "Kid"}};
    b.add(swftest::symbolClass(entries));
    swftest::PlaceObject2 first;
    first.depth = 1;
    first.characterId = kKidSprite;
    first.name = "kid";
    b.add(swftest::placeObject2(first));
    b.add(swftest::showFrame());
    swftest::PlaceObject2 second;
    second.depth = 2;
    second.characterId = kKidSprite;
    second.name = "late";
    b.add(swftest::placeObject2(second));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TimelineConstructionTest : public coreplayer_test::BlockMovieTest {
protected:
    TimelineConstructionTest() : BlockMovieTest(&tolvane::aot::coreconstruct::kAbcInfo) {}

    ScriptPlayer* loadMovie()
    {
        const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_CORECONSTRUCT_STUB);
        EXPECT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
        return coreplayer_test::loadRootMovie(player.get(), constructionMovie(stub));
    }
    // Ticks until the document object exists (at most four ticks).
    tolvane::MovieClipObject* playUntilConstructed(ScriptPlayer* movie)
    {
        for (int tick = 0; tick < 4 && !document(movie); ++tick)
            coreplayer_test::tickOneFrame(player.get(), clock);
        return document(movie);
    }
    static tolvane::MovieClipObject* document(ScriptPlayer* movie)
    {
        SObject* root = movie ? movie->rootNode() : nullptr;
        return root ? dynamic_cast<tolvane::MovieClipObject*>(root->getScriptObject()) : nullptr;
    }
    static SObject* childAtDepth(SObject* parent, int32_t depth)
    {
        for (SObject* child = parent ? parent->firstChild.value() : nullptr; child; child = child->nextSibling)
            if (child->depth == depth)
                return child;
        return nullptr;
    }
};

// The document's public property of that name, read and written from
// outside running script (a script error fails the test).
class DocumentProperty {
public:
    DocumentProperty(tolvane::PlayerAvmCore* core, tolvane::ScriptObject* document)
        : m_core(core), m_document(document), m_toplevel(tolvane::PlayerToplevel::of(document->toplevel()))
    {
    }
    tolvane::Atom get(const char* name) const
    {
        tolvane::Atom value = tolvane::kUndefinedAtom;
        guarded([&] { value = m_toplevel->getPublicProperty(m_document, name); });
        return value;
    }
    void set(const char* name, tolvane::Atom value) const
    {
        guarded([&] { m_toplevel->setPublicProperty(m_document, name, value); });
    }

private:
    template <class Work>
    void guarded(Work work) const
    {
        tolvane::ExceptionFrame frame;
        frame.beginTry(m_core);
        try {
            work();
        } catch (const tolvane::ScriptErrorUnwind&) {
            frame.beginCatch();
            ADD_FAILURE() << "a script error";
            return;
        }
        frame.endTry();
    }
    tolvane::PlayerAvmCore* m_core;
    tolvane::ScriptObject* m_document;
    tolvane::PlayerToplevel* m_toplevel;
};

TEST_F(TimelineConstructionTest, PlacedInstancesAreConstructedInTheOrderOfTheRulesWithTheirEventsAndFrameScripts)
{
    ScriptPlayer* movie = loadMovie();
    ASSERT_NE(movie, nullptr);
    tolvane::MovieClipObject* doc = playUntilConstructed(movie);
    ASSERT_NE(doc, nullptr);
    const DocumentProperty property(core, doc);
    // The document's "kid" and "late" on each frame up to the last: the
    // named children the timeline placed, bound to it as they are made.
    const auto bound = [&](const char* name) {
        SObject* node = childAtDepth(movie->rootNode(), std::strcmp(name, "kid") == 0 ? 1 : 2);
        const tolvane::Atom held = property.get(name);
        if (node && node->getScriptObject() && held == node->getScriptObject()->toAtom())
            return std::string("child");
        return std::string(held == tolvane::kUndefinedAtom ? "undefined" : "other");
    };
    std::string properties = std::to_string(movie->m_currentFrame + 1) + " " + bound("kid") + " " + bound("late");
    // Play on until the timeline has come back to its first frame.
    int ticks = 0;
    bool left = false;
    while (ticks < 8 && !(left && movie->m_currentFrame == 0)) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        left = left || movie->m_currentFrame != 0;
        ++ticks;
        if (movie->m_currentFrame != 0)
            properties += ", " + std::to_string(movie->m_currentFrame + 1) + " " + bound("kid") + " " + bound("late");
    }
    ASSERT_TRUE(left && movie->m_currentFrame == 0);
    EXPECT_EQ(properties, "1 child undefined, 2 child child, 3 child child");

    // The order expected: the document's object is made once its first frame is
    // placed. Its base constructor binds the timeline children, whose
    // objects are made then (with the document as parent, on the stage, and
    // no "added" of their own); then the rest of the document's constructor
    // runs. "added" and "addedToStage" reach the document after its
    // constructor, then the first frame's script runs. On frame 2 the new
    // child is constructed in the queued pass before the frame's script,
    // hears "added" (which bubbles to the document) and "addedToStage", and
    // the frame-2 script sees both children. Going back to frame 1 removes
    // the second child before the first frame's script runs again.
    const std::string expected = "Kid constructed kid parent clip stage yes\n"
                                 "Stagehand constructed 1\n"
                                 "Stagehand added self\n"
                                 "Stagehand addedToStage self\n"
                                 "frame1 1\n"
                                 "Kid constructed late parent clip stage yes\n"
                                 "Kid late added\n"
                                 "Stagehand added late\n"
                                 "Kid late addedToStage\n"
                                 "frame2 2\n"
                                 "frame1 1\n";
    EXPECT_EQ(trace->text, expected);
}

TEST_F(TimelineConstructionTest, ARemovedTimelineChildDropsTheParentsPropertyOnlyWhileItHoldsAValue)
{
    ScriptPlayer* movie = loadMovie();
    tolvane::MovieClipObject* doc = playUntilConstructed(movie);
    ASSERT_NE(doc, nullptr);
    SObject* kidNode = childAtDepth(movie->rootNode(), 1);
    ASSERT_NE(kidNode, nullptr);
    tolvane::ScriptObject* kid = kidNode->getScriptObject();
    ASSERT_NE(kid, nullptr);
    const DocumentProperty property(core, doc);

    struct Row {
        const char* held;
        tolvane::Atom value;
        tolvane::Atom after;
    };
    const Row rows[] = {
            {"the child", kid->toAtom(), tolvane::kNullObjectAtom},
            {"a number", core->intToAtom(5), tolvane::kNullObjectAtom},
            {"undefined", tolvane::kUndefinedAtom, tolvane::kUndefinedAtom},
            {"null", tolvane::kNullObjectAtom, tolvane::kNullObjectAtom},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.held);
        property.set("kid", row.value);
        player->dropTimelineReference(kid);
        EXPECT_EQ(property.get("kid"), row.after);
    }
    // A child whose name the player made up declared nothing.
    property.set("kid", kid->toAtom());
    kidNode->flags |= SObject::GeneratedName;
    player->dropTimelineReference(kid);
    EXPECT_EQ(property.get("kid"), kid->toAtom());
    kidNode->flags &= ~SObject::GeneratedName;
    // Objects of no display class are left alone.
    player->dropTimelineReference(nullptr);
    EXPECT_EQ(property.get("kid"), kid->toAtom());
}

// The loop back to frame 1 is a rewind: the timeline replays its first
// frame into the emptied root and the merge removes the frame-2 child. That
// child goes as the document's child: the document's "late" property is
// cleared (it kept the removed object before), "removed" bubbles to the
// document and the child hears "removedFromStage" (it was off the stage's
// chain during the merge). The child kept from frame 1 is the same object.
TEST_F(TimelineConstructionTest, ARewindRemovesItsChildAsTheParentsChild)
{
    ScriptPlayer* movie = loadMovie();
    tolvane::MovieClipObject* doc = playUntilConstructed(movie);
    ASSERT_NE(doc, nullptr);
    const DocumentProperty property(core, doc);
    for (int tick = 0; tick < 4 && movie->m_currentFrame != 2; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(movie->m_currentFrame, 2);
    SObject* kidNode = childAtDepth(movie->rootNode(), 1);
    SObject* lateNode = childAtDepth(movie->rootNode(), 2);
    ASSERT_NE(kidNode, nullptr);
    ASSERT_NE(lateNode, nullptr);
    tolvane::ScriptObject* kid = kidNode->getScriptObject();
    auto* late = dynamic_cast<tolvane::EventDispatcherObject*>(lateNode->getScriptObject());
    ASSERT_NE(kid, nullptr);
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(property.get("late"), late->toAtom());

    std::string heard;
    tolvane::TestListener::Behaviour record = [&](tolvane::EventObject* event) {
        ASSERT_NE(event, nullptr);
        tolvane::StringBuffer text(core);
        text.writeString(event->get_type());
        heard += std::string(text.c_str()) + (event->get_target() == late->toAtom() ? " late" : " other") + "\n";
    };
    tolvane::ScriptObject* listener = tolvane::TestListener::make(doc->toplevel(), &record);
    {
        tolvane::MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));
        late->addEventListener(core->internConstantCString("removedFromStage"), listener, false, 0, false);
        doc->addEventListener(core->internConstantCString("removed"), listener, false, 0, false);
    }

    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(movie->m_currentFrame, 0);
    EXPECT_EQ(childAtDepth(movie->rootNode(), 2), nullptr);
    EXPECT_EQ(childAtDepth(movie->rootNode(), 1), kidNode) << "the frame-1 child is kept";
    EXPECT_EQ(property.get("kid"), kid->toAtom());
    EXPECT_EQ(property.get("late"), tolvane::kNullObjectAtom);
    EXPECT_EQ(heard, "removed late\nremovedFromStage late\n");
    EXPECT_EQ(lateNode->parent.value(), nullptr);
    tolvane::TestListener::behaviours().clear();
}

TEST_F(TimelineConstructionTest, ASubtreeCountsItsDisplayObjectsAndTheirInputListenerKinds)
{
    ScriptPlayer* movie = loadMovie();
    tolvane::MovieClipObject* doc = playUntilConstructed(movie);
    ASSERT_NE(doc, nullptr);
    SObject* root = movie->rootNode();
    SObject* kidNode = childAtDepth(root, 1);
    ASSERT_NE(kidNode, nullptr);
    auto* kid = dynamic_cast<tolvane::EventDispatcherObject*>(kidNode->getScriptObject());
    ASSERT_NE(kid, nullptr);

    tolvane::TestListener::Behaviour ignore = [](tolvane::EventObject*) {};
    tolvane::ScriptObject* listener = tolvane::TestListener::make(doc->toplevel(), &ignore);
    struct Step {
        const char* type;
        int32_t input;
    };
    // Each kind counts once however many listeners it has; other types do
    // not count.
    const Step steps[] = {{nullptr, 0},      {"touchBegin", 1}, {"touchBegin", 1}, {"mouseDown", 1},
                          {"gestureZoom", 2}, {"touchTap", 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type ? step.type : "none");
        if (step.type) {
            // Registered as the movie's own code would.
            tolvane::MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));
            kid->addEventListener(core->internConstantCString(step.type), listener, false, 0, false);
        }
        int32_t onStage = -1;
        int32_t input = -1;
        player->subtreeListenerCounts(root, &onStage, &input);
        EXPECT_EQ(onStage, 2);  // the document and its child
        EXPECT_EQ(input, step.input);
        player->subtreeListenerCounts(kidNode, &onStage, &input);
        EXPECT_EQ(onStage, 1);
        EXPECT_EQ(input, step.input);
    }
    int32_t onStage = -1;
    int32_t input = -1;
    player->subtreeListenerCounts(nullptr, &onStage, &input);
    EXPECT_EQ(onStage, 0);
    EXPECT_EQ(input, 0);

    // Memory statistics: each linked object reports its own size once.
    int64_t bytes = -1;
    int64_t objects = -1;
    root->collectMemory(&bytes, &objects);
    EXPECT_EQ(objects, 2);
    EXPECT_EQ(bytes, static_cast<int64_t>(doc->bytesUsed() + kid->bytesUsed()));
    tolvane::TestListener::behaviours().clear();
}

TEST_F(TimelineConstructionTest, AClipPlacedByScriptAndEverythingBelowItSkipsTheTicksAdvance)
{
    ScriptPlayer* movie = loadMovie();
    ASSERT_NE(playUntilConstructed(movie), nullptr);
    SObject* root = movie->rootNode();
    SObject* kidNode = childAtDepth(root, 1);
    ASSERT_NE(kidNode, nullptr);
    ASSERT_NE(kidNode->thread.value(), nullptr);
    movie->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagSkipAdvance);
    kidNode->thread->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagSkipAdvance);
    player->markForConstruction(movie);
    EXPECT_TRUE(movie->m_flags & ScriptThread::kFlagSkipAdvance);
    EXPECT_TRUE(kidNode->thread->m_flags & ScriptThread::kFlagSkipAdvance);
    // Marking the child marks only its own subtree.
    movie->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagSkipAdvance);
    kidNode->thread->m_flags &= static_cast<uint16_t>(~ScriptThread::kFlagSkipAdvance);
    player->markForConstruction(kidNode->thread);
    EXPECT_FALSE(movie->m_flags & ScriptThread::kFlagSkipAdvance);
    EXPECT_TRUE(kidNode->thread->m_flags & ScriptThread::kFlagSkipAdvance);
}

TEST_F(TimelineConstructionTest, AClipMadeByScriptHoldsStillForTheRestOfTheTick)
{
    ScriptPlayer* movie = loadMovie();
    tolvane::MovieClipObject* doc = playUntilConstructed(movie);
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(movie->getVersion(), 10);
    tolvane::MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));
    SObject* node = player->createDisplayNode(doc, nullptr, movie->rootNode(), doc->toplevel());
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->thread.value(), nullptr);
    EXPECT_TRUE(node->thread->m_flags & ScriptThread::kFlagSkipAdvance);
}

}  // namespace timeline_construction_test
