// Inline images of a script movie's field, played on the headless core
// player and drawn by its software rasteriser: an html image naming a class
// becomes an instance of it in the field (masked by a white placeholder
// sprite), goes with its character, falls back to a load by URL for a class
// that is no display object, and a file image is loaded by a Loader through
// the player's own transport and takes its content's size. The class's
// constructor may give its field a new htmlText from inside the field's
// layout: the text waits for the engine and wins, with nothing freed read.
#include "tests/player/core/CanvasMovieTest.h"

#include "imagemovie.ids.h"

#include "api/display/LoaderObject.h"
#include "api/display/SpriteObject.h"
#include "api/text/TextFieldObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/cg/PngWriter.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/ToplevelRuntime.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace text_field_image_movie_test {

constexpr int32_t kStage = 300;
// The field's box on the stage, pixels.
constexpr int32_t kFieldX = 20;
constexpr int32_t kFieldY = 20;
constexpr int32_t kFieldWidth = 200;
constexpr int32_t kFieldHeight = 100;
constexpr uint32_t kBlackPixel = 0xFF000000u;
constexpr uint32_t kRedPixel = 0xFFFF0000u;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
// A Gadget's square, pixels a side.
constexpr int32_t kGadgetSide = 10;
// Where a left image's node stands in its field (hspace 8 and vspace 8,
// plus the 2-pixel gutter of SWF 9 and later).
constexpr int32_t kImageInset = 10;

namespace gadget = tolvane::aot::imagemovie::Gadget;
namespace timeline = tolvane::aot::imagemovie::ImageTimeline;

// A black stage, one multiline field (text as black as the stage, so that
// only images ink) placed as "field".
std::vector<uint8_t> imageMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.frameRect({0, kStage * 20, 0, kStage * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::setBackgroundColor({0, 0, 0}));
    swftest::DefineEditText text;
    text.id = 1;
    text.bounds = {0, kFieldWidth * 20, 0, kFieldHeight * 20, {}};
    text.multiline = true;
    text.wordWrap = true;
    text.html = true;
    text.color = swftest::Rgba{0, 0, 0, 0xFF};
    b.add(swftest::defineEditText(text));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = swftest::Matrix::translation(kFieldX * 20, kFieldY * 20);
    place.name = "field";
    b.add(swftest::placeObject2(place));
    b.add(swftest::doAbc2(0, "imagemovie", stub));
    const swftest::AssetEntry entries[] = {{0, "ImageTimeline"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TextFieldImageMovieTest : public coreplayer_test::CanvasMovieTest {
protected:
    TextFieldImageMovieTest() : CanvasMovieTest(&tolvane::aot::imagemovie::kAbcInfo, ZINTH_IMAGEMOVIE_STUB, kStage) {}

    // Plays the movie until its document class holds the field; the field.
    tolvane::TextFieldObject* play(const char* url = nullptr)
    {
        movie = coreplayer_test::loadRootMovie(player.get(), imageMovie(stub), url);
        EXPECT_NE(movie, nullptr);
        if (!movie || !tickUntilDocumentClass(movie))
            return nullptr;
        coreplayer_test::tickOneFrame(player.get(), clock);
        const auto* document = reinterpret_cast<const uint8_t*>(movie->rootNode()->getScriptObject());
        auto* held = *reinterpret_cast<tolvane::ScriptObject* const*>(document + timeline::offset::field);
        field = dynamic_cast<tolvane::TextFieldObject*>(held);
        EXPECT_NE(field, nullptr) << trace->text;
        return field;
    }
    tolvane::String* str(const std::string& s) { return core->newStringFromUtf8CString(s.c_str()); }
    static std::string text(const tolvane::String* s) { return s ? tolvane::displayText(s) : "null"; }
    // Runs the body as code of the movie; the error id it raised (0: none).
    template <class Body>
    int32_t raisedBy(Body&& body)
    {
        tolvane::MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));
        const std::optional<tolvane::Atom> thrown = tolvane::catchRaise(core, body);
        if (!thrown)
            return 0;
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*thrown));
        return error ? error->errorID() : -1;
    }
    // The image class, as the movie's domain defines it (under the API
    // version its block was loaded with).
    tolvane::ScriptObject* gadgetClass()
    {
        tolvane::PlayerToplevel* top = core->toplevelForMovie(movie);
        const tolvane::Multiname name(
            core->namespaceForApi(top->parseQualifiedName(str("Gadget")).getNamespace(), core->activeApiVersion),
            core->internConstantCString("Gadget"));
        tolvane::ScriptObject* cls = nullptr;
        EXPECT_EQ(raisedBy([&] {
                      tolvane::ScriptObject* global = top->findDefinitionInDomain(movie->m_domainEnv.value(), name);
                      cls = tolvane::atomToObject(top->getProperty(global->toAtom(), &name, global->vtable));
                  }),
                  0);
        return cls;
    }
    void setGadgetStatic(const char* name, tolvane::Atom value)
    {
        ASSERT_EQ(raisedBy([&] { core->toplevelForMovie(movie)->setPublicProperty(gadgetClass(), name, value); }), 0);
    }
    int32_t gadgetsMade()
    {
        tolvane::ScriptObject* cls = gadgetClass();
        if (!cls)
            return -1;
        const auto* slots = reinterpret_cast<const uint8_t*>(cls);
        return *reinterpret_cast<const int32_t*>(slots + gadget::staticOffset::made);
    }
    // The display objects that are children of the field's node, in order.
    std::vector<tolvane::DisplayObject*> imageChildren()
    {
        std::vector<tolvane::DisplayObject*> out;
        for (SObject* child = field->node()->firstChild.value(); child; child = child->nextSibling.value())
            out.push_back(tolvane::DisplayObject::ofNode(child));
        return out;
    }
    // The pixels of the colour inside the rectangle and outside it (stage
    // pixels).
    struct Ink {
        int inside = 0;
        int outside = 0;
    };
    Ink inkOf(uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        Ink ink;
        for (int32_t py = 0; py < kStage; ++py) {
            for (int32_t px = 0; px < kStage; ++px) {
                if (canvas()->pixel32(px, py) != colour)
                    continue;
                const bool in = px >= x && px < x + width && py >= y && py < y + height;
                (in ? ink.inside : ink.outside) += 1;
            }
        }
        return ink;
    }
    void setHtml(const std::string& html)
    {
        ASSERT_EQ(raisedBy([&] { field->set_htmlText(str(html)); }), 0) << trace->text;
    }
    RichEdit* engine() { return field->engine(); }

    ScriptPlayer* movie = nullptr;
    tolvane::TextFieldObject* field = nullptr;
};

