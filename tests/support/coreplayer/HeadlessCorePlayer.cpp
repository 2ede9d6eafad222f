#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <algorithm>
#include <cmath>

namespace coreplayer_test {

int HeadlessCorePlayer::count(const std::string& line) const
{
    return static_cast<int>(std::count(trace.begin(), trace.end(), line));
}

ScriptPlayer* loadRootMovie(CorePlayer* player, std::span<const uint8_t> file)
{
    auto* movie = new (player->m_gc) ScriptPlayer(player);
    ScriptThread::attachToPlayer(movie, player);
    player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);
    movie->pushData(file.data(), static_cast<int32_t>(file.size()));
    player->m_newTimelines.add(movie);
    player->m_started = true;
    player->resetFrameClock(false);
    return movie;
}

void tickOneFrame(CorePlayer* player, ScopedManualClock& clock)
{
    clock.advanceMilliseconds(static_cast<uint64_t>(std::ceil(player->framePeriodMs())));
    CorePlayer::tick(player, true);
}

}  // namespace coreplayer_test
