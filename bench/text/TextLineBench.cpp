// A frame of 100 text-engine lines of 60 glyphs (DejaVu Sans, 12 pixels, a
// device font) on the stage of a headless core player, drawn by the software
// rasteriser into a 640 x 1300 memory canvas: the whole stage is invalidated
// and painted again each frame. Warm: the line nodes keep the fill edges
// their glyph outlines became on the first frame, as a still frame does.
// Beside it, in the same run, FreeType renders every glyph of the same text
// (FT_Load_Char unhinted at its pen, FT_Render_Glyph grey) and alpha-blits
// it in the lines' colour into a canvas of the same size, cleared first.
#include "api/display/ContainerObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextLineObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swfplayer/InstalledMovie.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Paints the same lines of text in two ways and times whole frames. Stage builds, once per
// process, a player, a movie, the drawing state and then the text lines; its case only invalidates
// and redraws the display list. Peer takes the same strings from lineText and draws them with
// FreeType into its own canvas. After timing, both cases count the pixels that differ from the
// background and find the last inked column and row, so their output can be compared. A failed
// setup leaves a message in failure, or a null face, and the case is skipped.
constexpr int32_t kLines = 100;
constexpr int32_t kGlyphs = 60;
constexpr double kPixels = 12;
constexpr int32_t kLineStep = 13;
constexpr int32_t kWidth = 640;
// 100 * 13 + 20 gives 1320 rows. The last line sits at 12 + 99 * 13 = 1299, which leaves 20 rows
// below it for descenders.
constexpr int32_t kHeight = kLines * kLineStep + 20;
constexpr uint32_t kColour = 0x204080;
constexpr uint32_t kBackground = 0xFFFFFFFFu;
constexpr const char* kFamily = "DejaVu Sans";
constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kContentVersion10Api = 667;
constexpr int32_t kContainerClassId = 425;
constexpr int32_t kElementFormatId = 198;
constexpr int32_t kFontDescriptionId = 201;
constexpr int32_t kTextBlockId = 214;
constexpr int32_t kTextElementId = 331;

// Line k's 60 letters and digits, no spaces: every atom a glyph.
std::string lineText(int32_t k)
{
    // The seed depends on k alone, so Stage and Peer get equal strings without sharing them.
    std::string text;
    uint32_t seed = 2026u + static_cast<uint32_t>(k) * 7919u;
    while (text.size() < static_cast<size_t>(kGlyphs)) {
        // Unsigned arithmetic wraps, which this generator relies on. The pick uses the upper bits
        // because the low bits of such a sequence repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = (seed >> 16) % 62;
        text += static_cast<char>(pick < 26 ? 'a' + pick : pick < 52 ? 'A' + pick - 26 : '0' + pick - 52);
    }
    return text;
}

// Builds the whole scene in its constructor, on the first call of instance(). The object is never
// destroyed, so the pointers that the player and display list take to its members stay valid.
struct Stage {
    static Stage& instance()
    {
        static Stage* shared = new Stage;
        return *shared;
    }

