// Movies played onto the real display list: a three-frame movie built with
// the SWF builder (a shape, a sprite with a child, a named edit text; moves
// and colour changes) installed and played by the timeline's own seek and
// advance, with the tree checked against a table after each frame; and the
// SWF layer's display services driven by its own code (PlaceObject2,
// SetTabIndex, SetBackgroundColor, the subtree walk, duplicateClip).
#include "tests/player/display/DisplayTest.h"

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SwfPlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSampleMovies.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"

namespace {

using swftest::SwfTag;

// The ids equal the depths at which frame 1 places these characters, so a bare 1, 2 or 3 in a test
// may be either. SetTabIndex and move() take a depth, CharacterDictionary::find an id.
constexpr uint16_t kShapeId = 1;
constexpr uint16_t kSpriteId = 2;
constexpr uint16_t kTextId = 3;

// Builds a first placement: move keeps its default, and so do the name, matrix and colour until
// the caller sets them. The edit text of frame 1 gets no matrix, for instance, and the table
// expects it at (0, 0).
swftest::PlaceObject2 place(uint16_t depth, std::optional<uint16_t> id) {
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

// Builds a change to whatever already stands at depth. It carries no character id, and a property
// the caller leaves unset keeps its value on the node: the colour-only move of frame 3 leaves the
// shape at (150, 250), where frame 2 put it.
swftest::PlaceObject2 move(uint16_t depth) {
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    return p;
}

// The movie of the real-use test.
swftest::SwfMovieBuilder threeFrames() {
    swftest::SwfMovieBuilder b;
    b.version(8);
    swftest::DefineShape shape;
    shape.id = kShapeId;
    shape.bounds = {0, 200, 0, 200, {}};
    shape.shape = {0x00, 0x00, 0x00};  // no styles, end of shape
    b.add(swftest::defineShape(shape));
    swftest::DefineSprite sprite;
    sprite.id = kSpriteId;
    // The child's matrix is relative to the sprite. The sprite itself goes to (300, 0), yet the
    // test expects the child's node at (10, 20), not at (310, 20).
    swftest::PlaceObject2 inner = place(1, kShapeId);
    inner.matrix = swftest::Matrix::translation(10, 20);
    sprite.tags = {swftest::placeObject2(inner), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    swftest::DefineEditText text;
    text.id = kTextId;
    text.bounds = {0, 1000, 0, 300, {}};
    text.variableName = "";
    b.add(swftest::defineEditText(text));

    // Frame 1: the three characters.
    swftest::PlaceObject2 p1 = place(1, kShapeId);
    p1.matrix = swftest::Matrix::translation(100, 200);
    swftest::PlaceObject2 p2 = place(2, kSpriteId);
    p2.matrix = swftest::Matrix::translation(300, 0);
    swftest::PlaceObject2 p3 = place(3, kTextId);
    // A name given in the tag is used as it is. The sprite at depth 2 has none and so receives a
    // generated one, "instance1" in the table.
    p3.name = "field";
    b.add(swftest::placeObject2(p1)).add(swftest::placeObject2(p2)).add(swftest::placeObject2(p3));
    // SetTabIndex addresses the node by its depth, 3, so it has to follow the placement of the
    // edit text in the tag order. The value 7 is read back from that node at the end of the test.
    b.add(swftest::setBackgroundColor({0x10, 0x20, 0x30})).add(swftest::setTabIndex(3, 7));
    b.add(swftest::showFrame());
    // Frame 2: the shape moves, the sprite fades.
    swftest::PlaceObject2 m1 = move(1);
    m1.matrix = swftest::Matrix::translation(150, 250);
    swftest::PlaceObject2 m2 = move(2);
    swftest::ColorTransform half;
    // Multipliers are fixed point with 256 as one, so 128 is half the opacity. The table expects
    // the same 128 on the node, with the sprite's position unchanged.
    half.alphaMult = 128;
    m2.colorTransform = half;
    b.add(swftest::placeObject2(m1)).add(swftest::placeObject2(m2)).add(swftest::showFrame());
    // Frame 3: the text moves, the shape reddens.
    swftest::PlaceObject2 m3 = move(3);
    m3.matrix = swftest::Matrix::translation(0, 400);
    swftest::PlaceObject2 m4 = move(1);
    swftest::ColorTransform red;
    red.redAdd = 20;
    // This second move of depth 1 has a colour and no matrix. It shows that a change of one
    // property does not reset another: the row for frame 3 has red +20 beside the position from
    // frame 2.
    m4.colorTransform = red;
    b.add(swftest::placeObject2(m3)).add(swftest::placeObject2(m4)).add(swftest::showFrame());
    b.add(swftest::end());
    return b;
}

// What the table compares of a node.
struct Row {
    // The position is in the units of the tag's matrix, twips, without conversion to pixels. An
    // untouched node has alphaMul 256 and redAdd 0. A new field must also go into operator== and
    // PrintTo, or a difference in it passes unnoticed or is not printed.
    int32_t depth;
    int32_t kind;
    std::string name;
    int32_t tx, ty;
    int16_t alphaMul, redAdd;
};

// Fixture that puts a built movie under the real stage and reads its nodes back as rows.
// installMovie shows no frame yet: each test seeks to frame 0 itself, which leaves room to change
// the movie before its root node is made.
class MovieOnDisplayListTest : public DisplayTest {
protected:
    // A movie holding the whole file, as the header stage leaves it, shown
    // by the stage.
    ScriptPlayer* installMovie(const swftest::SwfMovieBuilder& builder) {
        const std::vector<uint8_t> file = builder.bytes();
        auto* m = new (gc) ScriptPlayer(player.get());
        keep(m);
        player->name(m, "movie");
        ScriptThread::attachToPlayer(m, player.get());
        player->setRootMovie(m);
        ScriptThread::setDisplayList(m, list->asView(), false);
        // Reading starts at the offset of the first tag, past the file's header, and the frame
        // count comes from the builder. The movie already has its player and display list here, so
        // a test can seek as soon as installMovie returns.
        swftest::installMovieData(m, file, builder.tagOffsets().front(), builder.countedFrames());
        // Copied last, once the movie's data is installed, so that the player holds the version of
        // this movie.
        player->rootVersion = m->m_version;
        return m;
    }

    // Lists the direct children only, in sibling order, so comparing with a table checks the order
    // of the nodes as well as their values. The content of a sprite needs a call of its own, as in
    // rows(sprite).
    std::vector<Row> rows(SObject* parent) {
        std::vector<Row> out;
        for (SObject* n = parent->firstChild; n; n = n->nextSibling) {
            const ColorTransform& cx = n->ext().colorTransform;
            out.push_back({n->depth, n->kind, nameText(n), n->matrix.tx, n->matrix.ty, cx.aMul, cx.rAdd});
        }
        return out;
    }
};

// EXPECT_EQ on two vectors of rows compares them element by element through this operator.
bool operator==(const Row& a, const Row& b) {
    return a.depth == b.depth && a.kind == b.kind && a.name == b.name && a.tx == b.tx && a.ty == b.ty &&
           a.alphaMul == b.alphaMul && a.redAdd == b.redAdd;
}

// GoogleTest finds this overload through the type of its argument and prints a failed row as
// readable values instead of raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{depth " << r.depth << ", kind " << r.kind << ", " << r.name << ", (" << r.tx << ", " << r.ty
        << "), alpha " << r.alphaMul << ", red +" << r.redAdd << "}";
}

// Frame 1 is reached by a seek and the later ones by single advances, so both ways of showing a
// frame are checked against the same kind of table.
TEST_F(MovieOnDisplayListTest, ThreeFramesPlayedOntoTheRealTree) {
    using R = Row;
    // Each inner list is the whole tree below the root after one frame, unchanged nodes included,
    // so a stray change shows up too. From frame 1 to frame 2 just two things differ: the shape's
    // position, and the sprite's alpha from 256 to 128. Kind 0 is the shape, 6 the sprite and 9
    // the edit text.
    const std::vector<std::vector<Row>> frames = {
        {R{1, 0, "<none>", 100, 200, 256, 0}, R{2, 6, "instance1", 300, 0, 256, 0},
         R{3, 9, "field", 0, 0, 256, 0}},
        {R{1, 0, "<none>", 150, 250, 256, 0}, R{2, 6, "instance1", 300, 0, 128, 0},
         R{3, 9, "field", 0, 0, 256, 0}},
        {R{1, 0, "<none>", 150, 250, 256, 20}, R{2, 6, "instance1", 300, 0, 128, 0},
         R{3, 9, "field", 0, 400, 256, 0}},
    };
    ScriptPlayer* m = installMovie(threeFrames());
    ASSERT_EQ(m->seekFrame(0, false), 0);
    SObject* root = m->rootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent.value(), list->getRootNode()) << "under the stage";
    EXPECT_EQ(root->kind, SCharacter::kTimelineRoot);
    EXPECT_EQ(root->thread.value(), m);
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        // The seek above has already shown frame 1, so the first pass only compares.
        // m_currentFrame counts from 0: it is 2 when the third list is checked.
        if (frame > 0)
            m->advanceFrame(1, false);
        EXPECT_EQ(m->m_currentFrame, static_cast<int32_t>(frame));
        EXPECT_EQ(rows(root), frames[frame]);
    }

