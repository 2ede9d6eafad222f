/*
 * Makes a garbage-collected script player the root movie of the test player and feeds it the whole
 * file through a fake transport before returning.
 */
#include "tests/support/sound/MovieLoading.h"

#include "player/swf/ScriptPlayer.h"
#include "tests/support/swfplayer/FakeTransport.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"

namespace soundtest {

ScriptPlayer* loadRootMovie(TestSwfPlayer* player, Krgc::GC* gc, const std::vector<uint8_t>& file, void** kept)
{
    // The pointer is put in *kept before any other call, so the test's root covers the movie while
    // it loads.
    ScriptPlayer* movie = new (gc) ScriptPlayer(player);
    *kept = movie;
    player->setRootMovie(movie);
    FakeView* view = player->newView();
    movie->m_view = view->opaque();
    FakeTransport transport(movie);
    transport.push(FakeTransport::fixedBlocks(file, 4096));
    transport.finish(true, 8);
    return movie;
}

}  // namespace soundtest
