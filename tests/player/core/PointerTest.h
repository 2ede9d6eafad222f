// The fixture of the pointer tests: a built movie played by the core player
// on a 100 x 100 pixel stage (one device pixel per 20 twips), its nodes
// bound to Sprite objects of the API block, the stage made by the script
// core, and listeners that record each mouse event they hear as a line of
// text ("type target related clickCount").
//
// The movie's first frame (pixels):
//   "a"  depth 1: a 20 x 20 square at (0, 0)
//   "p"  depth 2: a sprite at (40, 0) holding
//        "c" depth 1: a 10 x 10 square at (0, 0) of the sprite
//        "d" depth 2: a 10 x 10 square at (10, 0) of the sprite
//   "b"  depth 3: a 20 x 20 square at (0, 40)
// and, in the menu movie only,
//   "m"  depth 4: a button tracked as a menu, a 20 x 20 square at (70, 0),
//        far enough from (80, 80) that the tolerance search leaves that empty
#pragma once

#include "tests/player/core/CoreTest.h"

#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/SCharacter.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/coreplayer/InputScript.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pointer_test {

constexpr uint16_t kBigSquareId = 1;
constexpr uint16_t kSmallSquareId = 2;
constexpr uint16_t kSpriteId = 10;
constexpr uint16_t kMenuButtonId = 11;
constexpr int32_t kStagePixels = 100;
constexpr int32_t kSpriteClassId = 431;

inline swftest::SwfTag squareShape(uint16_t id, int32_t side)
{
    return swftest::squareShape(id, side, swftest::FillStyle::solid({200, 30, 30, 255}));
}

inline swftest::SwfTag place(uint16_t depth, uint16_t id, int32_t x, int32_t y, const char* name)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = swftest::Matrix::translation(x * 20, y * 20);
    p.name = name;
    return swftest::placeObject2(p);
}

