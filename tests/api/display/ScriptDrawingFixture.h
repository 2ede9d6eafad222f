// Script-made display objects drawn by the real software renderer: a movie
// whose code makes the objects, and the main display list drawn into a
// memory canvas of kStageSide pixels, one pixel per 20 twips.
#pragma once

#include "api/display/GraphicsObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SpriteObject.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/api/display/StageDrawing.h"

#include "player/core/CorePlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolvane {
namespace script_drawing {

constexpr int32_t kShapeClassId = 410;
constexpr int32_t kStageSide = 64;  // pixels
constexpr uint32_t kBackground = 0xFF102030u;
constexpr uint32_t kOpaque = 0xFF000000u;

class ScriptDrawingFixture : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &m_held, sizeof m_held);
        // The movie whose code runs: script objects take their characters
        // from its dictionary.
        m_held.movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(m_held.movie, player.get());
        m_held.movie->m_version = 10;
        m_held.movie->m_isAS3 = 1;
        m_held.movieCode = codeContextOf(m_held.movie);
    }
    void TearDown() override
    {
        m_stage.stop();
        m_held = {};
        m_heldRoot.reset();
        DisplayFixture::TearDown();
    }

    ScriptPlayer* movie() { return m_held.movie; }
    PlayerCodeContext* codeContextOf(ScriptPlayer* running)
    {
        CodeContext* api = toplevel->codeContext();
        return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), running, ownContext);
    }

    // new <class>() as the movie's code runs it.
    template <class T>
    T* construct(int32_t classId)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        T* made = nullptr;
        const Thrown thrown = run(
            [&] {
                Atom argv[] = {cls->toAtom()};
                made = keep(dynamic_cast<T*>(atomToObject(cls->construct(0, argv))));
            },
            m_held.movieCode);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    GraphicsObject* graphicsOf(DisplayObject* object)
    {
        if (auto* shape = dynamic_cast<ShapeObject*>(object))
            return shape->get_graphics();
        return static_cast<SpriteObject*>(object)->get_graphics();
    }
    void runOk(const std::function<void()>& body)
    {
        const Thrown thrown = run(body, m_held.movieCode);
        EXPECT_FALSE(thrown.raised) << thrown.message;
    }

    // The main display list drawn by the software rasteriser into a memory
    // canvas of kStageSide pixels (32-bit unless another format is asked),
    // one pixel per 20 twips.
    void startDrawing(int32_t side = kStageSide, int32_t format = MemoryDisplayContext::kFormat, int32_t unit = 1)
    {
        list = m_stage.start(player.get(), globals, side, kBackground, format, unit);
        ASSERT_NE(list, nullptr);
    }
    // The list drawn again from now on into a new canvas of the format.
    void restartDrawing(int32_t side, int32_t format, int32_t unit = 1)
    {
        m_stage.stop();
        startDrawing(side, format, unit);
    }
    // A container under the stage's root, linked by hand: it takes the
    // render record a placement hands a child, so that its subtree draws
    // into the list's main surface.
    ContainerObject* holderOnStage()
    {
        ContainerObject* holder = container(stageRoot());
        holder->node()->setRenderRecord(stageRoot()->renderRecord);
        return holder;
    }
    // A filled rectangle (pixels) added to the object's drawing.
    void fillRect(DisplayObject* object, uint32_t colour, double alpha, double x, double y, double w, double h)
    {
        runOk([&] {
            GraphicsObject* g = graphicsOf(object);
            g->beginFill(colour, alpha);
            g->drawRect(x, y, w, h);
            g->endFill();
        });
    }
    void drawScreen() { list->updateScreen(); }
    // new <filter class>() with the properties written by name.
    Atom filter(int32_t classId, const std::vector<std::pair<const char*, double>>& writes)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        Atom made = 0;
        runOk([&] {
            Atom argv[1] = {cls->toAtom()};
            ScriptObject* object = keep(atomToObject(cls->construct(0, argv)));
            for (const auto& [name, value] : writes)
                toplevel->setPublicProperty(object, name, core->doubleToAtom(value));
            made = object->toAtom();
        });
        return made;
    }
    void setFilters(DisplayObject* object, const std::vector<Atom>& filters)
    {
        ArrayObject* array = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0));
        for (uint32_t i = 0; i < filters.size(); ++i)
            array->setUintProperty(i, filters[i]);
        runOk([&] { object->set_filters(array); });
    }
    // The whole screen drawn again.
    void redrawAll()
    {
        list->invalidateAll();
        drawScreen();
    }
    // Every pixel of the screen's top-left side x side, row by row.
    std::vector<uint32_t> screen(int32_t side = kStageSide)
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x)
                pixels.push_back(pixel(x, y));
        }
        return pixels;
    }
    // How many pixels of two screens differ by more than the tolerance.
    static int pixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += channelsWithin(a[i], b[i], tolerance) ? 0 : 1;
        return n;
    }
    // Whether every channel of two pixels differs by at most tolerance.
    static bool channelsWithin(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            const int x = static_cast<int>((a >> shift) & 0xFF);
            const int y = static_cast<int>((b >> shift) & 0xFF);
            if (x - y > tolerance || y - x > tolerance)
                return false;
        }
        return true;
    }
    MemoryDisplayContext* displayContext() const { return m_stage.context(); }
    uint32_t pixel(int32_t x, int32_t y)
    {
        return m_stage.pixel(x, y);
    }

    DisplayList* list = nullptr;

private:
    struct Held {
        ScriptPlayer* movie;
        PlayerCodeContext* movieCode;
    } m_held = {};
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
    StageDrawing m_stage;
};

}  // namespace script_drawing
}  // namespace tolvane
