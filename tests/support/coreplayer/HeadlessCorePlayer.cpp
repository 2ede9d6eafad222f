/*
 * Builds small SWF movies in memory, installs one as a player's root movie and steps the player by
 * hand. The bytes of a movie builder go to loadRootMovie, and tickOneFrame then moves the clock
 * and the player together, one frame a call.
 */
#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <algorithm>
#include <cmath>

namespace coreplayer_test {

int HeadlessCorePlayer::count(const std::string& line) const
{
    return static_cast<int>(std::count(trace.begin(), trace.end(), line));
}

ScriptPlayer* loadRootMovie(CorePlayer* player, std::span<const uint8_t> file, const char* url)
{
    auto* movie = new (player->m_gc) ScriptPlayer(player);
    ScriptThread::attachToPlayer(movie, player);
    if (url)
        movie->m_url.set(url, nullptr, false);
    player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);
    movie->pushData(file.data(), static_cast<int32_t>(file.size()));
    player->m_newTimelines.add(movie);
    player->m_started = true;
    player->resetFrameClock(false);
    return movie;
}

std::vector<uint8_t> movieWithNamedClip(const char* name)
{
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.name = name;
    return movieWithPlacedClip(place);
}

std::vector<uint8_t> movieWithPlacedClip(const swftest::PlaceObject2& placement)
{
    // A copy, since characterId is overwritten below: the sprite's id replaces whatever the caller
    // set there.
    swftest::PlaceObject2 place = placement;
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    swftest::DefineSprite sprite;
    sprite.id = 1;
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    place.characterId = 1;
    // Nothing stands between the two showFrame tags, so the second frame leaves the placed clip as
    // it is.
    b.add(swftest::placeObject2(place)).add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

void tickOneFrame(CorePlayer* player, ScopedManualClock& clock)
{
    // Rounded up because the clock takes whole milliseconds: a period of 41.67 advances 42, where
    // 41 would fall short of a full frame.
    clock.advanceMilliseconds(static_cast<uint64_t>(std::ceil(player->framePeriodMs())));
    CorePlayer::tick(player, true);
}

}  // namespace coreplayer_test
