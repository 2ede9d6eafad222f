/*
 * Reads matrix arguments and applies a scale-9 grid to a display node for the script natives. A
 * grid change ends in noteScriptChange, which marks the node and, for newer content, frees it from
 * its timeline.
 */
#include "player/core/classic/ClassicNodeHelpers.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// Movies after SWF 8 have the node leave its timeline's placement.
constexpr int kLastAttachedVersion = 8;

}  // namespace

bool readMatrixArgument(ClassicPlayer* player, ScriptAtom value, MATRIX* out)
{
    // Reading into a local matrix keeps the caller's intact on failure.
    MATRIX read;
    matrixSetIdentity(&read, player);
    if (!player->readMatrixObject(value, &read))
        return false;
    matrixSet(out, matrixGetA(&read), matrixGetB(&read), matrixGetC(&read), matrixGetD(&read), read.tx, read.ty);
    return true;
}

void setScale9GridFromCall(SObject* node, NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    call->result.setBool(false);
    SRECT grid;
    rectSetEmpty(&grid);
    // A failed read may have filled part of the grid, so it is emptied again.
    if (call->argc == 1 && call->argv[0].isObject() && !player->readRectObject(call->argv[0], &grid))
        rectSetEmpty(&grid);
    rectScale(&grid, kTwipsPerPixel);
    node->setScale9Grid(grid);
    MATRIX identity;
    matrixSetIdentity(&identity, player);
    Scale9Record record;
    buildScale9Matrices(&record, identity, player);
    // The record is scratch space, needed just for the yes or no answer.
    call->result.setBool(node->computeScale9(&record, nullptr, grid));
    noteScriptChange(node);
}

void noteScriptChange(SObject* node)
{
    node->setDirty(SObject::Changed);
    if (node->getVersion() > kLastAttachedVersion)
        node->flags |= SObject::TimelineDetached;
}
