// Display nodes: the shared default extension record and its copy-on-write
// setters, destruction (mask partners, counted fields, the player's
// remembered nodes, the script link), the weak script object, the small
// queries, the cached transform values and the walks over children.
#include "tests/player/display/DisplayTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/Viewport3D.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/GCHiddenPointer.h"

#include <functional>
#include <map>

namespace {

// Builds small node trees under the stage of DisplayTest and judges the code by node flags,
// reference counts and the fake player's log of calls. Tests take their nodes from child() and
// change them through the setters or by writing the links and flags directly. A test that deletes
// a node first points the parent's firstChild past it, because the links are plain and the tree
// must not lead to a destroyed node.
class NodeTest : public DisplayTest {
protected:
    // A node appended under parent (the stage root by default), not placed:
    // plain links, the parent's render record.
    SObject* child(SObject* parent = nullptr) {
        SObject* p = parent ? parent : list->getRootNode();
        auto* n = new (gc) SObject();
        n->parent = p;
        // operator[] enters a null pointer for a parent seen for the first time. Since last is a
        // reference into the map, the assignment below also updates the map.
        SObject*& last = lastChild[p];
        // The shortcut links the new node straight behind the remembered one, so an append costs
        // the same however many siblings exist; the test with 50000 leaves relies on that. It is
        // taken only if that node still belongs to p, ends its sibling list and p still has a
        // first child. Otherwise, as after a test sets firstChild to null, addChild does the
        // linking.
        if (last && last->parent.value() == p && !last->nextSibling.value() && p->firstChild.value())
            last->nextSibling = n;
        else
            p->addChild(n);
        last = n;
        n->setRenderRecord(p->renderRecord);
        return n;
    }
    // Maps a parent to the node child() last appended to it. Tests that relink the tree do not
    // update it, which is why child() compares it with the real links.
    std::map<SObject*, SObject*> lastChild;
};

// Every setter: a default value keeps the shared record, a new value makes a
// private one, a second value reuses it.
TEST_F(NodeTest, SettersCopyTheDefaultRecordOnlyOnChange) {
    // One row per setter. setDefault must pass what the shared record already holds and setFirst
    // something else. setSecond must differ from setFirst but may equal the default, as in the
    // videoClearRequest row (0, 1, 0): a node back at default values still keeps its private
    // record.
    struct Case {
        const char* name;
        std::function<void(SObject*)> setDefault;
        std::function<void(SObject*)> setFirst;
        std::function<void(SObject*)> setSecond;
        std::function<bool(const SObjectExtension&)> holdsSecond;
    };
    auto* path = new char[4]{'a', '.', 'b', 0};
    auto* drawer = new ShapeDrawer(nullptr);
    auto* drawer2 = new ShapeDrawer(nullptr);
    // The multipliers count in 256ths: 128 is one half, 85 is about one third and 256 leaves a
    // channel unchanged.
    const ColorTransform half{1, 128, 0, 256, 0, 256, 0, 256, 0};
    const ColorTransform third{1, 85, 0, 256, 0, 256, 0, 256, 0};
    // Both nodes are made before the table because the lambdas capture them by reference, and they
    // must stay alive until the loop below has run.
    SObject* other = child();
    SObject* other2 = child();
    const Case cases[] = {
        {"childCursor", [](SObject* n) { n->setChildCursor(nullptr); }, [&](SObject* n) { n->setChildCursor(other); },
         [&](SObject* n) { n->setChildCursor(other2); }, [&](const SObjectExtension& e) { return e.childCursor.value() == other2; }},
        {"maskPartner", [](SObject* n) { n->setMaskPartner(nullptr); }, [&](SObject* n) { n->setMaskPartner(other); },
         [&](SObject* n) { n->setMaskPartner(other2); }, [&](const SObjectExtension& e) { return e.maskPartner.value() == other2; }},
        {"tabIndex", [](SObject* n) { n->clearTabIndex(); }, [](SObject* n) { n->setTabIndex(3); },
         [](SObject* n) { n->setTabIndex(4); }, [](const SObjectExtension& e) { return e.tabIndex == 4; }},
        {"colorTransform", [](SObject* n) { n->setColorTransform(SObjectExtension::defaultRecord()->colorTransform); },
         [&](SObject* n) { n->setColorTransform(half); }, [&](SObject* n) { n->setColorTransform(third); },
         [&](const SObjectExtension& e) { return e.colorTransform == third; }},
        {"scale9Grid", [](SObject* n) { n->setScale9Grid(SObjectExtension::defaultRecord()->scale9Grid); },
         [](SObject* n) { n->setScale9Grid(SRECT{0, 10, 0, 10}); }, [](SObject* n) { n->setScale9Grid(SRECT{0, 20, 0, 10}); },
         [](const SObjectExtension& e) { return e.scale9Grid.xmax == 20; }},
        {"lastVideoFrame", [](SObject* n) { n->setLastVideoFrame(0); }, [](SObject* n) { n->setLastVideoFrame(0xFFFF); },
         [](SObject* n) { n->setLastVideoFrame(7); }, [](const SObjectExtension& e) { return e.lastVideoFrame == 7; }},
        {"videoClearRequest", [](SObject* n) { n->setVideoClearRequest(0); }, [](SObject* n) { n->setVideoClearRequest(1); },
         [](SObject* n) { n->setVideoClearRequest(0); }, [](const SObjectExtension& e) { return e.videoClearRequest == 0; }},
        {"clipDepth", [](SObject* n) { n->setClipDepth(0); }, [](SObject* n) { n->setClipDepth(5); },
         [](SObject* n) { n->setClipDepth(6); }, [](const SObjectExtension& e) { return e.clipDepth == 6; }},
        {"blendMode", [](SObject* n) { n->setBlendMode(1); }, [](SObject* n) { n->setBlendMode(2); },
         [](SObject* n) { n->setBlendMode(3); }, [](const SObjectExtension& e) { return e.blendMode == 3; }},
        {"ratio", [](SObject* n) { n->setRatio(0); }, [](SObject* n) { n->setRatio(100); },
         [](SObject* n) { n->setRatio(65535); }, [](const SObjectExtension& e) { return e.ratio == 65535; }},
        {"focusRect", [](SObject* n) { n->setFocusRect(-1); }, [](SObject* n) { n->setFocusRect(0); },
         [](SObject* n) { n->setFocusRect(1); }, [](const SObjectExtension& e) { return (e.displayFlags & 3) == 1; }},
        {"forceSmoothing", [](SObject* n) { n->setForceSmoothing(false); }, [](SObject* n) { n->setForceSmoothing(true); },
         [](SObject* n) { n->setForceSmoothing(false); }, [](const SObjectExtension& e) { return !(e.displayFlags & 0x10); }},
        {"dropTargetPath", [](SObject* n) { n->setDropTargetPath(nullptr); }, [&](SObject* n) { n->setDropTargetPath(path); },
         [](SObject* n) { n->setDropTargetPath(nullptr); }, [](const SObjectExtension& e) { return e.dropTargetPath == nullptr; }},
        {"shapeDrawer", [](SObject* n) { n->setDynamicShape(nullptr); }, [&](SObject* n) { n->setDynamicShape(drawer); },
         [&](SObject* n) { n->setDynamicShape(drawer2); }, [&](const SObjectExtension& e) { return e.shapeDrawer == drawer2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh node. A reused one would already have a private record from the
        // row before, and the check after setDefault could not hold.
        SObject* n = child();
        c.setDefault(n);
        EXPECT_FALSE(n->hasPrivateExtension()) << "a default value allocates nothing";
        c.setFirst(n);
        ASSERT_TRUE(n->hasPrivateExtension());
        // The address is kept, not a copy: the same address after setSecond shows that no other
        // record took its place.
        const SObjectExtension* record = &n->ext();
        c.setSecond(n);
        EXPECT_EQ(&n->ext(), record) << "a second value reuses the private record";
        EXPECT_TRUE(c.holdsSecond(n->ext()));
    }
    // The drawers still set are destroyed with their nodes; drawer was
    // replaced by drawer2 without being destroyed (the setter does not own
    // the old one).
    delete drawer;
    // The default record never changed.
    const SObjectExtension* shared = SObjectExtension::defaultRecord();
    // The rows above stored other values in these fields, for example 4 in tabIndex and 3 in
    // blendMode. A setter that wrote through to the shared record would show here, and would have
    // changed every node without a private one.
    EXPECT_EQ(shared->tabIndex, -1);
    EXPECT_EQ(shared->blendMode, 1);
    // The low two bits hold the focus rectangle setting. The 2 in them is the unset state, which
    // getFocusRect reports as -1, while 0 and 1 are stored as they are. Bit 0x10, forced
    // smoothing, is clear.
    EXPECT_EQ(shared->displayFlags, 2u);
    EXPECT_EQ(shared->childCursor.value(), nullptr);
    EXPECT_TRUE(rectIsEmpty(&shared->scale9Grid));
}

TEST_F(NodeTest, FocusRectReadsUnsetAndIgnoresOtherValues) {
    SObject* n = child();
    EXPECT_EQ(n->getFocusRect(), -1);
    n->setFocusRect(-1);
    EXPECT_FALSE(n->hasPrivateExtension()) << "-1 on an unset setting changes nothing";
    n->setFocusRect(5);
    EXPECT_FALSE(n->hasPrivateExtension()) << "only -1, 0 and 1 are settings";
    n->setFocusRect(0);
    EXPECT_EQ(n->getFocusRect(), 0);
    // The node now has a private record holding 0, so here -1 is a real change and must bring back
    // the unset state, unlike the first call with -1.
    n->setFocusRect(-1);
    EXPECT_EQ(n->getFocusRect(), -1);
}

TEST_F(NodeTest, DestroyingAMaskClearsItsPartner) {
    SObject* mask = child();
    SObject* masked = child();
    // The partners name each other and both carry IsMask, so the checks after the delete start
    // from a link and a flag that were really set.
    mask->setMaskPartner(masked);
    mask->flags |= SObject::IsMask;
    masked->setMaskPartner(mask);
    masked->flags |= SObject::IsMask;
    // Building the tree may already have set these bits. Clearing them on the partner and the root
    // means that finding them set later can only come from the delete.
    masked->flags &= ~(SObject::Changed | SObject::ChildChanged);
    list->getRootNode()->flags &= ~SObject::ChildChanged;
    list->getRootNode()->firstChild = masked;  // mask leaves the tree first
    delete mask;
    EXPECT_EQ(masked->ext().maskPartner.value(), nullptr);
    EXPECT_FALSE(masked->flags & SObject::IsMask);
    EXPECT_TRUE(masked->flags & SObject::Changed) << "the partner on a display list is marked changed";
    EXPECT_TRUE(list->getRootNode()->flags & SObject::ChildChanged);
}

TEST_F(NodeTest, CountedFieldsAreReleasedOnceAtDestruction) {
    FakeDisplayObject* dropTarget = player->newDisplayObject();
    FakeDisplayObject* matrix3D = player->newDisplayObject();
    keep(dropTarget);
    keep(matrix3D);
    // A made-up address with no object behind it. The test uses it only as a key into
    // decompressorCounts, so it works only while nothing on this path dereferences it.
    auto* decompressor = reinterpret_cast<VideoDecompressor*>(uintptr_t{0xDEC0});
    player->name(matrix3D, "m3d");
    SObject* n = child();
    player->name(n, "n");
    n->setDropTarget(dropTarget->opaque());
    n->setMatrix3DObject(matrix3D->opaque());
    n->setVideoDecompressor(decompressor);
    // A setter that added a count without comparing the old and new pointer would leave 2 here.
    n->setDropTarget(dropTarget->opaque());  // unchanged: counted once
    EXPECT_EQ(dropTarget->refCount(), 1u);
    EXPECT_EQ(matrix3D->refCount(), 1u);
    EXPECT_EQ(player->decompressorCounts[decompressor], 1);

    // A surface and a viewport the node owns go with it too.
    coreplayer::Surface* surface = player->newSurface(n);
    n->setCachedRenderSettings(surface);
    // newSurface returns a surface with one count held by the test, and the node added a second.
    // Dropping the test's count leaves the node as the only owner, so the surface must not be
    // touched after the delete.
    surface->release();
    EXPECT_EQ(surface->refCount(), 1u);
    auto* viewport = new Viewport3D();
    n->setViewport3D(viewport);

    list->getRootNode()->firstChild = nullptr;
    delete n;
    EXPECT_EQ(dropTarget->refCount(), 0u);
    EXPECT_EQ(matrix3D->refCount(), 0u);
    // The count goes from 1 to 0. A second release during destruction would move it away from 0
    // again.
    EXPECT_EQ(player->decompressorCounts[decompressor], 0) << "released exactly once";
    EXPECT_EQ(player->callsStartingWith("detach matrix3d m3d").size(), 1u);
}

// Follows the counts through three changes. The first surface goes 1, 2, 2, 1 and the second 1, 2,
// 1; the remaining count of each is the test's own and is dropped at the end.
TEST_F(NodeTest, ANodesOwnSurfaceIsCountedAndAReplacedOneReleased) {
    SObject* n = child();
    coreplayer::Surface* first = player->newSurface(n);
    coreplayer::Surface* second = player->newSurface(n);
    n->setCachedRenderSettings(first);
    EXPECT_EQ(first->refCount(), 2u) << "the test's count and the node's";
    n->setCachedRenderSettings(first);
    EXPECT_EQ(first->refCount(), 2u) << "storing the same surface again counts nothing";
    n->setCachedRenderSettings(second);
    EXPECT_EQ(first->refCount(), 1u) << "the replaced surface is released";
    EXPECT_EQ(second->refCount(), 2u);
    EXPECT_EQ(n->ext().cachedSurface, second);
    n->setCachedRenderSettings(nullptr);
    EXPECT_EQ(second->refCount(), 1u);
    EXPECT_EQ(n->ext().cachedSurface, nullptr);
    first->release();
    second->release();
}

TEST_F(NodeTest, ScriptLinkBothSidesAndTheWeakObject) {
    FakeDisplayObject* strong = player->newDisplayObject();
    player->name(strong, "strong");
    SObject* n = child();
    // The link from object to node is set by hand, while setScriptObject below sets the link from
    // node to object. Destruction has to undo both: it clears this pointer and gives up the node's
    // count.
    strong->node = n;
    n->setScriptObject(strong->opaque());
    EXPECT_EQ(n->getScriptObject(), strong->opaque());
    EXPECT_EQ(strong->refCount(), 1u) << "the node holds its object counted";
    list->getRootNode()->firstChild = nullptr;
    delete n;
    EXPECT_EQ(strong->node, nullptr) << "destruction clears the object's node link";
    EXPECT_EQ(strong->refCount(), 0u);
    keep(strong);

    // The weak object of a classic movie's main timeline in a script player.
    FakeSecurityContext context;
    ScriptPlayer* movie = newMovie(8);
    // The script object must exist before the next line reaches through m_scriptObject, so a
    // failure ends the test here.
    ASSERT_NE(movie->ensureScriptObject(), nullptr);
    movie->m_scriptObject->setSecurityContext(context.opaque());
    player->vmCore = true;
    // This root is the main timeline's node placed below the stage root; it is not the node that
    // getRootNode() returns.
    SObject* root = child();
    root->character = newCharacter(movie, SCharacter::kSprite);
    root->setThread(movie);
    // The failing construction comes first, on the same node. It must leave neither a flag nor a
    // half-made link, or the successful call afterwards would start from a wrong state.
    player->constructionThrows = true;
    EXPECT_EQ(root->createWeakScriptObject(), nullptr);
    EXPECT_EQ(player->callsStartingWith("uncaught").size(), 1u) << "the error goes to the toplevel";
    EXPECT_FALSE(root->flags & SObject::WeakScriptObject);
    player->constructionThrows = false;
    auto* weakly = root->createWeakScriptObject();
    ASSERT_NE(weakly, nullptr);
    EXPECT_TRUE(root->flags & SObject::WeakScriptObject);
    EXPECT_EQ(root->getScriptObject(), weakly);
    EXPECT_EQ(FakeDisplayObject::of(weakly)->classIndex, 407);
    EXPECT_EQ(FakeDisplayObject::of(weakly)->refCount(), 0u) << "held weakly";
    weakly = nullptr;
    // Nothing but the weak reference names the object (the stack is not
    // scanned, so no stale copy of the pointer keeps it).
    collectIgnoringStack();
    EXPECT_EQ(root->getScriptObject(), nullptr) << "null once the referent is collected";

    // A strong object replaces the weak link without releasing it.
    FakeDisplayObject* replacement = player->newDisplayObject();
    // The weak referent is already gone at this point, so the setter must manage without it. Once
    // WeakScriptObject is cleared, getScriptObject answers with the counted object.
    root->setScriptObject(replacement->opaque());
    EXPECT_FALSE(root->flags & SObject::WeakScriptObject);
    EXPECT_EQ(root->getScriptObject(), replacement->opaque());
}

TEST_F(NodeTest, DestructionClearsTheRememberedNodes) {
    SObject* n = child();
    SObject* stays = child();
    // The node sits in slots 0 and 2 with another node between them. Clearing must therefore go on
    // after the first match and must leave slot 1 alone.
    player->setHiddenNode(0, n);
    player->setHiddenNode(1, stays);
    player->setHiddenNode(2, n);
    player->setWeakNode(0, n);
    player->setWeakNode(1, stays);
    player->m_dragNode = n;
    // The flag and the focus rectangle below describe the remembered node, so they have to be
    // reset together with the pointer; otherwise they would outlive the node they belong to.
    player->m_dragFlag = 1;
    list->focusNode = n;
    list->focusRect = SRECT{0, 10, 0, 10};
    list->rememberedNode = n;
    EXPECT_NE(player->hiddenNodeBits(0), reinterpret_cast<uintptr_t>(n)) << "stored biased";

    // stays was appended right after n, so making it the first child takes n out of the list and
    // keeps the rest.
    list->getRootNode()->firstChild = stays;
    delete n;
    EXPECT_EQ(player->hiddenNode(0), nullptr);
    // Null is biased like any other value, so an empty slot holds kBias and not zero. Code that
    // looks at the raw bits must compare with kBias.
    EXPECT_EQ(player->hiddenNodeBits(0), GCHiddenPointer<SObject*>::kBias) << "a cleared value reads as none";
    EXPECT_EQ(player->hiddenNode(2), nullptr);
    EXPECT_EQ(player->hiddenNode(1), stays);
    EXPECT_EQ(player->weakNode(0), nullptr);
    EXPECT_EQ(player->weakNode(1), stays);
    EXPECT_EQ(player->m_dragNode, nullptr);
    EXPECT_EQ(player->m_dragFlag, 0);
    EXPECT_EQ(list->focusNode.value(), nullptr);
    EXPECT_TRUE(rectIsEmpty(&list->focusRect));
    EXPECT_EQ(list->rememberedNode, nullptr);
}

TEST_F(NodeTest, OwnedCharactersAndEditTextGoWithTheNode) {
    SObject* n = child();
    player->name(n, "field");
    auto* owned = new SCharacter(nullptr, 0, SCharacter::kEditText, 0);
    n->character = owned;
    // The character is assigned directly, so the test sets the matching kind itself before it asks
    // for a text engine.
    n->kind = SCharacter::kEditText;
    // This bit hands the character over to the node, whose destruction then frees it; that is why
    // the test has no delete for owned.
    n->flags |= SObject::OwnsCharacter;
    RichEdit* engine = n->createEditText();
    ASSERT_NE(engine, nullptr);
    list->getRootNode()->firstChild = nullptr;
    delete n;  // frees owned; the sanitizer sees a leak otherwise
    EXPECT_EQ(player->callsStartingWith("unbind text text of field").size(), 1u);
}

TEST_F(NodeTest, SmallQueries) {
    SObject* n = child();
    EXPECT_EQ(n->getVersion(), 10) << "no placing timeline";
    EXPECT_TRUE(n->isDescendantOf(n));
    EXPECT_TRUE(n->isDescendantOf(list->getRootNode()));
    EXPECT_FALSE(list->getRootNode()->isDescendantOf(n));
    EXPECT_EQ(n->getSurfaceDisplayList(), list);
    EXPECT_TRUE(SObject::acceptAll(n, nullptr));

    ScriptPlayer* v7 = newMovie(7);
    n->setThread(v7);
    EXPECT_EQ(n->getVersion(), 7);
    EXPECT_FALSE(n->flags & SObject::ScriptVersion3);
    // The ScriptVersion3 bit follows the timeline that setThread is given: version 7 leaves it
    // clear and this movie sets it. A null thread carries no version, so the bit keeps its last
    // value.
    ScriptPlayer* as3 = newMovie(10, true);
    n->setThread(as3);
    EXPECT_TRUE(n->flags & SObject::ScriptVersion3);
    n->setThread(nullptr);
    EXPECT_TRUE(n->flags & SObject::ScriptVersion3) << "a null thread leaves the bit";

    // Names, buttons and button-mode sprites.
    SObject* a = child(n);
    SObject* b = child(n);
    b->name.setString(nullptr);
    writeBarrierScriptAtom(gc, b, &b->name, player->internName("hero"));
    EXPECT_EQ(n->findChildByName("hero"), b);
    EXPECT_EQ(n->findChildByName("villain"), nullptr);
    (void)a;
    SCharacter* button = newCharacter(nullptr, SCharacter::kButton);
    n->character = button;
    EXPECT_TRUE(a->parentIsButton());
    // Without the button character, the next answer can rest only on the node's script object.
    // parentIsButton thus accepts either sign of a button.
    n->character = nullptr;
    FakeDisplayObject* simpleButton = player->newDisplayObject(426);
    n->setScriptObject(simpleButton->opaque());
    EXPECT_TRUE(a->parentIsButton());
    FakeDisplayObject* sprite = player->newDisplayObject(431);
    // Bit 0x4 is what the button-mode queries look at; setting and clearing it is all that changes
    // the two answers of actsAsButton further down.
    sprite->displayFlags = 0x4;
    n->setScriptObject(sprite->opaque());
    EXPECT_TRUE(a->inButtonModeSprite());
    n->flags |= SObject::IsolatedRoot;
    EXPECT_FALSE(a->inButtonModeSprite()) << "the search stops at an isolated root";
    n->flags &= ~SObject::IsolatedRoot;
    n->kind = SCharacter::kSprite;
    n->setThread(v7);
    EXPECT_TRUE(n->actsAsButton()) << "a Sprite in button mode";
    sprite->displayFlags = 0;
    EXPECT_FALSE(n->actsAsButton());

    // Memory over the subtree.
    sprite->memory[0] = 5;
    sprite->memory[1] = 7;
    FakeDisplayObject* inner = player->newDisplayObject();
    inner->memory[0] = 1;
    a->setScriptObject(inner->opaque());
    // Starting from -1 shows that collectMemory overwrites its outputs. The first is 5 from the
    // sprite plus 1 from inner, so 6; adding to the old value would give 5. The second is 7, to
    // which inner adds nothing.
    int64_t countA = -1;
    int64_t countB = -1;
    n->collectMemory(&countA, &countB);
    EXPECT_EQ(countA, 6);
    EXPECT_EQ(countB, 7);
}

TEST_F(NodeTest, ScopesToplevelsAndCachedMatrices) {
    // The variable scope of an edit-text node: from version 6 the first
    // ancestor timeline that is no button or text.
    ScriptPlayer* movie = newMovie(8);
    SObject* clip = child();
    clip->setThread(movie);
    movie->setRootNode(clip);
    SObject* field = child(clip);
    auto* fieldTimeline = new (gc) ScriptThread(player.get());
    fieldTimeline->m_movie = movie;
    keep(fieldTimeline);
    // The field gets a timeline of its own, which belongs to a version 8 movie. The scope search
    // has to pass over it because its node is a text, and it then finds movie on clip.
    field->thread = fieldTimeline;
    fieldTimeline->setRootNode(field);
    field->character = newCharacter(movie, SCharacter::kEditText);
    field->kind = SCharacter::kEditText;
    EXPECT_EQ(field->getVariableScope(), movie) << "the text's own timeline is skipped";
    ScriptPlayer* old = newMovie(5);
    // Only the movie behind the field's timeline changes, from version 8 to 5, and that alone
    // moves the scope from the clip's timeline to the field's own.
    fieldTimeline->m_movie = old;
    EXPECT_EQ(field->getVariableScope(), fieldTimeline) << "below 6: the root node's timeline of its own timeline";

    // The toplevel of the first timeline up.
    SObject* leaf = child(field);
    // With no timeline of its own, the leaf has to find one on an ancestor; the nearest is the
    // field's.
    leaf->thread = nullptr;
    EXPECT_EQ(leaf->getToplevel(), player->toplevel);

    // The cached-surface matrix only for a cacheAsBitmap surface of a plain
    // node that is no mask.
    coreplayer::Surface* surface = player->newSurface(clip);
    // From here the conditions are added one by one: first the surface, then the request bit, then
    // the matrix record. Only with all three is the matrix returned; after that the mask flag and
    // the 3D transform each take it away again.
    clip->setCachedRenderSettings(surface);
    surface->release();
    EXPECT_EQ(clip->getCachedSurfaceMatrix(), nullptr);
    surface->requested.flags = 0x2;
    EXPECT_EQ(clip->getCachedSurfaceMatrix(), nullptr) << "none made yet";
    auto* record = new CachedSurfaceMatrix{};
    // ext() gives read-only access, so the cast is needed to place a record by hand. It writes to
    // the clip's own record, because storing the surface above already made one; on a node without
    // one it would change the shared default.
    const_cast<SObjectExtension&>(clip->ext()).cachedSurfaceMatrix = record;
    EXPECT_EQ(clip->getCachedSurfaceMatrix(), record);
    clip->flags |= SObject::IsMask;
    EXPECT_EQ(clip->getCachedSurfaceMatrix(), nullptr);
    // The mask flag is removed again so that the next null is due to the 3D transform alone.
    clip->flags &= ~SObject::IsMask;
    player->transformed3D.insert(clip);
    EXPECT_EQ(clip->getCachedSurfaceMatrix(), nullptr);

    // Track-as-menu falls back on the button's own flag.
    SObject* button = child(clip);
    SCharacter* b = newCharacter(movie, SCharacter::kButton, 9);
    button->character = b;
    button->setThread(movie);
    EXPECT_FALSE(button->getTrackAsMenu());
    b->u.button.flags = 1;
    EXPECT_TRUE(button->getTrackAsMenu());
}

// Checks that setMatrix refreshes the cached percentages and angle from version 9 on and leaves
// them alone in version 8, while the matrix itself is stored either way.
TEST_F(NodeTest, MatrixCacheFollowsTheVersion) {
    struct Case {
        const char* name;
        int version;
        float a, b, c, d;
        double xScale, yScale, rotation;
    };
    // The expected scales are the lengths of (a, b) and (c, d) times 100, and the rotation is the
    // angle of (a, b): (0, 1) has length 1 and points to 90 degrees. A negative determinant makes
    // the y scale negative: for 0, 1, 1, 0 it is 0*0 - 1*1 = -1, so -100.
    const Case cases[] = {
        {"a scale on x", 9, 2.5f, 0, 0, 1.0f, 250, 100, 0},
        {"a scale on y", 10, 1.0f, 0, 0, 0.5f, 100, 50, 0},
        {"mirrored", 10, 1.0f, 0, 0, -2.0f, 100, -200, 0},
        {"rotated a quarter", 10, 0, 1.0f, -1.0f, 0, 100, 100, 90},
        {"mirrored and rotated", 10, 0, 1.0f, 1.0f, 0, 100, -100, 90},
        {"version 8 keeps the cache", 8, 3.0f, 0, 0, 1.0f, 42, 42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* n = child();
        n->setThread(newMovie(c.version));
        // No row that recomputes expects 42, so a value left untouched is told apart from a
        // computed one.
        n->xScalePercent = n->yScalePercent = n->rotationDegrees = 42;
        MATRIX m;
        matrixSetIdentity(&m, nullptr);
        // The matrix is switched to its floating-point form before _fp is filled in, so that the
        // values written next are the ones in use.
        matrixToFloat(&m);
        m._fp = {c.a, c.b, c.c, c.d};
        n->setMatrix(m);
        EXPECT_DOUBLE_EQ(n->xScalePercent, c.xScale);
        EXPECT_DOUBLE_EQ(n->yScalePercent, c.yScale);
        // The angle passes through trigonometry and a conversion to degrees, so it is compared
        // with a small tolerance.
        EXPECT_NEAR(n->rotationDegrees, c.rotation, 1e-9);
        EXPECT_EQ(n->matrix._fp.a, c.a) << "the matrix is copied in any case";
    }
}

TEST_F(NodeTest, InvalidationMarksAncestorsOnce) {
    SObject* root = list->getRootNode();
    SObject* mid = child();
    SObject* leaf = child(mid);
    // Building the tree may have marked the root already; it is cleared so that the mark found
    // below comes from setDirty.
    root->flags &= ~SObject::ChildChanged;
    leaf->setDirty(SObject::Changed);
    EXPECT_TRUE(leaf->flags & SObject::Changed);
    EXPECT_FALSE(leaf->flags & SObject::ChildChanged) << "the starting node is not marked";
    EXPECT_TRUE(mid->flags & SObject::ChildChanged);
    EXPECT_TRUE(root->flags & SObject::ChildChanged);
    EXPECT_TRUE(list->hitCache.changed);
    EXPECT_EQ(list->mainSurface->needsUpdate, 1);

    // A node already marked keeps its ancestors as they are.
    mid->flags |= SObject::ChildChanged;
    // The marks are put into a state made for the test: mid is marked and the root is not. The
    // walk takes the mark on mid as a sign that the ancestors already know and stops, so the root
    // stays clear.
    root->flags &= ~SObject::ChildChanged;
    mid->setDirty(SObject::MaskChanged);
    EXPECT_TRUE(mid->flags & SObject::MaskChanged) << "the bits are set anyway";
    EXPECT_FALSE(root->flags & SObject::ChildChanged);
}

TEST_F(NodeTest, EditTextHearsOfChangesUnlessPendingInOldContent) {
    SObject* n = child();
    player->name(n, "f");
    n->createEditText();
    // 9 is neither of the two answers, so a 1 or a 0 read afterwards must have been written by
    // setDirty.
    uint8_t out = 9;
    n->setDirty(SObject::Changed, &out);
    EXPECT_EQ(out, 1);
    n->setThread(newMovie(6));
    // Changed is still set from the first call, and the node now belongs to a version 6 movie. The
    // log shows that this repeated change was skipped for the text engine.
    n->setDirty(SObject::Changed, &out);
    EXPECT_EQ(player->callsStartingWith("text changed text of f 1 skipped").size(), 1u)
        << "changed again in version 6 content";
    SObject* plain = child();
    out = 9;
    plain->setDirty(SObject::Changed, &out);
    EXPECT_EQ(out, 0) << "no engine";
}

TEST_F(NodeTest, DeepAndWideSubtreesAreDestroyedWithoutRecursion) {
    SObject* top = child();
    SObject* tip = top;
    // A chain of 100000 levels would need as many nested calls if destruction recursed, enough to
    // exhaust an ordinary stack.
    for (int i = 0; i < 100000; ++i)
        tip = child(tip);
    // The wide node becomes the second child of top, beside the deep chain, so a single call must
    // cope with both shapes.
    SObject* wide = child(top);
    for (int i = 0; i < 50000; ++i) {
        SObject* leaf = child(wide);
        leaf->flags |= SObject::Drawn;
        // The bounds run xmin, xmax, ymin, ymax and repeat every 100 leaves: leaf 250 covers x
        // from 50 to 55 and y from 0 to 5.
        leaf->deviceBounds = SRECT{i % 100, i % 100 + 5, 0, 5};
    }
    // Tracking has to be on before the children go, since the test expects their drawn areas in
    // the surface's dirty count.
    list->mainSurface->trackingEnabled = 1;
    // The thread's CPU time is measured instead of elapsed time, so other load on the machine
    // counts little. The limit is wide and is meant to catch cost that grows with the square of
    // the node count.
    const double start = testsupport::threadCpuSeconds();
    top->destroyChildren();
    const double took = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(top->firstChild.value(), nullptr);
    EXPECT_TRUE(top->flags & SObject::ChildArrayStale);
    EXPECT_GT(list->mainSurface->dirtyCount, 0) << "the drawn areas were invalidated";
    EXPECT_LT(took, 10.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(NodeTest, UnloadKeepsSpritesWithPendingUnloadWork) {
    SObject* top = child();
    ScriptPlayer* movie = newMovie(7);
    top->setThread(movie);
    // shape, sprite (unloading already), shape, sprite
    SObject* shape1 = child(top);
    SObject* busy = child(top);
    SObject* shape2 = child(top);
    SObject* sprite = child(top);
    auto* busyTimeline = new (gc) ScriptThread(player.get());
    // This timeline is marked as unloaded in advance, so unloadChildren meets work begun earlier
    // and not work it started itself.
    busyTimeline->m_flags |= ScriptThread::kFlagUnloaded;
    auto* spriteTimeline = new (gc) ScriptThread(player.get());
    busy->kind = sprite->kind = SCharacter::kSprite;
    busy->thread = busyTimeline;
    sprite->thread = spriteTimeline;
    keep(busyTimeline);
    keep(spriteTimeline);
    (void)shape1;
    (void)shape2;
    // The walk drops shape1, finds busy pending and keeps it, drops shape2, then unloads the last
    // sprite's timeline but keeps its node because something before it is pending. The result true
    // tells the caller that children remain.
    EXPECT_TRUE(top->unloadChildren()) << "a timeline already unloading counts as pending";
    std::vector<SObject*> left;
    for (SObject* c = top->firstChild; c; c = c->nextSibling)
        left.push_back(c);
    EXPECT_EQ(left, (std::vector<SObject*>{busy, sprite})) << "shapes go; once pending, later sprites stay";
    EXPECT_TRUE(spriteTimeline->m_flags & ScriptThread::kFlagUnloaded);
    // shape1 was the first child before the call. The cursor must move on to busy, or it would
    // still name a removed node.
    EXPECT_EQ(top->ext().childCursor.value(), busy) << "the cursor names the first child left";

    // Without pending work everything goes, deep trees included.
    SObject* deep = child();
    SObject* tip = deep;
    for (int i = 0; i < 100000; ++i)
        tip = child(tip);
    // False means that nothing is pending and no child is left. The chain again has 100000 levels,
    // so unloading must not recurse per level either.
    EXPECT_FALSE(deep->unloadChildren());
    EXPECT_EQ(deep->firstChild.value(), nullptr);
}

}  // namespace
