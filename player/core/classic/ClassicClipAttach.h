// The shared body of the classic methods that make a new child clip on a
// timeline from script: attaching an exported library symbol under a new
// instance name, and creating an empty clip (the movie's shared empty
// sprite, character 65530). With the depth rules every clip method of
// classic script shares: script depths sit 16384 above display depths, and
// the stored depths above 0x7EFFFFFC are reserved.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/core/classic/ClassicArguments.h"

#include <cstdint>

class ClassicPlayer;
class ScriptThread;
class SObject;
struct SCharacter;
class ScriptPlayer;

// A script depth d is stored as d + kScriptDepthOffset.
inline constexpr int32_t kScriptDepthOffset = 0x4000;
// The highest stored depth script reaches.
inline constexpr int64_t kHighestScriptDepth = 0x7EFFFFFC;
// The character of every empty clip of a movie.
inline constexpr uint16_t kEmptyClipCharacterId = 65530;

// The stored depth of a script depth (classicIntegerArgument of the
// argument), summed in 64 bits so that a script depth near 2^31 never wraps
// into the timeline's depths.
int64_t storedDepthOf(int32_t scriptDepth);
// Whether a stored depth is one script may use (at most the reserved
// limit).
inline bool isScriptReachableDepth(int64_t stored) { return stored <= kHighestScriptDepth; }

// Whether the running action context (or, without one, the player) is of
// content above version 5: those get results and refuse negative display
// depths.
bool runsAboveVersion5(ClassicPlayer* player);

// The movie's empty-clip sprite (one frame, no data), made on first use;
// null when the id is taken by a record of another type or memory is short.
SCharacter* emptyClipCharacter(ScriptPlayer* movie);

// attachMovie (librarySymbol: arguments identifier, new name, depth and an
// optional init object) or createEmptyMovieClip (arguments new name and
// depth) on target: any child at the display depth is replaced, the new
// clip is the call's result (from content above version 5). The new node,
// or null when refused (the child at the depth then stays).
SObject* attachMovieClip(NativeCallInfo* call, bool librarySymbol, ScriptThread* target);