inline std::vector<uint8_t> pointerMovie(uint8_t version, bool menuButton = false)
{
    swftest::SwfMovieBuilder b;
    b.version(version);
    b.frameRect({0, kStagePixels * 20, 0, kStagePixels * 20, {}});
    b.add(squareShape(kBigSquareId, 20)).add(squareShape(kSmallSquareId, 10));
    swftest::DefineSprite sprite;
    sprite.id = kSpriteId;
    sprite.tags = {place(1, kSmallSquareId, 0, 0, "c"), place(2, kSmallSquareId, 10, 0, "d"), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    b.add(place(1, kBigSquareId, 0, 0, "a")).add(place(2, kSpriteId, 40, 0, "p"));
    b.add(place(3, kBigSquareId, 0, 40, "b"));
    if (menuButton) {
        swftest::DefineButton2 button;
        button.id = kMenuButtonId;
        button.trackAsMenu = true;
        button.records = {swftest::ButtonRecord{}};
        button.records[0].characterId = kBigSquareId;
        button.conditions.clear();
        b.add(swftest::defineButton2(button)).add(place(4, kMenuButtonId, 70, 0, "m"));
    }
    b.add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

// A headless player whose text-field side is a recording stand-in: fields
// listed in wasStatic stand in for static text (fields in styled have a
// style sheet, and hover updates are recorded, as on every headless player).
class PointerPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    bool editTextWasStatic(RichEdit* engine) override { return wasStatic.count(engine) != 0; }

    std::set<RichEdit*> wasStatic;
};

class PointerTest : public CoreTest {
protected:
    static constexpr uint8_t kMovieVersion = 10;

    void SetUp() override
    {
        CoreTest::SetUp();
        player.reset(new PointerPlayer(&globals, gc));
        pointerPlayer = static_cast<PointerPlayer*>(player.get());
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        m_root = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        toplevel = core->toplevelForMovie(nullptr);
        ASSERT_NE(toplevel, nullptr);
        m_kept.toplevel = toplevel;
        list = player->mainDisplayList();
        state.pixelScale = 1;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kStagePixels, kStagePixels);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
        stage = core->createStageObject(toplevel, toplevel->codeContext(), list);
        ASSERT_NE(stage, nullptr);
        names[stage] = "stage";
    }
    void TearDown() override
    {
        if (player) {
            player->stopDrag();
            list->refreshTree();
            list->setDisplayContext(nullptr);
            list->renderState = nullptr;
        }
        for (auto* l : m_listeners)
            tolvane::TestListener::behaviours().erase(l);
        m_root.reset();
        CoreTest::TearDown();
    }

    // Plays the movie's first frame and binds a Sprite object to each named
    // node (and to the movie's root, "root").
    void playMovie(uint8_t version = kMovieVersion, bool menuButton = false)
    {
        m_file = pointerMovie(version, menuButton);
        movie = coreplayer_test::loadRootMovie(player.get(), m_file);
        ASSERT_NE(movie, nullptr);
        ASSERT_NE(movie->rootNode(), nullptr);
        bind(movie->rootNode(), "root");
        for (const char* name : {"a", "p", "b"})
            bind(child(movie->rootNode(), name), name);
        if (menuButton)
            bind(child(movie->rootNode(), "m"), "m");
        for (const char* name : {"c", "d"})
            bind(child(node("p"), name), name);
        list->refreshTree();
    }
    // The named child of a node (by its place in the frame: a, p, b under
    // the root; c, d under p).
    SObject* child(SObject* parent, const std::string& name)
    {
        static const std::map<std::string, int> order{{"a", 0}, {"p", 1}, {"b", 2}, {"m", 3}, {"c", 0}, {"d", 1}};
        int index = order.at(name);
        SObject* n = parent ? parent->firstChild.value() : nullptr;
        while (n && index-- > 0)
            n = n->nextSibling;
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    SObject* node(const std::string& name) { return nodes.at(name); }
    tolvane::ScriptObject* object(const std::string& name) { return objects.at(name); }

    // A Sprite object of the API block bound to the node.
    tolvane::ScriptObject* bind(SObject* n, const std::string& name)
    {
        if (!n)
            return nullptr;
        tolvane::ClassClosure* cls = toplevel->resolveClassById(kSpriteClassId);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        auto* made = static_cast<tolvane::DisplayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        keep(made);
        made->setNode(n);
        // Placed by the movie: its objects belong to the movie's context, as
        // the stage does.
        made->setSecurityContext(player->getRootSecurityContext());
        nodes[name] = n;
        objects[name] = made;
        names[made] = name;
        return made;
    }
    template <class T>
    T* keep(T* o)
    {
        EXPECT_LT(m_kept.count, std::size(m_kept.objects));
        if constexpr (requires { o->incrementRef(); })
            o->incrementRef();
        m_kept.objects[m_kept.count++] = o;
        return o;
    }
    // A listener of each type on the object that records the events it
    // hears at their target phase (bubbling copies are left out) and then
    // runs extra.
    void record(tolvane::ScriptObject* target, std::initializer_list<const char*> types,
                std::function<void(tolvane::EventObject*)> extra = {})
    {
        auto* d = dynamic_cast<tolvane::EventDispatcherObject*>(target);
        ASSERT_NE(d, nullptr);
        m_behaviours.push_back(std::make_unique<tolvane::TestListener::Behaviour>(
            [this, target, extra](tolvane::EventObject* e) {
                if (!e || e->get_target() != target->toAtom())
                    return;
                log.push_back(describe(e));
                if (extra)
                    extra(e);
            }));
        auto* l = keep(tolvane::TestListener::make(toplevel, m_behaviours.back().get()));
        m_listeners.push_back(l);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : types)
            d->addEventListener(core->internConstantCString(type), l, false, 0, false);
    }
    // Every mouse event on every bound object and the stage.
    void recordAll()
    {
        static const std::initializer_list<const char*> kTypes = {
            "mouseMove", "mouseOver", "mouseOut", "rollOver", "rollOut", "mouseDown", "mouseUp",
            "click", "doubleClick", "rightMouseDown", "rightMouseUp", "rightClick", "middleMouseDown",
            "middleMouseUp", "middleClick"};
        record(stage, kTypes);
        for (const auto& [name, o] : objects)
            record(o, kTypes);
    }
    std::string nameOf(tolvane::Atom value)
    {
        if (!tolvane::isNonNullObject(value))
            return "-";
        const auto found = names.find(tolvane::atomToObject(value));
        return found == names.end() ? "?" : found->second;
    }
    std::string describe(tolvane::EventObject* e)
    {
        std::string line = text(e->get_type()) + " " + nameOf(e->get_target());
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        line += " " + nameOf(toplevel->getPublicProperty(e, "relatedObject"));
        line += " " + std::to_string(static_cast<int>(core->atomToNumber(toplevel->getPublicProperty(e, "clickCount"))));
        return line;
    }
    std::string text(tolvane::String* s)
    {
        if (!s)
            return "null";
        tolvane::StringBuffer buffer(core);
        buffer.writeString(s);
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    // Replays rows one tick (50 ms) apart unless their ticks say otherwise;
    // the log of the replay, emptied first.
    std::vector<std::string> replay(std::span<const coreplayer_test::InputRow> rows)
    {
        log.clear();
        script->replay(rows);
        return log;
    }
    void startScript() { script = std::make_unique<coreplayer_test::InputScript>(player.get(), clock, 50); }
    CorePlayer& corePlayer() { return *player; }

    PointerPlayer* pointerPlayer = nullptr;
    tolvane::PlayerAvmCore* core = nullptr;
    tolvane::PlayerToplevel* toplevel = nullptr;
    tolvane::ScriptObject* stage = nullptr;
    DisplayList* list = nullptr;
    ScriptPlayer* movie = nullptr;
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    std::unique_ptr<coreplayer_test::InputScript> script;
    std::map<std::string, SObject*> nodes;
    std::map<std::string, tolvane::ScriptObject*> objects;
    std::map<const tolvane::ScriptObject*, std::string> names;
    std::vector<std::string> log;

private:
    struct Kept {
        void* objects[64] = {};
        size_t count = 0;
        tolvane::PlayerToplevel* toplevel = nullptr;
    } m_kept;
    std::unique_ptr<Krgc::GCRoot> m_root;
    std::vector<uint8_t> m_file;
    std::vector<std::unique_ptr<tolvane::TestListener::Behaviour>> m_behaviours;
    std::vector<tolvane::TestListener*> m_listeners;
};

}  // namespace pointer_test