    // Handed to GCRoot as one block by address and size, so a pointer added here is covered
    // without further work. Pointers kept elsewhere, such as in lines, are not part of that block.
    struct Held {
        ScriptPlayer* movie;
        PlayerCodeContext* context;
        SecurityContext* security;
        SObject* holderNode;
        tolvane::ScriptObject* holder;
        // makeLines stores the format, then a block and a line for each line of text: 1 + 2 * 100
        // = 201 of the 304 places.
        tolvane::ScriptObject* objects[3 * kLines + 4];
    };

    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    std::vector<uint8_t> file;
    Held held{};
    std::unique_ptr<Krgc::GCRoot> root;
    DisplayList* list = nullptr;
    RRaster raster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    std::vector<TextLineObject*> lines;
    std::string failure;

private:
    Stage()
    {
        Krgc::GCHeapConfig config;
        // The collector is constructed on the heap instance, so the heap has to be initialised
        // first.
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        registerCoreLibrary();
        registerApiLibrary();
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        if (!core) {
            failure = "no script core";
            return;
        }
        core->setConfiguredApiVersion(kContentVersion10Api);
        toplevel = core->toplevelForMovie(nullptr);
        // Registered while held is still all null, before the first object is stored in it, so
        // none of them spends time unrooted.
        root = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        // A script movie of one empty frame: the lines' nodes belong to it.
        swftest::SwfMovieBuilder b;
        // The frame rate is a fixed-point number with 8 fractional bits, so 24 is written as 6144.
        // The rectangle below is in twips, 20 to a pixel: 640 pixels are 12800.
        b.version(10).frameRate(24 << 8);
        b.frameRect({0, kWidth * 20, 0, kHeight * 20, {}});
        b.add(swftest::fileAttributes());
        b.add(swftest::showFrame());
        b.add(swftest::end());
        file = b.bytes();
        held.movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(held.movie, player.get());
        held.movie->m_layer = 1;
        held.movie->m_isAS3 = 1;
        ScriptThread::setDisplayList(held.movie, player->mainDisplayList()->asView(), false);
        swftest::installMovieData(held.movie, file, b.tagOffsets().front(), b.countedFrames());
        held.movie->seekFrame(0, false);
        held.security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        held.security->setForcedDecision(SecurityContext::kForceAllow);
        held.context = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              held.movie, held.security);
        // makeLines reads list, which startDrawing sets, so the drawing state comes first and a
        // failure there skips the lines.
        startDrawing();
        if (failure.empty())
            makeLines();
    }

    void startDrawing()
    {
        player->rasterThreadAllocators(0);
        if (!globals.renderGlobals()) {
            failure = "no render globals";
            return;
        }
        rasterInit(&raster, globals.renderGlobals());
        raster.player = player.get();
        list = player->mainDisplayList();
        state.pixelScale = 1;
        // The display list keeps the addresses of state, raster and the context, which is why they
        // are members and not locals.
        state.raster = &raster;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kWidth, kHeight);
        // Brings twips to pixels: the movie's width of 12800 becomes the canvas's 640.
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
        list->setBackgroundColor(kBackground, -1);
    }

    // The class itself goes in argv[0], and the count passed on leaves it out: two arguments make
    // three atoms and a count of 2.
    Atom construct(int32_t classId, std::vector<Atom> args)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return cls->construct(static_cast<int32_t>(args.size()), argv.data());
    }

    void makeLines()
    {
        // Makes held.context the running code for the constructions and property writes below,
        // until the method returns by either path.
        MethodFrameGuard running(core, held.context);
        // A container on a node of the stage's root, as placement leaves it.
        SObject* stageRoot = list->getRootNode();
        held.holderNode = new (gc) SObject();
        SObject* node = held.holderNode;
        node->parent = stageRoot;
        // The children form a singly linked list, so the new node is hung at its end, or becomes
        // the first child when there is none.
        if (!stageRoot->firstChild) {
            stageRoot->firstChild = node;
        } else {
            SObject* last = stageRoot->firstChild;
            while (last->nextSibling)
                last = last->nextSibling;
            last->nextSibling = node;
        }
        // An identity matrix with both scales at 100 percent, so the lines' own x and y are their
        // place on the stage.
        matrixSet(&node->matrix, 1, 0, 0, 1, 0, 0);
        node->xScalePercent = node->yScalePercent = 100;
        node->flags |= SObject::Visible;
        node->setRenderRecord(stageRoot->renderRecord);
        ClassClosure* containerClass = toplevel->resolveClassById(kContainerClassId);
        // Made with createInstance instead of construct because its node already exists; setNode
        // then ties the two together.
        auto* holder = static_cast<ContainerObject*>(
            containerClass->createInstance(containerClass->ivtable(), containerClass->prototypePtr()));
        holder->setNode(node);
        held.holder = holder;

        const Atom description = construct(kFontDescriptionId, {core->newStringFromUtf8CString(kFamily)->toAtom()});
        const Atom format = construct(kElementFormatId, {description, core->doubleToAtom(kPixels)});
        // Set once on the shared format, before the first element uses it. Peer blends the same
        // constant.
        toplevel->setPublicProperty(atomToObject(format), "color", core->uintToAtom(kColour));
        int32_t kept = 0;
        held.objects[kept++] = atomToObject(format);
        for (int32_t k = 0; k < kLines; ++k) {
            const Atom text = core->newStringFromUtf8CString(lineText(k).c_str())->toAtom();
            const Atom element = construct(kTextElementId, {text, format});
            auto* block = static_cast<TextBlockObject*>(atomToObject(construct(kTextBlockId, {element})));
            // The width is far beyond need: 60 glyphs would take 720 pixels even at 12 pixels
            // each, so the text stays on one line.
            TextLineObject* line = block->DoCreateTextLine(nullptr, 100000, 0, false, nullptr);
            if (!line) {
                failure = "no line";
                return;
            }
            // The rooted record holds the block and the line, so neither depends on the lines
            // vector to stay alive.
            held.objects[kept++] = block;
            held.objects[kept++] = line;
            holder->addChild(line);
            // These positions must match the starting pen and the baseline in Peer::frame, or the
            // inked extents of the two cases stop being comparable.
            line->set_x(4);
            line->set_y(12 + k * kLineStep);
            lines.push_back(line);
        }
    }
};

