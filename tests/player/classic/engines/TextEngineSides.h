// The two text engines the classic text natives run on, behind one small
// surface for a typed fixture: the fake engine over the classic test player,
// and the core player's real field engine (RichEdit on the display list) over
// a built movie. Each side makes a player at a content version with one
// clip for script-made fields and one field the movie placed at depth 10,
// and answers what the natives' interface cannot: a field's bounds and
// position, and what a field made by script shows.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ClassicTextServices.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/classic/FakeTextEngine.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "text/classic/RichEdit.h"
#include "vm/core/ElapsedClock.h"
#include "tests/support/classic/HeldAtoms.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace classic_engine_sides {

// The movie's own field sits at this depth; script-made fields at 16384 and
// above.
constexpr int32_t kPlacedDepth = 10;
constexpr int32_t kFirstScriptDepth = 16384;

struct FieldBox {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// The fake engine: fields are records of the test's own, one line a
// paragraph.
class FakeEngineSide {
public:
    static constexpr const char* kName = "fake";

    void start(Krgc::GC* gc, int version)
    {
        m_version = version;
        m_player = std::make_unique<TestClassicPlayer>(gc);
        m_player->rootVersion = version;
        m_player->mainMovie8 = version >= 8;
        m_engine.setPlayer(m_player.get());
        m_player->textEngine = &m_engine;
        m_clip = m_player->newClip(nullptr, "clip", 6, version);
        FakeTextField* placed = m_engine.newFieldNode(m_clip->node, "placed", kPlacedDepth, "Placed");
        placed->version = version;
        m_placed = reinterpret_cast<SObject*>(placed->node);
    }
    void stop() { m_player.reset(); }

    ClassicPlayer* player() { return m_player.get(); }
    ClassicTextServices* services() { return &m_engine; }
    ScriptAtom clipHandle() { return TestClassicPlayer::objectAtom(m_clip->scriptObject); }
    SObject* placedNode() { return m_placed; }
    // The script-made field at script depth d of the clip.
    SObject* scriptField(int32_t depth)
    {
        for (TestNode* n = m_clip->node->firstChild; n; n = n->nextSibling) {
            FakeTextField* field = m_engine.fieldOfNode(n);
            if (field && field->depth == kFirstScriptDepth + depth)
                return reinterpret_cast<SObject*>(n);
        }
        return nullptr;
    }
    // A field made by script shows the version's content and, like the real
    // field the tests make, two lines at a time.
    void madeField(RichEdit* field)
    {
        FakeTextField::of(field)->version = m_version;
        FakeTextField::of(field)->visibleLines = 2;
    }
    FieldBox box(SObject* node)
    {
        FakeTextField* field = m_engine.fieldOfNode(TestNode::of(node));
        return field ? FieldBox{field->bounds[1], field->bounds[3], field->x, field->y} : FieldBox{};
    }
    // Script objects of the fake are kept by the player.
    ScriptObject* newObject() { return m_player->keep(m_player->newScriptObject(0)); }
    void ownObject(ScriptObject*) {}

private:
    int m_version = 10;
    std::unique_ptr<TestClassicPlayer> m_player;
    FakeTextEngine m_engine;
    TestTimeline* m_clip = nullptr;
    SObject* m_placed = nullptr;
};

// The real engine: a headless core player plays a movie whose first frame
// places one DefineEditText field at depth 10; the root clip takes the
// script-made fields. The stage shows the movie at its size.
class RealEngineSide {
public:
    static constexpr const char* kName = "real";

    void start(Krgc::GC* gc, int version)
    {
        m_clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * 1000000ull);
        m_held.setCollector(gc);
        m_player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&m_globals, gc);
        m_own = m_player->securityContextTable().contextForUrl("http://one.test/movie.swf", 8);
        m_player->setActiveSecurityContext(m_own);
        swftest::DefineEditText placed;
        placed.id = 1;
        placed.bounds = {0, 200 * 20, 0, 30 * 20, {}};
        placed.initialText = "Placed";
        m_file = editTextMovie(static_cast<uint8_t>(version), {{kPlacedDepth, "placed", placed}});
        m_movie = coreplayer_test::loadRootMovie(m_player.get(), m_file);
        if (!m_movie || !m_movie->rootNode())
            return;
        ScriptObject* root = m_player->ensureTimelineScriptObject(m_movie);
        if (root)
            root->setSecurityContext(m_own);
        // The device shows one pixel a 20 twips: the stage matrix is set so
        // that, after the render state's oversampling, the device matrix
        // scales by 1/20.
        DisplayList* list = m_player->mainDisplayList();
        matrixSetScaleFloat(1.0f / 20, 1.0f / 20, &list->stageMatrix);
        MATRIX device = list->getDeviceMatrix();
        const float oversampling = (1.0f / 20) / matrixGetA(&device);
        matrixSetScaleFloat(oversampling / 20, oversampling / 20, &list->stageMatrix);
        if (RichEdit* engine = engineOf(placedNode()))
            m_player->updateStageMatrix(engine);
    }
    void stop()
    {
        m_held.clear();
        if (m_player)
            m_player->setActiveSecurityContext(nullptr);
        m_player.reset();
    }

    ClassicPlayer* player() { return m_player.get(); }
    ClassicTextServices* services() { return m_player ? m_player->textServices() : nullptr; }
    ScriptAtom clipHandle()
    {
        ScriptAtom handle = ScriptAtom::undefined();
        if (m_movie)
            handle.setObjectHandle(m_movie);
        return handle;
    }
    SObject* placedNode() { return m_movie ? childAtDepth(m_movie->rootNode(), kPlacedDepth) : nullptr; }
    SObject* scriptField(int32_t depth)
    {
        return m_movie ? childAtDepth(m_movie->rootNode(), kFirstScriptDepth + depth) : nullptr;
    }
    // The real field lays itself out; its script object belongs to the
    // movie's own content.
    void madeField(RichEdit*) {}
    FieldBox box(SObject* node)
    {
        RichEdit* engine = engineOf(node);
        return engine ? FieldBox{engine->bounds.xmax, engine->bounds.ymax, node->matrix.tx, node->matrix.ty}
                      : FieldBox{};
    }
    ScriptObject* newObject()
    {
        ScriptObject* object = m_player->newScriptObject(0);
        m_held.hold(ScriptAtom::object(object));
        return object;
    }
    void ownObject(ScriptObject* object) { object->setSecurityContext(m_own); }

private:
    static RichEdit* engineOf(SObject* node) { return node ? node->ext().editText.value() : nullptr; }

    CoreGlobals m_globals;
    ScopedManualClock m_clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> m_player;
    SecurityContext* m_own = nullptr;
    std::vector<uint8_t> m_file;
    ScriptPlayer* m_movie = nullptr;
    HeldAtoms m_held;
};

}  // namespace classic_engine_sides
