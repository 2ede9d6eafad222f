// Scope lists of an assignment, "scroll" on a bound object, display
// properties by index, bound text fields updated from their variables, and
// the classes given to new display objects.
#include "ClassicTest.h"

#include "player/classic/model/ScopeChain.h"
#include "player/classic/model/ScriptObjectInfo.h"

#include <string>
#include <vector>

namespace {

class ScopesAndBoundFieldsTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        player->current = context.opaque();
    }
    // An object whose toString answers text and counts its calls.
    ScriptObject* counting(const char* text, int* calls, std::function<void()> also = nullptr) {
        ScriptObject* obj = newObject();
        set(obj, "toString", atomOf(function([this, text, calls, also](NativeCallInfo&) {
                ++*calls;
                if (also) {
                    also();
                }
                return str(text);
            })));
        return obj;
    }
    FakeSecurityContext context;
};

TEST_F(ScopesAndBoundFieldsTest, ScopeLists) {
    TestTimeline* root = player->newTimeline("_level0");
    player->root = root;
    ScriptObject* list[ClassicPlayer::kMaxScopes + 1];
    // Without running code: the timeline's object, then the global object.
    ASSERT_EQ(player->buildScopeList(nullptr, list), 2);
    EXPECT_EQ(list[0], root->scriptObject.value());
    EXPECT_EQ(list[1], player->getGlobalObject(false));
    EXPECT_EQ(list[2], nullptr);

    // Running modern code: the chain, at most sixteen entries, with the
    // second-to-last standing for the timeline.
    std::vector<ScriptObject*> objects;
    ScopeChain* chain = nullptr;
    for (int i = 0; i < 20; ++i) {
        objects.push_back(newObject());
        chain = objects.back()->newScopeChain(chain, 0, 0);
    }
    player->actionContext = true;
    player->scopeChain = chain;
    ASSERT_EQ(player->buildScopeList(root->opaque(), list), 16);
    EXPECT_EQ(list[16], nullptr);
    EXPECT_EQ(list[0], objects[15]) << "innermost first";
    EXPECT_EQ(list[14], root->scriptObject.value()) << "replaced by the timeline's object";
    EXPECT_EQ(list[15], objects[0]);
    // Legacy code: the timeline's object alone.
    player->legacy = true;
    ASSERT_EQ(player->buildScopeList(root->opaque(), list), 1);
    EXPECT_EQ(list[0], root->scriptObject.value());
    player->scopeChain = nullptr;
    delete chain;
}

TEST_F(ScopesAndBoundFieldsTest, ScrollOfABoundObjectScrollsItsField) {
    TestTimeline* root = player->newTimeline("_level0");
    player->root = root;
    FakeEditText field;
    player->bindField("_level0.t", &field);
    ScriptObject* wrapped = newObject();
    wrapped->setBoundName(name("_level0.t"));
    set(root->scriptObject, "t", atomOf(wrapped));
    player->setVariableByPath(root->opaque(), "t.scroll", ScriptAtom::integer(5));
    EXPECT_EQ(field.scroll, 4) << "lines count from 0 in the field";
    // A pending update of the field is written first, then the field
    // scrolls and is marked once more.
    EXPECT_EQ(field.dirtyMarks, field.parses + 1);
    EXPECT_EQ(wrapped->findVariable(name("scroll")), nullptr) << "not stored as a variable";
    // An object bound to nothing takes "scroll" as a variable.
    ScriptObject* plain = newObject();
    set(root->scriptObject, "p", atomOf(plain));
    player->setVariableByPath(root->opaque(), "p.scroll", ScriptAtom::integer(5));
    EXPECT_EQ(get(plain, "scroll"), ScriptAtom::integer(5));
}