    // The sprite plays its own timeline with its child.
    SObject* sprite = root->firstChild->nextSibling;
    // A sprite's node refers to the timeline the sprite runs, whereas a plain shape's node refers
    // to the timeline that placed it. This is why the root of spriteTimeline is the sprite itself,
    // and the shape inside it has the same thread.
    ScriptThread* spriteTimeline = sprite->thread;
    ASSERT_NE(spriteTimeline, m);
    EXPECT_EQ(spriteTimeline->rootNode(), sprite);
    EXPECT_EQ(spriteTimeline->m_frameCount, 1);
    EXPECT_EQ(rows(sprite), (std::vector<Row>{R{1, 0, "<none>", 10, 20, 256, 0}}));
    EXPECT_EQ(sprite->firstChild->thread.value(), spriteTimeline) << "placed by the sprite's timeline";

    // The edit text has its engine and the tab index of SetTabIndex; the
    // background is the movie's.
    SObject* field = sprite->nextSibling;
    EXPECT_NE(field->ext().editText.value(), nullptr);
    EXPECT_EQ(field->ext().tabIndex, 7);
    // The tag's colour has no alpha; the display list keeps it as opaque ARGB, so 0x10, 0x20, 0x30
    // becomes 0xFF102030.
    EXPECT_EQ(list->backgroundColor, 0xFF102030u);
    EXPECT_EQ(list->backgroundLevel, 1);
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(MovieOnDisplayListTest, TheSwfLayersDisplayServicesChangeTheRealTree) {
    ScriptPlayer* m = installMovie(threeFrames());
    ASSERT_EQ(m->seekFrame(0, false), 0);
    // The calls go through the interface the SWF layer sees, and the results are compared with the
    // display list's own nodes.
    SwfPlayerServices* svc = player.get();
    SObject* root = svc->viewRootNode(m->m_view);
    // The view's root is the stage root and not the movie's root node, which is its first child.
    // The walk therefore goes down one more level before it meets the shape and the sprite.
    ASSERT_EQ(root, list->getRootNode());
    SObject* movieRoot = svc->nodeFirstChild(root);
    ASSERT_EQ(movieRoot, m->rootNode());
    EXPECT_EQ(svc->nodeTimeline(movieRoot), m);
    SObject* shape = svc->nodeFirstChild(movieRoot);
    SObject* sprite = svc->nodeNextSibling(shape);
    EXPECT_EQ(svc->nodeDepth(sprite), 2);
    EXPECT_EQ(svc->nodeCharacter(shape), CharacterDictionary::find(m, kShapeId));
    EXPECT_EQ(svc->movieHoldingNode(sprite), m);
    EXPECT_EQ(svc->movieHoldingNode(movieRoot), nullptr) << "the stage root has no timeline";

    // The subtree walk reaches the sprite's timeline through the real links.
    ScriptThread::markSubtreeForUpdate(svc, movieRoot);
    // The walk starts at the movie's root, and the flag is looked for on the timeline of a node
    // one level down, so it has to follow both the child and the sibling links.
    EXPECT_TRUE(sprite->thread->m_flags & ScriptThread::kFlagSkipAdvance);

    // Node flags and threads.
    svc->setNodeFlags(shape, SObject::GeneratedName);
    EXPECT_TRUE(shape->flags & SObject::GeneratedName);
    ScriptPlayer* as3 = newMovie(10, true);
    svc->setNodeThread(shape, as3);
    EXPECT_TRUE(shape->flags & SObject::ScriptVersion3);
    // Giving the node to an ActionScript 3 movie marked it as such. It goes back to its own movie
    // here, so that the rest of the test works on the tree as it was played.
    svc->setNodeThread(shape, m);

    // The script object of a node.
    FakeDisplayObject* object = player->newDisplayObject(431);
    sprite->setScriptObject(object->opaque());
    EXPECT_EQ(svc->getScriptObject(sprite), object->opaque());

    // A clip duplicated by script: the real node carries the placement.
    sprite->setScale9Grid(SRECT{0, 40, 0, 40});
    sprite->setBlendMode(5);
    ClipNodeState state;
    svc->readClipNode(sprite, &state);
    EXPECT_EQ(state.matrix.tx, 300);
    EXPECT_EQ(state.blendValue, 5);
    EXPECT_EQ(state.grid, (SRECT{0, 40, 0, 40}));
    // The copy goes to the free depth 10 beside its source. The last argument is the version that
    // decides what is copied: 9 is passed although the movie is version 8, so that the blend mode
    // is carried over too.
    SObject* copy = ScriptThread::duplicateClip(m, sprite->thread, player->internName("copy"), 10, 9);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent.value(), movieRoot);
    EXPECT_EQ(copy->depth, 10);
    EXPECT_EQ(copy->character, sprite->character);
    EXPECT_EQ(copy->matrix.tx, 300);
    EXPECT_EQ(nameText(copy), "copy");
    EXPECT_TRUE(copy->flags & SObject::PlacedByScript);
    EXPECT_EQ(copy->ext().scale9Grid, (SRECT{0, 40, 0, 40})) << "the grid is copied";
    EXPECT_EQ(copy->ext().blendMode, 5) << "and from version 9 the blend mode";
    ASSERT_NE(copy->thread.value(), sprite->thread.value()) << "a timeline of its own";
    EXPECT_EQ(rows(copy).size(), 1u) << "which showed its first frame";
    EXPECT_EQ(depths(movieRoot), (std::vector<int32_t>{1, 2, 3, 10}));

