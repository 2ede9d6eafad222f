// Lookup: the prototype link and its version visibility, the array view,
// watch callbacks and their nesting, event masks through the seam, handles,
// scope chains, and prototype walks that do not end.
#include "ClassicTest.h"

#include "player/classic/model/ScopeChain.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/WatchEntry.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LookupTest : public ClassicTest {
protected:
    void setVersion(int v) {
        player->rootVersion = v;
        player->actionContext = true;
        player->actionVersion = v;
    }
};

TEST_F(LookupTest, ThePrototypeIsSeenByTheVersionsItsFlagsAllow) {
    // Each version from 6 to 9 tests one flag; below 6 any flag hides the
    // link, from 10 on none does.
    const struct {
        uint16_t flag;
        int hiddenAt;
    } cases[] = {{0x80, 0}, {0x400, 6}, {0x1000, 7}, {0x2000, 8}, {0x4000, 9}};
    for (const auto& c : cases) {
        ScriptObject* proto = newObject();
        ScriptObject* obj = newObject();
        set(obj, "__proto__", atomOf(proto), c.flag);
        for (int v = 4; v <= 11; ++v) {
            setVersion(v);
            EXPECT_EQ(obj->getProto() == nullptr, v < 6 || v == c.hiddenAt) << "flag " << c.flag << " at version " << v;
        }
        setVersion(10);
    }
    ScriptObject* proto = newObject();
    ScriptObject* obj = newObject();
    set(obj, "__proto__", atomOf(proto));
    setVersion(5);
    EXPECT_EQ(obj->getProto(), proto) << "without flags every version sees it";
    setVersion(10);
    // A "__proto__" that holds no object gives none.
    set(obj, "__proto__", str("text"));
    EXPECT_EQ(obj->getProto(), nullptr);
}

TEST_F(LookupTest, FindingNamesChecksAccessAndTheirTexts) {
    ScriptObject* obj = newObject();
    set(obj, "visible", ScriptAtom::integer(1));
    EXPECT_EQ(obj->findVariableByCString("visible")->m_value.atom(), ScriptAtom::integer(1));
    FakeSecurityContext mine{1}, theirs{2};
    obj->setSecurityContext(theirs.opaque());
    player->current = mine.opaque();
    player->accessPolicy = [](ScriptObject*, int) { return false; };
    EXPECT_EQ(obj->findVariable(name("visible")), nullptr);
    ASSERT_FALSE(player->accessRequests.empty());
    EXPECT_EQ(player->accessRequests.back().mode, ScriptObject::kAccessVariable);
    EXPECT_EQ(player->accessRequests.back().obj, obj);
    EXPECT_NE(obj->findVariableExact(name("visible")), nullptr) << "the exact lookup checks nothing";
}

TEST_F(LookupTest, TheSameDomainTestCallsOutOnlyPastTheCurrentContextAndItsDomain) {
    // The object of the current context, or of another context of the same
    // domain, passes without asking; every other case, a missing context on
    // either side included, asks canAccessObject and takes its answer.
    FakeSecurityContext mine{1}, sameDomain{1}, theirs{2};
    const struct {
        SecurityContext* current;
        SecurityContext* own;
        bool policy;
        bool expected;
        bool asks;
    } cases[] = {
        {mine.opaque(), mine.opaque(), false, true, false},
        {mine.opaque(), sameDomain.opaque(), false, true, false},
        {mine.opaque(), theirs.opaque(), false, false, true},
        {mine.opaque(), theirs.opaque(), true, true, true},
        {mine.opaque(), nullptr, false, false, true},
        {nullptr, mine.opaque(), false, false, true},
        {nullptr, nullptr, false, false, true},
        {nullptr, nullptr, true, true, true},
    };
    for (const auto& c : cases) {
        ScriptObject* obj = newObject();
        obj->setSecurityContext(c.own);
        player->current = c.current;
        const bool allow = c.policy;
        player->accessPolicy = [allow](ScriptObject*, int) { return allow; };
        player->accessRequests.clear();
        const int index = static_cast<int>(&c - cases);
        EXPECT_EQ(player->passesSameDomainTest(obj, ScriptObject::kAccessStoredReference), c.expected) << "case " << index;
        ASSERT_EQ(player->accessRequests.size(), c.asks ? 1U : 0U) << "case " << index;
        if (c.asks) {
            EXPECT_EQ(player->accessRequests.back().obj, obj) << "case " << index;
            EXPECT_EQ(player->accessRequests.back().mode, ScriptObject::kAccessStoredReference) << "case " << index;
        }
    }
    player->accessPolicy = nullptr;
    player->current = nullptr;
}