TEST_F(TextFieldImageMovieTest, AClassImageShowsMaskedInTheFieldAndGoesWithItsCharacter)
{
    ASSERT_NE(play(), nullptr);
    setHtml("<img src=\"Gadget\" id=\"g\" width=\"10\" height=\"10\">after");
    EXPECT_EQ(gadgetsMade(), 1);
    tolvane::DisplayObject* image = nullptr;
    ASSERT_EQ(raisedBy([&] { image = field->getImageReference(str("g")); }), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(dynamic_cast<tolvane::SpriteObject*>(image), nullptr);
    // The image and its mask are the field's children; the mask is the
    // field's box less 60 twips of height, white.
    const std::vector<tolvane::DisplayObject*> children = imageChildren();
    ASSERT_EQ(children.size(), 2u);
    SObject* mask = image->node()->ext().maskPartner.value();
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->flags & SObject::IsMask);
    tolvane::DisplayObject* placeholder = tolvane::DisplayObject::ofNode(mask);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->get_width(), kFieldWidth);
    EXPECT_EQ(placeholder->get_height(), kFieldHeight - 3);
    EXPECT_EQ(image->get_x(), kImageInset);
    EXPECT_EQ(image->get_y(), kImageInset);

    coreplayer_test::tickOneFrame(player.get(), clock);
    const Ink red = inkOf(kRedPixel, kFieldX + kImageInset, kFieldY + kImageInset, kGadgetSide, kGadgetSide);
    EXPECT_EQ(red.inside, kGadgetSide * kGadgetSide);
    EXPECT_EQ(red.outside, 0);
    // A mask draws nothing of its own.
    EXPECT_EQ(inkOf(kWhitePixel, 0, 0, kStage, kStage).inside, 0);

    // Deleting the image's character takes the image and its mask away.
    ASSERT_EQ(raisedBy([&] { field->replaceText(0, 1, str("")); }), 0);
    EXPECT_EQ(text(field->get_text()), "after");
    EXPECT_TRUE(imageChildren().empty());
    ASSERT_EQ(raisedBy([&] { image = field->getImageReference(str("g")); }), 0);
    EXPECT_EQ(image, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(inkOf(kRedPixel, 0, 0, kStage, kStage).inside, 0);
    EXPECT_EQ(trace->text, "");
}