TEST_F(ScopesAndBoundFieldsTest, DisplayPropertiesByIndex) {
    TestTimeline* clip = player->newClip(nullptr, "clip");
    // _name: null clears the timeline from running code but names nothing.
    player->setPropertyByIndex(clip->opaque(), ClassicPlayer::kPropertyName, ScriptAtom::null());
    EXPECT_TRUE(player->nameSets.empty());
    EXPECT_EQ(player->clearedFromContexts.size(), 1u);
    player->setPropertyByIndex(clip->opaque(), ClassicPlayer::kPropertyName, str("renamed"));
    ASSERT_EQ(player->nameSets.size(), 1u);
    EXPECT_EQ(player->nameSets[0], name("renamed"));

    // _focusrect: a state from version 6 on, a number before.
    struct Case {
        int version;
        ScriptAtom value;
        int state;  // -2: set as a number
    };
    const Case cases[] = {
        {6, ScriptAtom::boolean(true), 1},  {6, ScriptAtom::integer(0), 0},
        {6, ScriptAtom::undefined(), -1},   {6, ScriptAtom::null(), -1},
        {5, ScriptAtom::integer(1), -2},
    };
    for (const Case& c : cases) {
        clip->movieVersion = c.version;
        player->focusRectSets.clear();
        player->numericSets.clear();
        player->setPropertyByIndex(clip->opaque(), ClassicPlayer::kPropertyFocusRect, c.value);
        if (c.state == -2) {
            EXPECT_TRUE(player->focusRectSets.empty());
            ASSERT_EQ(player->numericSets.size(), 1u);
            EXPECT_EQ(player->numericSets[0].index, ClassicPlayer::kPropertyFocusRect);
        } else {
            EXPECT_EQ(player->focusRectSets, std::vector<int>{c.state}) << c.version;
        }
    }
    // _quality: the text of the value.
    player->setPropertyByIndex(clip->opaque(), ClassicPlayer::kPropertyQuality, str("LOW"));
    EXPECT_EQ(player->qualitySets, std::vector<std::string>{"LOW"});
}

TEST_F(ScopesAndBoundFieldsTest, ABoundVariableUpdatesEveryFieldConvertedOnce) {
    TestTimeline* clip = player->newTimeline("_level0.clip");
    set(clip->scriptObject, "__proto__", atomOf(newObject()));
    FakeEditText first;
    FakeEditText second;
    FakeEditText later;
    player->bindField("_level0.clip.v", &first);
    player->bindField("_level0.clip.v", &second);
    player->bindField("_level0.clip.w", &later);
    int conversions = 0;
    int laterConversions = 0;
    // Converting v's value sets w, another bound variable, during the flush.
    ScriptObject* value = counting("shown", &conversions, [&] {
        set(clip->scriptObject, "w", atomOf(counting("late", &laterConversions)));
    });
    set(clip->scriptObject, "v", atomOf(value));
    player->flushBoundTextFields();
    EXPECT_EQ(conversions, 1) << "one conversion for both fields";
    EXPECT_EQ(first.html, "shown");
    EXPECT_EQ(second.html, "shown");
    EXPECT_EQ(first.dirtyMarks + second.dirtyMarks, 2);
    EXPECT_EQ(later.parses, 0) << "the new entry waits for the next flush";
    player->flushBoundTextFields();
    EXPECT_EQ(later.html, "late");
    EXPECT_EQ(laterConversions, 1);
    EXPECT_EQ(conversions, 1);
}

TEST_F(ScopesAndBoundFieldsTest, NewDisplayObjectsGetTheirClass) {
    TestTimeline* root = player->newTimeline("_level0");
    player->root = root;
    ScriptObject* global = player->getGlobalObject(true);
    int buttons = 0;
    set(global, "Button", atomOf(function([&](NativeCallInfo&) {
            ++buttons;
            return ScriptAtom::undefined();
        })));
    TestTimeline* button = player->newClip(nullptr, "b", ClassicPlayer::kCharacterButton);
    player->constructDisplayObjectClass(button->opaque());
    EXPECT_EQ(buttons, 1) << "a named button runs Button";
    EXPECT_TRUE(player->constructEvents.empty());

    // A registered sprite class runs; with event-mask bit 0 and a level
    // record the clip is queued at the highest priority.
    int registered = 0;
    TestTimeline* sprite = player->newClip(nullptr, "s");
    sprite->registeredClass = function([&](NativeCallInfo&) {
        ++registered;
        return ScriptAtom::undefined();
    });
    sprite->levelRecord = true;
    set(sprite->scriptObject, "onLoad", atomOf(function([](NativeCallInfo&) { return ScriptAtom::undefined(); })));
    player->constructDisplayObjectClass(sprite->opaque());
    EXPECT_EQ(registered, 1);
    ASSERT_EQ(player->queuedTimelineActions.size(), 1u);
    EXPECT_EQ(player->queuedTimelineActions[0].first, sprite->opaque());
    EXPECT_EQ(player->queuedTimelineActions[0].second, 0x7FFFFFFF);

    // Without a class: the construct event, then the queued properties.
    TestTimeline* plain = player->newClip(nullptr, "p");
    ScriptObject* init = newObject();
    set(init, "speed", ScriptAtom::integer(9));
    plain->queuedProperties = init;
    player->constructDisplayObjectClass(plain->opaque());
    EXPECT_EQ(player->constructEvents, std::vector<ScriptThread*>{plain->opaque()});
    EXPECT_EQ(get(plain->scriptObject, "speed"), ScriptAtom::integer(9));
}

}  // namespace