TEST_F(LookupTest, LengthAndElements) {
    ScriptObject* obj = newObject();
    EXPECT_EQ(obj->getLength(), 0);
    set(obj, "length", num(3.7));
    EXPECT_EQ(obj->getLength(), 3);
    set(obj, "length", str("2"));
    EXPECT_EQ(obj->getLength(), 2);
    set(obj, "length", num(4294967297.0));
    EXPECT_EQ(obj->getLength(), 1) << "modulo 2^32";
    set(obj, "length", ScriptAtom::integer(2));
    set(obj, "0", str("zero"));
    set(obj, "2", str("beyond"));
    ScriptAtom out = ScriptAtom::integer(-9);
    obj->getElement(0, &out);
    EXPECT_EQ(text(out), "zero");
    out = ScriptAtom::integer(-9);
    obj->getElement(1, &out);
    EXPECT_EQ(out, ScriptAtom::integer(-9)) << "an absent element leaves the output";
    obj->getElement(2, &out);
    EXPECT_EQ(out, ScriptAtom::integer(-9)) << "index = length leaves the output";
    obj->getElement(-1, &out);
    EXPECT_EQ(out, ScriptAtom::integer(-9));
}

TEST_F(LookupTest, WatchesNestSixtyFiveDeepFromSevenOn) {
    for (int version : {6, 7}) {
        setVersion(version);
        ScriptObject* obj = newObject();
        int calls = 0;
        ScriptObject* w = function([&](NativeCallInfo& call) {
            ++calls;
            set(obj, "p", call.argv[2]);
            return call.argv[2];
        });
        ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
        set(obj, "p", ScriptAtom::integer(1));
        EXPECT_EQ(calls, version < 7 ? 1 : 65) << "version " << version;
        EXPECT_EQ(get(obj, "p"), ScriptAtom::integer(1));
        EXPECT_EQ(obj->findWatchEntry(name("p"))->depth, 0);
    }
}

TEST_F(LookupTest, AWatchSeesTheInheritedOldValueOfANewRecord) {
    ScriptObject* proto = newObject();
    set(proto, "p", str("inherited"));
    ScriptObject* obj = newObject();
    set(obj, "__proto__", atomOf(proto));
    std::vector<std::string> seen;
    ScriptObject* w = function([&](NativeCallInfo& call) {
        seen.push_back(text(call.argv[1]));
        return call.argv[2];
    });
    ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
    set(obj, "p", ScriptAtom::integer(1));
    set(obj, "p", ScriptAtom::integer(2));
    EXPECT_EQ(seen, (std::vector<std::string>{"inherited", "1"}));
    EXPECT_EQ(player->doActionsCalls, 0);
    player->queuedActions = true;
    set(obj, "p", ScriptAtom::integer(3));
    EXPECT_EQ(player->doActionsCalls, 1) << "queued actions run after the callback";
}

TEST_F(LookupTest, UnwatchRemovesWatchesOnly) {
    ScriptObject* obj = newObject();
    ScriptObject* w = function([](NativeCallInfo& call) { return call.argv[2]; });
    set(obj, "p", ScriptAtom::integer(1));
    ASSERT_TRUE(obj->watch(name("p"), atomOf(w), ScriptAtom::undefined(), true));
    EXPECT_TRUE(obj->findVariable(name("p"))->hasFlag(ScriptVariable::kHasWatch));
    ASSERT_TRUE(obj->addProperty(name("q"), atomOf(w), ScriptAtom::null(), 0));
    EXPECT_FALSE(obj->unwatch(name("q"))) << "an accessor is no watch";
    EXPECT_FALSE(obj->unwatch(name("none")));
    EXPECT_FALSE(obj->unwatch(player->emptyName()));
    EXPECT_TRUE(obj->unwatch(name("p")));
    EXPECT_FALSE(obj->findVariable(name("p"))->hasFlag(ScriptVariable::kHasWatch));
    EXPECT_EQ(obj->findWatchEntry(name("p")), nullptr);
    EXPECT_FALSE(obj->watch(name("r"), ScriptAtom::integer(3), ScriptAtom::undefined(), true))
        << "a callback must be callable";
}