TEST_F(TextFieldImageMovieTest, APlaceholderIsAWhiteSpriteOfItsTwipsAsPixels)
{
    ASSERT_NE(play(), nullptr);
    SObject* made = nullptr;
    ASSERT_EQ(raisedBy([&] { made = field->createImagePlaceholder(2000, 1000); }), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent.value(), field->node());
    tolvane::DisplayObject* sprite = tolvane::DisplayObject::ofNode(made);
    ASSERT_NE(dynamic_cast<tolvane::SpriteObject*>(sprite), nullptr);
    EXPECT_EQ(sprite->get_width(), 100);
    EXPECT_EQ(sprite->get_height(), 50);
    // Not a mask here: it is drawn, white, at the field's corner.
    coreplayer_test::tickOneFrame(player.get(), clock);
    const Ink white = inkOf(kWhitePixel, kFieldX, kFieldY, 100, 50);
    EXPECT_EQ(white.inside, 100 * 50);
    EXPECT_EQ(white.outside, 0);
}

// The class path's refusals: a class that is no display object raises 2022,
// an unknown class 1014; the engine then loads the source as a file (a
// Loader child named by the id).
TEST_F(TextFieldImageMovieTest, AClassThatGivesNoDisplayObjectIsLoadedAsAFile)
{
    ASSERT_NE(play(), nullptr);
    EXPECT_EQ(raisedBy([&] { field->createImageFromClass(str("Plain"), nullptr); }), 2022);
    EXPECT_EQ(raisedBy([&] { field->createImageFromClass(str("NoSuchClass"), nullptr); }), 1014);
    EXPECT_TRUE(imageChildren().empty()) << "a refused class adds nothing";
    for (const char* source : {"Plain", "NoSuchClass"}) {
        SCOPED_TRACE(source);
        setHtml(std::string("<img src=\"") + source + "\" id=\"p\" width=\"12\" height=\"8\">x");
        tolvane::DisplayObject* image = nullptr;
        ASSERT_EQ(raisedBy([&] { image = field->getImageReference(str("p")); }), 0);
        ASSERT_NE(dynamic_cast<tolvane::LoaderObject*>(image), nullptr) << trace->text;
        EXPECT_EQ(imageChildren().size(), 1u) << "a file image has no mask before its content";
    }
}

// A class whose instances are display objects gives the image itself: a
// Video shows its video character in the field.
TEST_F(TextFieldImageMovieTest, AVideoClassGivesAnImageOfItsOwn)
{
    ASSERT_NE(play(), nullptr);
    SObject* made = nullptr;
    EXPECT_EQ(raisedBy([&] { made = field->createImageFromClass(str("zinth.media.Video"), nullptr); }), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent.value(), field->node());
    ASSERT_NE(made->character, nullptr);
    EXPECT_EQ(made->character->m_type, SCharacter::kVideo);
    EXPECT_EQ(imageChildren().size(), 1u);
}

