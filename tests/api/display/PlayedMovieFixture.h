// The display natives' fixture with movies played onto the main display
// list: a builder movie installed as the next layer and played to its first
// frame (its placed node handed back), and a class constructed for a placed
// node the way a timeline's placement does it. The played movies are held
// for the collector until the test ends.
#pragma once

#include "tests/api/display/DisplayFixture.h"

#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane {

class PlayedMovieFixture : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        m_moviesRoot = std::make_unique<Krgc::GCRoot>(gc, &m_movies, sizeof m_movies);
    }
    void TearDown() override
    {
        m_movies = {};
        m_moviesRoot.reset();
        DisplayFixture::TearDown();
    }

    // The built movie as the next layer, played to its first frame (script
    // content when as3); the first child of its root, the node it placed.
    SObject* playFirstFrame(const swftest::SwfMovieBuilder& b, bool as3)
    {
        m_files.push_back(b.bytes());
        auto* movie = new (gc) ScriptPlayer(player.get());
        m_movies.played[m_layers % 4] = movie;
        ScriptThread::attachToPlayer(movie, player.get());
        movie->m_layer = ++m_layers;
        if (as3)
            movie->m_isAS3 = 1;
        ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);
        swftest::installMovieData(movie, m_files.back(), b.tagOffsets().front(), b.countedFrames());
        EXPECT_EQ(movie->seekFrame(0, false), 0);
        SObject* root = movie->rootNode();
        return root ? static_cast<SObject*>(root->firstChild) : nullptr;
    }

    // The movie playFirstFrame played last (null before the first).
    ScriptPlayer* lastPlayed() const { return m_layers ? m_movies.played[(m_layers - 1) % 4] : nullptr; }

    // The class constructed with the node parked for its constructor.
    DisplayObject* constructParked(int32_t classId, SObject* node)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        DisplayObject* made = nullptr;
        const Thrown thrown = run([&] {
            core->setNodeUnderConstruction(node);
            Atom argv[] = {cls->toAtom()};
            made = keep(dynamic_cast<DisplayObject*>(atomToObject(cls->construct(0, argv))));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }

private:
    struct Movies {
        ScriptPlayer* played[4];
    } m_movies = {};
    std::unique_ptr<Krgc::GCRoot> m_moviesRoot;
    std::vector<std::vector<uint8_t>> m_files;
    int32_t m_layers = 0;
};

}  // namespace tolvane