TEST_F(LookupTest, EventMasksThroughPrototypesAndTheCharacterType) {
    FakeSecurityContext context{1};
    player->current = context.opaque();
    const struct {
        int type;
        uint32_t mask;
    } cases[] = {
        {6, 0x40007 | 0xC0 | 0x300}, {97, 0x40007 | 0xC0 | 0x300}, {-1, 0x40007 | 0xC0 | 0x300},
        {2, (0x40007 | 0xC0 | 0x300) & 0xFFFBFCC0}, {9, (0x40007 | 0xC0 | 0x300) & 0xFFFBFC00},
    };
    for (const auto& c : cases) {
        TestTimeline* timeline = player->newTimeline("_level0.t");
        timeline->characterType = c.type;
        ScriptObject* clip = timeline->scriptObject;
        ScriptObject* proto = newObject();
        for (const char* handler : {"onLoad", "onEnterFrame", "onKeyDown", "onKeyUp", "onData", "onInitialize"}) {
            set(proto, handler, ScriptAtom::integer(1));
        }
        set(clip, "onUnload", ScriptAtom::integer(1));
        set(clip, "onConstruct", ScriptAtom::integer(1));
        set(clip, "__proto__", atomOf(proto));
        EXPECT_EQ(clip->getEventMask(), c.mask) << "type " << c.type;
        EXPECT_EQ(clip->eventMask(), 0x40004u) << "only the object's own bits are stored";
        player->setEventMaskRecompute(false);
        EXPECT_EQ(clip->currentEventMask(), 0x40004u);
        player->setEventMaskRecompute(true);
        EXPECT_EQ(clip->currentEventMask(), c.mask);
        EXPECT_EQ(clip->updateEventMask(), c.mask);
        EXPECT_EQ(clip->eventMask(), c.mask);
    }
    // No mask for an object without a context or for SWF 5 movies.
    TestTimeline* old = player->newTimeline("_level0.old", 5);
    set(old->scriptObject, "onLoad", ScriptAtom::integer(1));
    EXPECT_EQ(old->scriptObject->getEventMask(), 0u);
    player->current = nullptr;
    TestTimeline* bare = player->newTimeline("_level0.bare");
    set(bare->scriptObject, "onLoad", ScriptAtom::integer(1));
    EXPECT_EQ(bare->scriptObject->getEventMask(), 0u);
}

TEST_F(LookupTest, APrototypeCycleStopsAtTwoHundredFiftySix) {
    ScriptObject* a = newObject();
    ScriptObject* b = newObject();
    set(b, "onLoad", ScriptAtom::integer(1));
    set(a, "__proto__", atomOf(b));
    EXPECT_FALSE(player->scriptStuck());
    set(b, "__proto__", atomOf(a));
    EXPECT_FALSE(player->scriptStuck());
    // The prototype accessor search of an assignment.
    ASSERT_NE(set(a, "fresh", ScriptAtom::integer(1)), nullptr);
    EXPECT_TRUE(player->scriptStuck());
    EXPECT_TRUE(player->stuckNotices.empty());
    // The event mask walk also raises the notice.
    player->setScriptStuck(false);
    EXPECT_EQ(a->getEventMask(), 1u);
    EXPECT_TRUE(player->scriptStuck());
    EXPECT_EQ(player->stuckNotices, std::vector<int>{ClassicPlayer::kStuckPrototypeWalk});
    // The old-value search of a watch on a new record.
    player->setScriptStuck(false);
    ScriptObject* w = function([](NativeCallInfo& call) { return call.argv[2]; });
    ASSERT_TRUE(a->watch(name("watched"), atomOf(w), ScriptAtom::undefined(), true));
    set(a, "watched", ScriptAtom::integer(1));
    EXPECT_TRUE(player->scriptStuck());
}

