// The text natives' fixture: a script movie (SWF 10) whose first frame
// places one edit-text field, played onto the main display list, the field's
// TextField made the way a timeline's placement makes it, script-made fields
// constructed as code of that movie, and events of a field counted by type.
#pragma once

#include "api/text/TextFieldObject.h"
#include "api/text/TextFormatObject.h"
#include "tests/api/display/PlayedMovieFixture.h"
#include "tests/api/text/BlockFont.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"

#include <map>
#include <string>

namespace tolvane {

class TextFieldFixture : public PlayedMovieFixture {
protected:
    static constexpr int32_t kTextFieldClassId = 427;
    static constexpr int32_t kFieldWidthPixels = 200;
    static constexpr int32_t kFieldHeightPixels = 100;
    static constexpr uint16_t kFontId = 10;
    static constexpr uint16_t kEmbeddedId = 2;

    void SetUp() override
    {
        PlayedMovieFixture::SetUp();
        if (HasFatalFailure())
            return;
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(24 << 8);
        b.add(swftest::fileAttributes());
        b.add(block_font::fontTag(kFontId));
        swftest::DefineEditText text;
        text.id = 1;
        text.bounds = {0, kFieldWidthPixels * 20, 0, kFieldHeightPixels * 20, {}};
        text.multiline = true;
        text.initialText = "ab";
        b.add(swftest::defineEditText(text));
        // The same field in the block font, drawn from its outlines.
        swftest::DefineEditText outlined = text;
        outlined.id = kEmbeddedId;
        outlined.fontId = kFontId;
        outlined.fontHeight = 400;
        outlined.useOutlines = true;
        b.add(swftest::defineEditText(outlined));
        swftest::PlaceObject2 place;
        place.depth = 1;
        place.characterId = 1;
        place.name = "placed";
        b.add(swftest::placeObject2(place));
        place.depth = 2;
        place.characterId = kEmbeddedId;
        place.name = "embedded";
        b.add(swftest::placeObject2(place));
        addTags(b);
        b.add(swftest::showFrame());
        b.add(swftest::end());
        placedNode = playFirstFrame(b, true);
        ASSERT_NE(placedNode, nullptr);
        ASSERT_NE(placedNode->ext().editText.value(), nullptr);
        placed = dynamic_cast<TextFieldObject*>(constructParked(kTextFieldClassId, placedNode));
        ASSERT_NE(placed, nullptr);
        embeddedNode = placedNode->nextSibling.value();
        ASSERT_NE(embeddedNode, nullptr);
        embedded = dynamic_cast<TextFieldObject*>(constructParked(kTextFieldClassId, embeddedNode));
        ASSERT_NE(embedded, nullptr);
        movieContext = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              lastPlayed(), ownContext);
        m_contextRoot = std::make_unique<Krgc::GCRoot>(gc, &movieContext, sizeof movieContext);
    }
    void TearDown() override
    {
        movieContext = nullptr;
        m_contextRoot.reset();
        PlayedMovieFixture::TearDown();
    }

    // More definitions of the movie's first frame, for a fixture that needs
    // them (after the placements, before the frame is shown).
    virtual void addTags(swftest::SwfMovieBuilder& b) { (void)b; }

    // A TextField constructed by script in the movie.
    TextFieldObject* scriptField()
    {
        ClassClosure* cls = toplevel->resolveClassById(kTextFieldClassId);
        TextFieldObject* made = nullptr;
        const Thrown thrown = run(
            [&] {
                Atom argv[] = {cls->toAtom()};
                made = keep(dynamic_cast<TextFieldObject*>(atomToObject(cls->construct(0, argv))));
            },
            movieContext);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    TextFormatObject* newFormat()
    {
        TextFormatObject* made = nullptr;
        const Thrown thrown = run([&] { made = keep(TextFormatObject::create(toplevel)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    // Counts the events of the types raised at the field.
    void countEvents(TextFieldObject* field, std::initializer_list<const char*> types)
    {
        for (const char* type : types)
            listen(field, type, listener([this](EventObject* event) { ++events[text(event->get_type())]; }));
    }
    String* str(const char* s) { return core->newStringFromUtf8CString(s); }
    RichEdit* engineOf(TextFieldObject* field) { return field->engine(); }

    SObject* placedNode = nullptr;
    TextFieldObject* placed = nullptr;
    // The field in the block font at 20 pixels.
    SObject* embeddedNode = nullptr;
    TextFieldObject* embedded = nullptr;
    PlayerCodeContext* movieContext = nullptr;
    std::map<std::string, int> events;

private:
    std::unique_ptr<Krgc::GCRoot> m_contextRoot;
};

}  // namespace tolvane
