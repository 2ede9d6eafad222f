// The catalogue clip S_103, the fijacionropa of every decoration piece: 120 frames, one piece
// of furniture each, in the label groups "salon" (1-25), "terraza" (26-50), "habitacion"
// (51-75), "bano" (76-100) and "varios" (101-120). Every frame's script stops the clip, so a
// gotoAndPlay to a frame leaves the clip resting on it, as gotoAndStop would:
//
//     function frameN():* {
//         stop();
//     }
#include "application/ClipBodies.h"

namespace tolvane::aot::app {

// Holds the clip on whichever frame it enters, by giving each of its 120 frames a script body that
// forwards to stopClip in ClipBodies.h. The bodies are identical and none tests the current frame,
// so what tells them apart is only the frame number in their names. They keep no state of their
// own: the playhead belongs to the clip passed as self, and env is handed through for the compiled
// frame and for raising errors. No order of calls is needed between them, since each one acts on
// self alone.
Atom S_103::frame1(MovieClipObject* self, MethodEnv* env)
{
    // stopClip builds a ClipBody before it calls stop, so a null self raises TypeError 1009 and
    // the call on the clip's method table is never reached with it. The ClipBody also lives until
    // the return, which keeps the compiled frame entered around the stop. The result is
    // kUndefinedAtom, as the script function returns no value. This script is what makes a new
    // clip rest on its first piece instead of playing on through the catalogue.
    return stopClip(self, env);
}

// Playback does not run into this frame from a fresh clip, because frame 1 has already stopped it.
// The script matters when something moves the playhead: a play() from frame 1 advances to frame 2,
// and the stop here ends the movement after that one step.
Atom S_103::frame2(MovieClipObject* self, MethodEnv* env)
{
    // stopClip is shared with the icon clips and with objetos, so a change to it for the catalogue
    // alters their frame scripts too. A frame here that needs to do more than stop should get a
    // body of its own, starting with a ClipBody as S_22::frame125 does.
    return stopClip(self, env);
}

// The stop in objetos::frame1 acts on the piece's own timeline and not on this child clip, so it
// cannot stand in for the stops in these bodies.
Atom S_103::frame3(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame4(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame5(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame6(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame7(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame8(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame9(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame10(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame11(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame12(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame13(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame14(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame15(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame16(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame17(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame18(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame19(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame20(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame21(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame22(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame23(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame24(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// Last frame of the "salon" group. Its stop also marks the border between groups: without it a
// clip played to this frame would go on to frame 26 and show a "terraza" piece.
Atom S_103::frame25(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// First frame of the "terraza" group. Counting pieces from 1 inside the group, piece k is on frame
// 25 + k, so the third piece is on frame 28 and the twenty-fifth on frame 50.
Atom S_103::frame26(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame27(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame28(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame29(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame30(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame31(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame32(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame33(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame34(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame35(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame36(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame37(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame38(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame39(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame40(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame41(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame42(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame43(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame44(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame45(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame46(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame47(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame48(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame49(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// Last frame of "terraza", at 25 + 25. A frame inserted in this group or an earlier one would move
// every later group up by one, so the frame numbers in the names below and the group ranges have
// to change together.
Atom S_103::frame50(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// First frame of the "habitacion" group, where piece k is on frame 50 + k: the tenth piece is on
// frame 60.
Atom S_103::frame51(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame52(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame53(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame54(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame55(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame56(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame57(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame58(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame59(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame60(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame61(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame62(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame63(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame64(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame65(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame66(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame67(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame68(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame69(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame70(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame71(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame72(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame73(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame74(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// Last frame of "habitacion", at 50 + 25. Without the stop, playback would cross into the "bano"
// pieces.
Atom S_103::frame75(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame76(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame77(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame78(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame79(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame80(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame81(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame82(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame83(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame84(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame85(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame86(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame87(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame88(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame89(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame90(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame91(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame92(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame93(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame94(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame95(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame96(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame97(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame98(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame99(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// Last frame of "bano", at 75 + 25, and the end of the last group that has 25 pieces.
Atom S_103::frame100(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// First frame of the "varios" group, where piece k is on frame 100 + k. This group holds 20 pieces
// and not 25, so k ends at 20: code that assumes equal groups would ask for frames 121 to 125,
// which the clip does not have.
Atom S_103::frame101(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame102(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame103(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame104(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame105(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame106(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame107(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame108(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame109(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame110(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame111(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame112(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame113(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame114(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame115(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame116(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame117(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame118(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

Atom S_103::frame119(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

// Last frame of the clip, at 100 + 20. A playing movie clip wraps from its last frame to its
// first, so without this stop the "varios" piece shown here would give way to the first "salon"
// piece.
Atom S_103::frame120(MovieClipObject* self, MethodEnv* env)
{
    return stopClip(self, env);
}

}  // namespace tolvane::aot::app