// A file image without a size: a Loader child named by the id loads it over
// the player's transport from the movie's own (loopback) site; when it
// completes, the image takes the content's size and a mask, and the field
// lays its text out round it again.
TEST_F(TextFieldImageMovieTest, AFileImageLoadsThroughTheLoaderAndTakesItsContentSize)
{
    constexpr uint32_t kWidth = 16;
    constexpr uint32_t kHeight = 12;
    host::PngImage png;
    png.width = kWidth;
    png.height = kHeight;
    png.colorType = host::PngColorType::Rgb;
    const std::vector<uint8_t> bytes = host::writePng(png);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/pic.png", "image/png", std::string(bytes.begin(), bytes.end()));
    LoopbackStreamTransport platform;
    player->setStreamTransport(&platform);
    player->pumpLoadResults = true;

    ASSERT_NE(play(server.url("/image.swf").c_str()), nullptr);
    setHtml("<img src=\"" + server.url("/pic.png") + "\" id=\"pic\">after");
    tolvane::DisplayObject* image = nullptr;
    ASSERT_EQ(raisedBy([&] { image = field->getImageReference(str("pic")); }), 0);
    auto* loader = dynamic_cast<tolvane::LoaderObject*>(image);
    ASSERT_NE(loader, nullptr);
    ImageTag* tag = engine()->imageTags;
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->isFile);
    EXPECT_FALSE(tag->contentSized);
    // The text after the image flows round it once its size is known.
    const int32_t flowsFrom = (static_cast<int32_t>(kWidth) + 2 * tag->hspace) * 20;
    SRECT after{};
    ASSERT_TRUE(engine()->getCharBoundaries(1, &after, false));
    EXPECT_LT(after.xmin, flowsFrom);
    for (int tick = 0; tick < 8 && !tag->contentSized; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_TRUE(tag->contentSized) << trace->text;
    EXPECT_EQ(tag->width, static_cast<int32_t>(kWidth));
    EXPECT_EQ(tag->height, static_cast<int32_t>(kHeight));
    ASSERT_NE(tag->maskNode, nullptr);
    EXPECT_EQ(loader->node()->ext().maskPartner.value(), tag->maskNode);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "/pic.png");
    ASSERT_TRUE(engine()->getCharBoundaries(1, &after, false));
    EXPECT_GE(after.xmin, flowsFrom);
    coreplayer_test::tickOneFrame(player.get(), clock);
    // The content (a Bitmap of the picture's size) is the Loader's child,
    // and the Loader stands where a left image stands in the field. (The
    // picture decodes on demand on the player's background work, which this
    // player does not run: its pixels are not drawn here.)
    tolvane::DisplayObject* content = loader->content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->node()->parent.value(), loader->node());
    EXPECT_EQ(content->get_width(), kWidth);
    EXPECT_EQ(content->get_height(), kHeight);
    EXPECT_EQ(loader->get_x(), kImageInset);
    EXPECT_EQ(loader->get_y(), kImageInset);
    player->setStreamTransport(nullptr);
}

// The class's constructor runs while the fitters lay the field's lines out
// and gives the field 10,000 characters of html: the text waits until the
// import that made the image has ended, then replaces it (the image and its
// mask go with the old text); the field reads as a field given that text
// directly. Clean under the address sanitizer: no line or image of the old
// text is read after it was freed.
TEST_F(TextFieldImageMovieTest, TextAnImageConstructorSetsFromInsideTheLayoutWaitsAndWins)
{
    ASSERT_NE(play(), nullptr);
    std::string replacement;
    for (int p = 0; p < 100; ++p)
        replacement += "<p>" + std::string(100, static_cast<char>('a' + p % 26)) + "</p>";
    // The text the replacement gives when set directly, read first.
    setHtml(replacement);
    const std::string direct = text(field->get_text());
    const int32_t directLines = field->get_numLines();
    ASSERT_GE(direct.size(), 10000u);
    setHtml("");

    setGadgetStatic("target", field->toAtom());
    setGadgetStatic("replacement", str(replacement)->toAtom());
    setHtml("<p>before</p><p><img src=\"Gadget\" width=\"20\" height=\"10\">after</p>");
    EXPECT_EQ(gadgetsMade(), 1);
    const std::string got = text(field->get_text());
    EXPECT_EQ(got.size(), direct.size());
    EXPECT_TRUE(got == direct) << "the field's text is not the constructor's";
    EXPECT_EQ(got.find("after"), std::string::npos);
    EXPECT_EQ(field->get_numLines(), directLines);
    EXPECT_FALSE(engine()->hasImages());
    EXPECT_TRUE(imageChildren().empty());
    EXPECT_FALSE(engine()->hasDeferredChanges());
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(inkOf(kRedPixel, 0, 0, kStage, kStage).inside, 0);
    EXPECT_EQ(trace->text, "");
}

}  // namespace text_field_image_movie_test
