// Classic target paths over a tree of clips: slash and dot forms, long
// segments, _root, _parent, _global and levels, member steps, refused
// objects, and handles that find a recreated timeline by its path.
#include "ClassicTest.h"

#include "player/classic/model/ScriptObjectHandle.h"
#include "vm/gc/GCRoot.h"

#include <string>

namespace {

// Builds a small tree, root over a over b with a plain script object c as a member of b, plus a
// second level, and resolves path strings against it. The resolve helper starts at the root's
// object unless a test passes another one. Tests change versions, locks or the access policy
// between two lookups of the same path, so the order of the statements matters. The last test
// keeps only a handle and checks that it looks its path up again.
class TargetPathsTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        player->current = mine.opaque();
        root = player->newClip(nullptr, nullptr);
        player->root = root;
        player->levels[0] = root->node;
        a = player->newClip(root->node, "a");
        b = player->newClip(a->node, "b");
        c = newObject();
        set(b->scriptObject, "c", atomOf(c));
        level1 = player->newClip(nullptr, nullptr);
        player->levels[1] = level1->node;
    }
    ScriptObject* resolve(const char* path, int flags = 0, ScriptObject* from = nullptr) {
        return player->resolvePath(from ? from : root->scriptObject.value(), path, flags, nullptr);
    }
    FakeSecurityContext mine{1};
    TestTimeline* root = nullptr;
    TestTimeline* a = nullptr;
    TestTimeline* b = nullptr;
    TestTimeline* level1 = nullptr;
    ScriptObject* c = nullptr;
};

TEST_F(TargetPathsTest, Forms) {
    ScriptObject* twoDots = newObject();
    set(root->scriptObject, "a..b", atomOf(twoDots));
    // A 200-character segment is looked up as a name of 127 characters and then one of 73, so the
    // objects are nested under names of those lengths and the case expects the inner one.
    const std::string first(127, 'x');
    const std::string rest(73, 'x');
    ScriptObject* longFirst = newObject();
    ScriptObject* longRest = newObject();
    set(root->scriptObject, first.c_str(), atomOf(longFirst));
    set(longFirst, rest.c_str(), atomOf(longRest));
    const std::string twoHundred(200, 'x');
    ScriptObject* global = player->getGlobalObject(true);
    ScriptObject* g = newObject();
    set(global, "g", atomOf(g));

    struct Case {
        const char* path;
        ScriptObject* from;
        ScriptObject* expected;
    };
    // A level name works as the first segment from any clip here, but "a._level0" gives null.
    // "_level7" is null because only levels 0 and 1 are filled.
    const Case cases[] = {
        {"/a/b:c", nullptr, c},
        {"a.b.c", nullptr, c},
        {"a/b", nullptr, b->scriptObject},
        {"a:b", nullptr, b->scriptObject},
        {"a..b", nullptr, twoDots},
        {twoHundred.c_str(), nullptr, longRest},
        {"_level0.a", b->scriptObject, a->scriptObject},
        {"_level1", nullptr, level1->scriptObject},
        {"a._level0", nullptr, nullptr},
        {"_level7", nullptr, nullptr},
        {"_parent", nullptr, nullptr},
        {"_parent", b->scriptObject, a->scriptObject},
        {"../..", b->scriptObject, root->scriptObject},
        {"_root.a", b->scriptObject, a->scriptObject},
        {"_global.g", b->scriptObject, g},
        {"a.nothing", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(resolve(t.path, 0, t.from), t.expected) << t.path;
    }
    EXPECT_EQ(global->findVariable(name("_global")), nullptr) << "a path name, not a variable";
    EXPECT_EQ(resolve("_global"), global);
    // Lowered last, because the _global lookups above need the version the fixture starts with.
    player->rootVersion = 5;
    EXPECT_EQ(resolve("_global.g"), nullptr) << "from version 6 on";
}

TEST_F(TargetPathsTest, LockedRootsMembersAndRefusals) {
    a->node->lockedRoot = true;
    a->movieVersion = 7;
    EXPECT_EQ(resolve("_root", 0, b->scriptObject), a->scriptObject) << "a locked root stops _root at 7";
    a->movieVersion = 6;
    EXPECT_EQ(resolve("_root", 0, b->scriptObject), root->scriptObject) << "but not at 6";
    a->movieVersion = 7;
    // With the override on, the lock on a is ignored even at version 7, so _root climbs past it to
    // the real root.
    player->setLockRootOverride(true);
    EXPECT_EQ(resolve("_root", 0, b->scriptObject), root->scriptObject);
    player->setLockRootOverride(false);

    // c is a script member and not a timeline, so the last step fails while "a.b" still passes.
    EXPECT_EQ(resolve("a.b.c", ClassicPlayer::kPathNodesOnly), nullptr) << "no member steps";
    EXPECT_EQ(resolve("a.b", ClassicPlayer::kPathNodesOnly), b->scriptObject);
    EXPECT_EQ(resolve("a:b", ClassicPlayer::kPathNoColon), nullptr) << "':' is then no separator";

    FakeSecurityContext theirs{2};
    c->setSecurityContext(theirs.opaque());
    player->accessPolicy = [](ScriptObject*, int) { return false; };
    EXPECT_EQ(resolve("a.b.c"), nullptr) << "a refused domain gives null";
    // The contexts still differ here; dropping the policy alone makes the path resolve again.
    player->accessPolicy = nullptr;
    EXPECT_EQ(resolve("a.b.c"), c);
}

TEST_F(TargetPathsTest, AHandleFindsARecreatedTimelineByItsPath) {
    // A timeline at _level0.a.d whose object goes away, and a new one placed
    // at the same path.
    TestTimeline* old = player->newTimeline("_level0.a.d");
    ScriptObjectHandle* handle = nullptr;
    void* roots[1] = {nullptr};
    Krgc::GCRoot keep(gc, roots, sizeof roots);
    // The object is fetched and dropped inside a call that has returned before the reap, and only
    // the handle is left in the root array.
    [&] {
        handle = old->scriptObject->getHandle();
        roots[0] = handle;
        EXPECT_STREQ(handle->path(), "_level0.a.d");
        old->scriptObject = nullptr;
    }();
    gc->reapZCT(false);
    EXPECT_EQ(handle->getObject(true), nullptr) << "nothing at the path yet";
    TestTimeline* d = player->newClip(a->node, "d");
    EXPECT_EQ(handle->getObject(true), d->scriptObject.value());
    // The clip d is still in place, so null shows that the handle repeats the lookup and does not
    // hold on to d.
    handle->setReresolve(0);
    EXPECT_EQ(handle->getObject(true), nullptr);
}

}  // namespace