TEST_F(LookupTest, HandlesResolveWhileTheirObjectLives) {
    FakeSecurityContext mine{1}, theirs{2};
    ScriptObjectStrongHandle* handle = nullptr;
    Krgc::GCWeakRef* ref = nullptr;
    [&] {
        ScriptObject* obj = player->newScriptObject(0);
        obj->setSecurityContext(theirs.opaque());
        handle = obj->getWeakHandle();
        EXPECT_EQ(obj->getWeakHandle(), handle) << "made once";
        EXPECT_EQ(obj->getStrongHandle(), handle);
        EXPECT_NE(obj->info(), player->sharedDefaultInfo());
        EXPECT_EQ(handle->path(), nullptr) << "no timeline, no path";
        EXPECT_EQ(handle->reresolve(), 1);
        EXPECT_EQ(handle->getObject(true), obj);
        player->current = mine.opaque();
        player->accessPolicy = [](ScriptObject*, int mode) { return mode != ScriptObject::kAccessStoredReference; };
        EXPECT_EQ(handle->getObject(false), nullptr) << "a refused object";
        EXPECT_EQ(handle->getObject(true), obj);
        ScriptObjectHandle* plain = obj->getHandle();
        EXPECT_NE(static_cast<ScriptObjectHandle*>(handle), plain);
        EXPECT_EQ(plain->getObject(true), obj);
        ref = gc->weakRefFor(plain);
        player->current = nullptr;
        player->accessPolicy = nullptr;
    }();
    // The object is reaped: its handles are detached and resolve to null.
    gc->reapZCT(false);
    EXPECT_EQ(handle->object(), nullptr);
    EXPECT_EQ(handle->getObject(true), nullptr);
    EXPECT_EQ(static_cast<ScriptObjectHandle*>(ref->get())->getObject(true), nullptr);
}

TEST_F(LookupTest, ScopeChainsOfAtMostSixteenLinks) {
    ScriptObject* obj = newObject();
    ScopeChain* chain = nullptr;
    std::vector<ScopeChain*> links;
    for (int i = 0; i < 16; ++i) {
        chain = obj->newScopeChain(chain, 7, 0);
        links.push_back(chain);
    }
    EXPECT_EQ(ScopeChain::length(chain), 16);
    EXPECT_EQ(obj->refCount(), 17u) << "each link owns a count, and the keep";
    EXPECT_EQ(obj->newScopeChain(chain, 7, 0), chain) << "not extended";
    EXPECT_EQ(obj->refCount(), 17u);
    EXPECT_EQ(chain->handle(), obj->getWeakHandle());
    EXPECT_EQ(chain->wordA(), 7u);
    EXPECT_EQ(links[0]->refCount(), 1u) << "counted by the next link";
    EXPECT_EQ(links[15]->refCount(), 0u);
    // Destroying the innermost link gives back its counts.
    delete links[15];
    EXPECT_EQ(obj->refCount(), 16u);
    EXPECT_EQ(links[14]->refCount(), 0u);
    // A link whose second word is set owns no count.
    ScopeChain* borrowed = obj->newScopeChain(nullptr, 0, 1);
    EXPECT_EQ(obj->refCount(), 16u);
    delete borrowed;
    EXPECT_EQ(obj->refCount(), 16u);
}

TEST_F(LookupTest, TheFirstTimelineOfAChainSkipsTheGlobalsHolder) {
    TestTimeline* holder = player->newTimeline("_global");
    holder->depth = ClassicPlayer::kGlobalsHolderDepth;
    TestTimeline* clip = player->newTimeline("_level0.clip");
    ScriptObject* plain = newObject();
    ScopeChain* chain = clip->scriptObject->newScopeChain(nullptr, 0, 0);
    chain = holder->scriptObject->newScopeChain(chain, 0, 0);
    chain = plain->newScopeChain(chain, 0, 0);
    EXPECT_EQ(ScopeChain::firstTimeline(chain), clip->opaque());
    EXPECT_EQ(ScopeChain::firstTimeline(nullptr), nullptr);
}

TEST_F(LookupTest, TheArgumentStackGrowsAndPops) {
    ActionScriptStack& stack = player->argumentStack();
    EXPECT_EQ(stack.pop(), ScriptAtom::undefined()) << "an empty stack pops undefined";
    EXPECT_EQ(stack.m_iCount, 0);
    for (int i = 0; i < 200; ++i) {
        stack.push(ScriptAtom::integer(i));
    }
    EXPECT_EQ(stack.m_iAllocSize, 256) << "128, then doubled";
    EXPECT_EQ(stack.peek(0), ScriptAtom::integer(199));
    for (int i = 199; i >= 0; --i) {
        ASSERT_EQ(stack.pop(), ScriptAtom::integer(i));
    }
    EXPECT_EQ(stack.m_atoms[0], ScriptAtom::undefined()) << "popped slots are reset";
    // An object handed back on the stack survives a reap.
    [&] { stack.push(atomOf(player->newScriptObject(0))); }();
    gc->reapZCT(false);
    ScriptObject* survivor = stack.pop().objectValue();
    EXPECT_TRUE(survivor->isCounted());
    EXPECT_TRUE(survivor->inZCT());
}

}  // namespace