// The FreeType peer: the same lines' glyphs at their pens, each rendered and
// blitted in the colour over a cleared 32-bit canvas.
struct Peer {
    static Peer& instance()
    {
        static Peer* shared = new Peer;
        return *shared;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint32_t> canvas;
    std::vector<std::string> texts;

    // Clears the canvas first, so a frame does not blend over the one before and the counts taken
    // after timing describe a single frame.
    void frame()
    {
        std::fill(canvas.begin(), canvas.end(), kBackground);
        for (int32_t k = 0; k < kLines; ++k) {
            double pen = 4;
            const int32_t baseline = 12 + k * kLineStep;
            for (char c : texts[static_cast<size_t>(k)]) {
                // The pen's fraction moves the outline, in 64ths of a pixel, and its whole part
                // moves the bitmap. A pen of 11.34 gives a shift of 22 and a column offset of 11.
                // A fraction that rounds up to 64 is a full pixel of shift, which is still the
                // right place.
                FT_Vector delta{FT_Pos(std::lround((pen - std::floor(pen)) * 64)), 0};
                // The transform takes effect when a glyph is loaded, so it is set before the load.
                // The shift moves the outline but leaves the advance as it was.
                FT_Set_Transform(face, nullptr, &delta);
                if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING) ||
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
                    continue;
                const FT_Bitmap& b = face->glyph->bitmap;
                // bitmap_top counts upwards from the baseline while canvas rows grow downwards,
                // hence the subtraction.
                blit(b, static_cast<int32_t>(std::floor(pen)) + face->glyph->bitmap_left,
                     baseline - face->glyph->bitmap_top);
                // The advance is in 64ths of a pixel; keeping the fraction stops rounding errors
                // from adding up along the line.
                pen += face->glyph->advance.x / 64.0;
            }
        }
    }

private:
    Peer()
    {
        canvas.assign(static_cast<size_t>(kWidth) * kHeight, kBackground);
        for (int32_t k = 0; k < kLines; ++k)
            texts.push_back(lineText(k));
        // The face is opened only if the library started. Either failure leaves face null, which
        // is what the benchmark tests.
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVuSansPath, 0, &face) != 0) {
            face = nullptr;
            return;
        }
        // A width of 0 tells FreeType to use the height for both, so the face is 12 pixels each
        // way.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kPixels));
    }
    // Source-over of the colour with the coverage as alpha.
    void blit(const FT_Bitmap& b, int32_t left, int32_t top)
    {
        const uint32_t cr = (kColour >> 16) & 0xFF, cg = (kColour >> 8) & 0xFF, cb = kColour & 0xFF;
        for (int32_t y = 0; y < static_cast<int32_t>(b.rows); ++y) {
            const int32_t ty = top + y;
            if (ty < 0 || ty >= kHeight)
                continue;
            // Rows are stepped by pitch, which may be larger than the width because of padding.
            const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
            uint32_t* to = canvas.data() + static_cast<size_t>(ty) * kWidth;
            for (int32_t x = 0; x < static_cast<int32_t>(b.width); ++x) {
                const int32_t tx = left + x;
                const uint32_t a = row[x];
                // Skipping zero coverage leaves those pixels exactly equal to the background, as
                // the count of inked pixels needs.
                if (a == 0 || tx < 0 || tx >= kWidth)
                    continue;
                const uint32_t p = to[tx];
                // Coverage 255 gives the colour and 0 would keep the canvas. For red, 32 over 255
                // at coverage 128 is (32 * 128 + 255 * 127) / 255 = 143. Even coverage 1 turns 255
                // into 254, so a faintly touched white pixel counts as inked.
                const auto mix = [a](uint32_t from, uint32_t over) { return (over * a + from * (255 - a)) / 255; };
                // The top byte stays 0xFF, as in kBackground, so a difference between the two
                // comes from colour alone.
                to[tx] = 0xFF000000u | mix((p >> 16) & 0xFF, cr) << 16 | mix((p >> 8) & 0xFF, cg) << 8 |
                         mix(p & 0xFF, cb);
            }
        }
    }
};

