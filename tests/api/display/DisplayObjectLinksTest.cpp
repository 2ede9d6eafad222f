// The DisplayObject natives that link an object to other objects: the
// LoaderInfo of its root's movie, the Transform over its node (read and
// copied from another object), the 3D point conversions, and
// InteractiveObject's soft-keyboard request.
#include "api.ids.h"
#include "tests/api/display/PlayedMovieFixture.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/MovieClipObject.h"
#include "api/geom/TransformObject.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"

namespace tolvane {
namespace display_object_links_test {

constexpr int32_t kLoaderClassId = 432;
constexpr uint16_t kChildSprite = 1;

class DisplayObjectLinks : public PlayedMovieFixture {
protected:
    // A script movie of the version whose frame 1 places an empty sprite;
    // the movie's root node (its placed child under it).
    SObject* playRootMovie(uint8_t version)
    {
        swftest::SwfMovieBuilder b;
        b.version(version).frameRate(24 << 8);
        b.add(swftest::fileAttributes());
        swftest::DefineSprite sprite;
        sprite.id = kChildSprite;
        sprite.tags.push_back(swftest::showFrame());
        b.add(swftest::defineSprite(sprite));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = kChildSprite;
        place.name = "child";
        b.add(swftest::placeObject2(place));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        SObject* child = playFirstFrame(b, true);
        return child ? child->parent.value() : nullptr;
    }
    ScriptPlayer* movieOf(SObject* root) { return root && root->character ? root->character->m_player : nullptr; }
};

TEST_F(DisplayObjectLinks, LoaderInfoIsTheRootMoviesForTheRootAndEveryObjectUnderIt)
{
    SObject* rootNode = playRootMovie(10);
    ASSERT_NE(rootNode, nullptr);
    ASSERT_NE(rootNode->firstChild, nullptr);
    auto* root = dynamic_cast<MovieClipObject*>(constructParked(DisplayObject::kMovieClipClassId, rootNode));
    ASSERT_NE(root, nullptr);
    auto* child = dynamic_cast<MovieClipObject*>(
        constructParked(DisplayObject::kMovieClipClassId, static_cast<SObject*>(rootNode->firstChild)));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->get_root(), root);
    // What a load records of its content and header: a SWF movie of script
    // content at 24 frames a second.
    ScriptPlayer* movie = movieOf(rootNode);
    movie->m_dataKind = LoaderInfoObject::kContentSwf;
    movie->m_fileAttributes |= swftest::kAttrActionScript3;
    movie->m_frameRate = 24;

