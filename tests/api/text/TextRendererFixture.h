// TextRenderer's fixture: the text natives' played movie (SWF 10) as the
// player's root movie, the TextRenderer and CSMSettings classes, rows and
// arrays made as script makes them, the table setter run as code of the
// movie (or of another context), and the movie's tables read back.
#pragma once

#include "tests/api/text/TextFieldFixture.h"

#include "api/text/TextRendererClass.h"
#include "player/core/CorePlayer.h"
#include "text/glyphs/CSMTables.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <memory>
#include <string>

namespace tolvane {

class TextRendererFixture : public TextFieldFixture {
protected:
    static constexpr int32_t kTextRendererClassId = 119;

    void SetUp() override
    {
        TextFieldFixture::SetUp();
        if (HasFatalFailure())
            return;
        renderer = dynamic_cast<TextRendererClass*>(toplevel->resolveClassById(kTextRendererClassId));
        ASSERT_NE(renderer, nullptr);
        csmSettings = toplevel->resolveClassById(TextRendererClass::kCSMSettingsClassId);
        ASSERT_NE(csmSettings, nullptr);
        // The played movie is the player's root movie (SWF 10).
        player->setRootMovie(lastPlayed());
        ASSERT_EQ(player->currentVersion(), 10);
    }
    void TearDown() override
    {
        player->setRootMovie(nullptr);
        m_second = nullptr;
        m_secondRoot.reset();
        TextFieldFixture::TearDown();
    }
    // A second movie played onto the list (version given), and a code
    // context of it.
    PlayerCodeContext* secondMovieContext(uint8_t version)
    {
        swftest::SwfMovieBuilder b;
        b.version(version).frameRate(24 << 8);
        b.add(swftest::fileAttributes());
        b.add(swftest::showFrame());
        b.add(swftest::end());
        playFirstFrame(b, true);
        m_second = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              lastPlayed(), ownContext);
        m_secondRoot = std::make_unique<Krgc::GCRoot>(gc, &m_second, sizeof m_second);
        return m_second;
    }

    // A property of the class read and written as script does.
    std::string read(const char* name)
    {
        std::string out;
        const Thrown thrown = run([&] { out = text(core->atomToString(toplevel->getPublicProperty(renderer, name))); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
        return out;
    }
    Thrown write(const char* name, Atom value)
    {
        return run([&] { toplevel->setPublicProperty(renderer, name, value); });
    }
    Atom row(double size, double inside, double outside)
    {
        return keep(toplevel->constructWithSignature(csmSettings, "nnn", size, inside, outside))->toAtom();
    }
    ArrayObject* array(std::initializer_list<Atom> values)
    {
        ArrayObject* out = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0));
        for (Atom v : values)
            out->push(&v, 1);
        return out;
    }
    // setAdvancedAntiAliasingTable as code of the movie (or of the context).
    Thrown setTable(String* name, String* style, String* colour, ArrayObject* table,
                    PlayerCodeContext* context = nullptr)
    {
        return run([&] { renderer->setAdvancedAntiAliasingTable(name, style, colour, table); },
                   context ? context : movieContext);
    }
    pellior::CSMTable* movieTable(const char* name, int32_t style)
    {
        return lastPlayed()->getCSMTables()->find(name, style);
    }
    ScriptPlayer* root() { return player->rootMovie(); }

    TextRendererClass* renderer = nullptr;
    ClassClosure* csmSettings = nullptr;

private:
    PlayerCodeContext* m_second = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_secondRoot;
};

}  // namespace tolvane