// Pixels of a frame that are not the background (the rasteriser's samples
// leave faint edge pixels white that FreeType's exact coverage
// tints), and the last column and row inked: both sides cover the same
// area.
double inked(raster_test::MemoryCanvas* canvas, uint32_t background)
{
    // A null canvas ends the loop before its first row and gives 0.
    int64_t count = 0;
    for (int32_t y = 0; canvas && y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            count += canvas->pixel32(x, y) != background ? 1 : 0;
    return static_cast<double>(count);
}

void BM_TextLinesFrameWarm(benchmark::State& state)
{
    Stage& stage = Stage::instance();
    if (!stage.failure.empty()) {
        state.SkipWithError(stage.failure.c_str());
        return;
    }
    // The first frame turns the glyphs into edges; the timed ones reuse them.
    stage.list->invalidateAll();
    stage.list->updateScreen();
    for (auto _ : state) {
        stage.list->invalidateAll();
        stage.list->updateScreen();
    }
    state.counters["glyphs"] = kLines * kGlyphs;
    auto* canvas = static_cast<raster_test::MemoryCanvas*>(stage.list->mainSurface->target);
    state.counters["inked"] = inked(canvas, kBackground);
    // -1 remains when no pixel is inked, or when there is no canvas.
    int32_t lastX = -1, lastY = -1;
    for (int32_t y = 0; canvas && y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (canvas->pixel32(x, y) != kBackground) {
                // The column needs a maximum because a later row may end further left. Rows are
                // visited in rising order, so the last one assigned is already the lowest on the
                // canvas.
                lastX = std::max(lastX, x);
                lastY = y;
            }
    state.counters["lastX"] = lastX;
    state.counters["lastY"] = lastY;
}
// Process CPU time counts all threads, so raster work done on another thread would not go missing
// from the figure.
BENCHMARK(BM_TextLinesFrameWarm)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_TextLinesFramePeerFreeType(benchmark::State& state)
{
    Peer& peer = Peer::instance();
    if (!peer.face) {
        state.SkipWithError("FreeType did not open DejaVu Sans");
        return;
    }
    // The face, the strings and the canvas are ready before timing, so a round holds the clearing,
    // rendering and blending only.
    for (auto _ : state) {
        peer.frame();
        benchmark::DoNotOptimize(peer.canvas.data());
    }
    state.counters["glyphs"] = kLines * kGlyphs;
    int64_t count = 0;
    int32_t lastX = -1, lastY = -1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (peer.canvas[static_cast<size_t>(y) * kWidth + x] != kBackground) {
                ++count;
                lastX = std::max(lastX, x);
                lastY = y;
            }
    state.counters["inked"] = static_cast<double>(count);
    state.counters["lastX"] = lastX;
    state.counters["lastY"] = lastY;
}
BENCHMARK(BM_TextLinesFramePeerFreeType)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