    // Moving through the services follows the move's rules.
    PlaceInfo info(player.get(), ScriptAtom());
    // The flags say which parts of info are filled in: this is a change of the node at depth 10,
    // with a new matrix. The call returns that same node, so nothing is placed anew.
    info.flags = PlaceInfo::kMove | PlaceInfo::kHasMatrix;
    info.depth = 10;
    // The identity has to be set before tx, as it would overwrite the -5.
    matrixSetIdentity(&info.matrix, player.get());
    info.matrix.tx = -5;
    EXPECT_EQ(svc->moveObject(movieRoot, info), copy);
    EXPECT_EQ(copy->matrix.tx, -5);
}

TEST_F(MovieOnDisplayListTest, AnActionScript3RootIsNamedAndMarked) {
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.add(swftest::fileAttributes()).add(swftest::showFrame()).add(swftest::end());
    ScriptPlayer* m = installMovie(b);
    // Set by hand between the installation and the first seek, because the root node gets its name
    // and its ScriptVersion3 flag while frame 0 is shown.
    m->m_isAS3 = 1;
    ASSERT_EQ(m->seekFrame(0, false), 0);
    SObject* root = m->rootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(nameText(root), "root1");
    EXPECT_TRUE(root->flags & SObject::ScriptVersion3);
    EXPECT_TRUE(root->flags & 0x80000u) << "the root flag the movie layer sets";
    EXPECT_EQ(player->instanceCounter(), 0) << "a given name uses no instance number";
}

}  // namespace