    LoaderInfoObject* info = nullptr;
    const Thrown thrown = run([&] { info = root->get_loaderInfo(); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_NE(info, nullptr);
    // One object for the root, read from the movie it describes.
    EXPECT_EQ(root->get_loaderInfo(), info);
    EXPECT_EQ(child->get_loaderInfo(), info);
    EXPECT_EQ(info->getMovie(), movie);
    EXPECT_TRUE(info->initialised());
    DisplayObject* content = nullptr;
    // Read back over a loader, so a read that leaves it alone shows.
    LoaderObject* loader = make<LoaderObject>(kLoaderClassId);
    uint32_t swfVersion = 0, scriptVersion = 0;
    double frameRate = 0;
    const Thrown reads = run([&] {
        content = info->get_content();
        loader = info->get_loader();
        swfVersion = info->get_swfVersion();
        scriptVersion = info->get_actionScriptVersion();
        frameRate = info->get_frameRate();
    });
    ASSERT_FALSE(reads.raised) << reads.message;
    EXPECT_EQ(content, root);
    EXPECT_EQ(loader, nullptr);
    EXPECT_EQ(swfVersion, 10u);
    EXPECT_EQ(scriptVersion, 3u);
    EXPECT_EQ(frameRate, 24);

    // An object under no movie root, and one without a node, have none.
    DisplayObject* loose = displayObject();
    EXPECT_EQ(loose->get_loaderInfo(), nullptr);
    loose->setNode(nullptr);
    EXPECT_EQ(loose->get_loaderInfo(), nullptr);
}

TEST_F(DisplayObjectLinks, AMovieLoadedByALoaderAnswersTheLoadersContentLoaderInfo)
{
    SObject* rootNode = playRootMovie(10);
    ASSERT_NE(rootNode, nullptr);
    auto* root = dynamic_cast<MovieClipObject*>(constructParked(DisplayObject::kMovieClipClassId, rootNode));
    ASSERT_NE(root, nullptr);
    auto* loader = make<LoaderObject>(kLoaderClassId, stageRoot());
    ScriptPlayer* movie = movieOf(rootNode);
    ASSERT_NE(movie, nullptr);
    movie->m_loader = loader;
    EXPECT_EQ(root->get_loaderInfo(), loader->get_contentLoaderInfo());
    movie->m_loader = nullptr;
}

TEST_F(DisplayObjectLinks, TransformReadsTheNodeAndCopiesAnotherObjectsTransform)
{
    ContainerObject* a = container(stageRoot());
    ContainerObject* b = container(stageRoot());
    run([&] {
        a->set_x(12.5);
        a->set_alpha(0.5);
    });
    TransformObject* first = nullptr;
    TransformObject* second = nullptr;
    ASSERT_FALSE(run([&] {
                     first = a->get_transform();
                     second = a->get_transform();
                 }).raised);
    ASSERT_NE(first, nullptr);
    // Each read makes a new Transform over the same node.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->displayNode(), a->transformNode());
    EXPECT_EQ(first->displayNode()->matrix().tx, 250);

    // Copying: the matrix and the colour transform; the source stays.
    ASSERT_FALSE(run([&] { b->set_transform(first); }).raised);
    EXPECT_EQ(b->get_x(), 12.5);
    EXPECT_EQ(b->get_alpha(), 0.5);
    EXPECT_FALSE(b->is3D());
    EXPECT_EQ(a->get_x(), 12.5);

    // A 3D source makes the copy 3D with the source's 4x4 matrix.
    run([&] { a->set_z(7); });
    ASSERT_TRUE(a->is3D());
    ASSERT_FALSE(run([&] { b->set_transform(a->get_transform()); }).raised);
    EXPECT_TRUE(b->is3D());
    EXPECT_EQ(b->get_z(), 7);
    EXPECT_EQ(b->get_x(), 12.5);

    const Thrown refused = run([&] { b->set_transform(nullptr); });
    EXPECT_EQ(refused.id, 2007);
    EXPECT_EQ(refused.className, "TypeError");
    EXPECT_EQ(refused.message, "Error #2007: Parameter transform must be non-null.");
}

TEST_F(DisplayObjectLinks, GlobalToLocal3DNeedsA3DObjectAndMapsWholeTwips)
{
    ContainerObject* parent = container(stageRoot());
    ContainerObject* object = container(parent->node());
    run([&] {
        parent->set_x(4);
        object->set_x(6);
    });
    const Thrown nullPoint = run([&] { object->globalToLocal3D(nullptr); });
    EXPECT_EQ(nullPoint.id, 2007);
    EXPECT_EQ(nullPoint.message, "Error #2007: Parameter point must be non-null.");
    const Thrown flat = run([&] { object->globalToLocal3D(point(1, 1)); });
    EXPECT_EQ(flat.id, 2004);
    EXPECT_EQ(flat.className, "ArgumentError");

    run([&] { object->set_z(0); });
    ASSERT_TRUE(object->is3D());
    const struct {
        double x, y;
        double localX, localY;
    } cases[] = {
        {10, 0, 0, 0},
        // 15.06 px is 301 whole twips: 101 twips from the object's origin.
        {15.06, 2.5, 5.05, 2.5},
        {0, -3, -10, -3},
    };
    for (const auto& c : cases) {
        Vector3DObject* local = nullptr;
        ASSERT_FALSE(run([&] { local = object->globalToLocal3D(point(c.x, c.y)); }).raised);
        ASSERT_NE(local, nullptr);
        EXPECT_DOUBLE_EQ(local->slots.x, c.localX) << c.x;
        EXPECT_DOUBLE_EQ(local->slots.y, c.localY) << c.y;
        EXPECT_EQ(local->slots.z, 0);
        EXPECT_EQ(local->slots.w, 1);
    }
}

TEST_F(DisplayObjectLinks, Local3DToGlobalWithoutAProjectionIsTheOriginAndMakesThe3DRecord)
{
    // Off the display list: no top node gives the tree a projection.
    ContainerObject* object = container();
    ClassClosure* vectors = toplevel->resolveClassById(DisplayObject::kVector3DClassId);
    auto* v = static_cast<Vector3DObject*>(keep(toplevel->constructWithSignature(vectors, "nnnn", 5.0, 6.0, 7.0, 0.0)));
    const Thrown nullPosition = run([&] { object->local3DToGlobal(nullptr); });
    EXPECT_EQ(nullPosition.id, 2007);
    EXPECT_EQ(nullPosition.message, "Error #2007: Parameter position must be non-null.");
    EXPECT_FALSE(object->is3D());
    PointObject* global = nullptr;
    ASSERT_FALSE(run([&] { global = object->local3DToGlobal(v); }).raised);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->slots.x, 0);
    EXPECT_EQ(global->slots.y, 0);
    EXPECT_TRUE(object->is3D());
}

TEST_F(DisplayObjectLinks, RequestSoftKeyboardIsRefusedWithoutTheSwitchAList)
{
    InteractiveObject* onStage = interactive(stageRoot());
    InteractiveObject* offList = interactive();
    const struct {
        const char* name;
        InteractiveObject* object;
        bool needs;
    } cases[] = {
        {"switch off, on the stage", onStage, false},
        {"switch on, on no list", offList, true},
    };
    for (const auto& c : cases) {
        run([&] { c.object->set_needsSoftKeyboard(c.needs); });
        bool answer = true;
        ASSERT_FALSE(run([&] { answer = c.object->requestSoftKeyboard(); }).raised) << c.name;
        EXPECT_FALSE(answer) << c.name;
        // The focus did not move.
        EXPECT_NE(player->mainDisplayList()->focusNode.value(), c.object->node()) << c.name;
    }
}

}  // namespace display_object_links_test
}  // namespace tolvane
