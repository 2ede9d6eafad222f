// The classic helpers that reach display nodes: the matrix read of a script
// argument and the scale9Grid setter shared by the classic Button and
// MovieClip drawing natives.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

class ClassicPlayer;
class SObject;
struct MATRIX;

// a, b, c, d and tx, ty (twips) of a classic matrix object into out; false
// (out untouched) when the value is no matrix object.
bool readMatrixArgument(ClassicPlayer* player, ScriptAtom value, MATRIX* out);
// The tail of a change script made to a node: drawn again, and (SWF 9 and
// later) no longer led by its timeline's placements.
void noteScriptChange(SObject* node);
// The grid of exactly one rectangle argument (empty otherwise) in twips on
// the node; the result is whether the grid lays out nine cells.
void setScale9GridFromCall(SObject* node, NativeCallInfo* call);