namespace {

// Fixture for movies that queue actions. It adds a security context to the movie's script object
// before any frame is shown, so the context is in place when the first DoAction is read.
class FourFrameMovieTest : public MovieOnDisplayListTest {
protected:
    // The movie's timelines run under the test's security context.
    ScriptPlayer* installWithContext(const swftest::SwfMovieBuilder& builder) {
        ScriptPlayer* m = installMovie(builder);
        m->m_scriptObject->setSecurityContext(context);
        return m;
    }
};

TEST_F(FourFrameMovieTest, NestedFirstFramesRunWhereTheirPlacementStandsInTheTags) {
    // The root places A, whose first frame places B, then C; each timeline
    // queues a marked DoAction before and after its placement. A nested
    // first frame is read before the tag after its placement, so the
    // actions and the generated names come in the order of the nesting.
    auto marked = [](uint8_t marker) {
        // A marker byte and the zero that ends an action block. The test never runs the queue; it
        // only reads the first byte of each block, so the marker need not be a meaningful action.
        const uint8_t actions[] = {marker, 0x00};
        return swftest::doAction(actions);
    };
    auto sprite = [](uint16_t id, std::vector<swftest::SwfTag> tags) {
        swftest::DefineSprite d;
        d.id = id;
        d.tags = std::move(tags);
        return swftest::defineSprite(d);
    };
    // Inside a test body the plain name would find the fixture's own member place, which hides the
    // free function. The leading :: reaches the helper at the top of the file.
    auto placing = [](uint16_t depth, uint16_t id) { return swftest::placeObject2(::place(depth, id)); };
    swftest::SwfMovieBuilder b;
    b.version(8);
    // Here id 4 is B, 2 is A and 3 is C. All three are defined before the root's first placement,
    // so each id is known when it is placed.
    b.add(sprite(4, {marked('b'), swftest::showFrame()}));
    b.add(sprite(2, {marked('a'), placing(1, 4), marked('A'), swftest::showFrame()}));
    b.add(sprite(3, {marked('c'), swftest::showFrame()}));
    b.add(marked('r')).add(placing(1, 2)).add(marked('R'));
    b.add(placing(2, 3)).add(swftest::showFrame()).add(swftest::end());
    ScriptPlayer* m = installWithContext(b);
    ASSERT_EQ(m->seekFrame(0, false), 0);

    std::string order;
    for (ActionListEntry* e = player->actionList(DisplayPlayer::kFrameActionList)->head; e; e = e->next) {
        if (e->actions)
            order += static_cast<char>(e->actions[0]);
    }
    // Traced: the root queues r and places A; A queues a and places B, which queues b; A goes on
    // with A; the root goes on with R and places C, which queues c. Were nested frames put off
    // until the root's frame was read, R would come straight after r.
    EXPECT_EQ(order, "rabARc");
    SObject* root = m->rootNode();
    ASSERT_NE(root->firstChild.value(), nullptr);
    SObject* a = root->firstChild;
    ASSERT_NE(a->firstChild.value(), nullptr);
    EXPECT_EQ(nameText(a), "instance1");
    // Generated numbers are handed out in the order of placement, so B, nested in A, takes 2 and C
    // takes 3. If A's first frame ran later, C would be instance2.
    EXPECT_EQ(nameText(a->firstChild), "instance2") << "placed by A's first frame, before C";
    EXPECT_EQ(nameText(a->nextSibling), "instance3");
    EXPECT_EQ(player->firstFrames().size(), 0u);
}

// Each row of the shared step table says how to move the movie and what the tree and the action
// queue must hold afterwards. The steps build on each other, so their order matters.
TEST_F(FourFrameMovieTest, TickedLoopedAndSentToALabelOnTheRealTree) {
    ScriptPlayer* m = installWithContext(swftest::fourFrameMovie());
    ASSERT_EQ(m->m_frameCount, 4);
    ActionList* frameList = player->actionList(DisplayPlayer::kFrameActionList);
    using Step = swftest::FourFrameStep;
    SObject* spriteB = nullptr;
    std::vector<SObject*> rootsSeen;
    for (const Step& row : swftest::fourFrameSteps()) {
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        // Blocks of earlier steps stay in the queue, as nothing here runs them. The count before
        // the step marks where its own blocks begin: with 3 queued, entries from index 3 on are
        // new.
        const size_t queued = frameList->count();
        if (row.kind == Step::kSeek0) {
            ASSERT_EQ(m->seekFrame(0, false), 0);
            // The characters can be named only after the seek, since reading the definitions of
            // the first frame puts them into the dictionary. Later steps print these names in the
            // child list.
            player->name(CharacterDictionary::find(m, 1), "shape");
            player->name(CharacterDictionary::find(m, 2), "sprite");
        } else if (row.kind == Step::kTick) {
            m->advanceFrame(1, false);
        } else {
            m->gotoFrameAndStop(m->findFrameLabel("REMOVE", 0, false));
        }
        EXPECT_EQ(m->m_currentFrame, row.frame);
        SObject* root = m->rootNode();
        ASSERT_NE(root, nullptr);
        rootsSeen.push_back(root);
        std::vector<std::string> children;
        for (SObject* child = root->firstChild; child; child = child->nextSibling) {
            // Generated names are shown as "-", like missing ones, so the table does not depend on
            // the instance counter. Only a name given by the movie is spelled out.
            const bool named = !(child->flags & SObject::GeneratedName) && !child->name.atom().isUndefined();
            children.push_back(std::to_string(child->depth) + " " + player->nameOf(child->character) + " " +
                               std::to_string(child->matrix.tx) + " " + (named ? nameText(child) : "-"));
            EXPECT_EQ(child->parent.value(), root);
        }
        EXPECT_EQ(children, row.children);
        // The real DoAction queue holds this step's blocks in order.
        std::vector<int> actions;
        size_t index = 0;
        for (ActionListEntry* e = frameList->head; e; e = e->next, ++index) {
            if (index >= queued) {
                actions.push_back(e->actions[0]);
                EXPECT_EQ(e->target.value(), m);
            }
        }
        EXPECT_EQ(actions, row.actions);
        SObject* b = root->firstChild;
        // The node is looked up by depth and not by position, because the number of children
        // before it changes from step to step.
        while (b && b->depth != 3)
            b = b->nextSibling;
        ASSERT_NE(b, nullptr);
        if (spriteB) {
            // Compares the node's address with that of the step before. Removing the sprite and
            // placing an equal one would satisfy the child list above but fail here.
            EXPECT_EQ(b, spriteB) << "the sprite at depth 3 keeps its node, through the backward seek too";
        }
        spriteB = b;
        EXPECT_EQ(b->thread->rootNode(), b);
    }
    for (SObject* root : rootsSeen)
        EXPECT_EQ(root, rootsSeen.front()) << "one root node throughout";
    EXPECT_TRUE(list->rebuildIdle());
    EXPECT_EQ(list->backgroundColor, 0xFF112233u) << "the first colour stays";
    EXPECT_FALSE(player->quitRequested());
    // Sprites were initialised once each: b once, a at each of its two
    // placements.
    EXPECT_EQ(player->actionList(DisplayPlayer::kClipInitialiseList)->count(), 3u);
}

TEST_F(FourFrameMovieTest, OneInitActionPerSprite) {
    swftest::SwfMovieBuilder b;
    b.version(8);
    swftest::DefineSprite sprite;
    sprite.id = 2;
    sprite.tags = {swftest::showFrame()};
    const std::vector<uint8_t> block{0x77, 0};
    // Two init blocks name the same sprite, and the expected count of one shows that a second
    // block for it is not queued.
    b.add(swftest::defineSprite(sprite))
        .add(swftest::doInitAction(2, block))
        .add(swftest::doInitAction(2, block))
        .add(swftest::showFrame())
        .add(swftest::end());
    ScriptPlayer* m = installWithContext(b);
    ASSERT_EQ(m->seekFrame(0, false), 0);
    ActionList* init = player->actionList(DisplayPlayer::kInitActionList);
    // An assertion that stops the test, because the lines below read the list's head, which an
    // empty list does not have.
    ASSERT_EQ(init->count(), 1u);
    EXPECT_EQ(init->head->actions[0], 0x77);
    EXPECT_EQ(init->head->length, INT32_MAX);
    // The tag names sprite 2, but the block is queued for the root movie, whose tags contain it.
    EXPECT_EQ(init->head->target.value(), m);
}

}  // namespace
