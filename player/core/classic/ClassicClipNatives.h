// The classic natives of display objects: MovieClip (class 900), Button
// (class 105), Video (class 667) and Stage (class 666), with the display
// property operations MovieClip and Button share (filters, bitmap caching,
// blend mode). Each reads the receiver's display node and answers through
// the call's result.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class CorePlayer;
class NetStream;
class ScriptThread;
class SObject;

void classicMovieClipNative(NativeCallInfo* call);
void buttonNative(NativeCallInfo* call);
void videoNative(NativeCallInfo* call);
void stageNative(NativeCallInfo* call);

// The object kinds of the receivers.
inline constexpr uint8_t kClassicButtonKind = 3;
inline constexpr uint8_t kClassicVideoKind = 17;
inline constexpr uint8_t kClassicNetStreamKind = 16;

// The network stream a classic NetStream object (kind 16) carries, or null
// for any other value.
NetStream* classicNetStreamOf(ScriptAtom value);

// A clip's byte counts as script reads them (getBytesLoaded/Total, a
// loader's progress): a movie being loaded (content kinds 2, 16, 32) gives
// its received and expected bytes; otherwise the clip's available bytes
// and, as total, the movie's length for its main timeline, the clip's
// definition for another clip with a node (node), else 0.
double classicClipByteCount(ScriptThread* clip, SObject* node, bool total);

// ---- The display property operations, on the node and the call
// A new classic Array of filter objects (kinds 28 to 36) copied from the
// node's filters, and the node's filters replaced by copies of the records
// of an array's filter objects. They need the filter records, which live
// above the core player: they answer through what those classes install
// (nothing while none is installed).
void getFilters(SObject* node, NativeCallInfo* call);
void setFilters(SObject* node, NativeCallInfo* call);
void getCacheAsBitmap(SObject* node, NativeCallInfo* call);
void setCacheAsBitmap(SObject* node, NativeCallInfo* call);
// The stored mode's name; unset for mode 0 and modes above 15.
void getBlendModeName(SObject* node, NativeCallInfo* call);
// The first argument as a blend mode (undefined and null: normal); a
// changed mode is stored and the node drawn again (and, from SWF 9, left by
// its timeline).
void setBlendModeFromAtom(SObject* node, NativeCallInfo* call);

// The filter operations of the classes above the core player.
struct ClassicNodeFilterAnswers {
    void (*getFilters)(SObject* node, NativeCallInfo* call);
    void (*setFilters)(SObject* node, NativeCallInfo* call);

    static const ClassicNodeFilterAnswers*& installed()
    {
        static const ClassicNodeFilterAnswers* table = nullptr;
        return table;
    }
};
