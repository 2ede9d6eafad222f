// The compiled members of NetGroup: the group's numbered commands through the
// bridge, the range checks of the object-replication methods, and the
// conversions of the commands' results. The group layer's natives (the
// constructor's join, info, the peer-address conversion and the coverage
// bounds) are not built yet: they raise "not implemented".
#include "library/api/net/StatusRelay.h"

#include "api/net/NetConnectionObject.h"
#include "api/net/NetGroupObject.h"

namespace tolvane::aot::api {

namespace {

using Group = ::tolvane::NetGroupObject;

// The group's commands.
constexpr uint32_t kGroupClose = 0;
// Each number goes to runCommand unchanged and is the only thing that selects the operation, so a
// wrong value still compiles and runs something else. A number has meaning only together with its
// receiver: 345 sends to the nearest peer on a group, but is the attach command on a stream in
// NetStream.cpp.
constexpr uint32_t kGroupPost = 344;
constexpr uint32_t kGroupSendToNearest = 345;
constexpr uint32_t kGroupSendToNeighbor = 346;
constexpr uint32_t kGroupGetReceiveMode = 347;
constexpr uint32_t kGroupSetReceiveMode = 348;
constexpr uint32_t kGroupGetEstimatedMemberCount = 349;
constexpr uint32_t kGroupGetNeighborCount = 350;
constexpr uint32_t kGroupGetReplicationStrategy = 355;
constexpr uint32_t kGroupSetReplicationStrategy = 356;
// Adding and removing share one command for each of the two lists; the Boolean in front of the
// range tells them apart.
constexpr uint32_t kGroupUpdateHaveBlocks = 357;
constexpr uint32_t kGroupUpdateWantBlocks = 358;
constexpr uint32_t kGroupWriteRequestedBlock = 359;
constexpr uint32_t kGroupDenyRequestedBlock = 360;
constexpr uint32_t kGroupAddNeighbor = 361;
constexpr uint32_t kGroupAddMemberHint = 362;
// 2 to the power 53: the largest range of whole numbers a double holds.
constexpr double kLastObjectIndex = 9007199254740992.0;
constexpr int32_t kGroupIndexOutOfBounds = 2006;

// RangeError 2006 for an index below 0 or past 2^53, first then last, each
// an ordered comparison (NaN passes); then the update command.
void updateBlocks(MethodEnv* env, Group* self, uint32_t command, bool add, double first, double last)
{
    // Both bounds are inclusive: 0 and 2^53 pass, while -1 or 2^53 + 2 raises. The two indexes are
    // tested one by one and not against each other, so a range of 5 to 2 goes on to the command as
    // it is. Negative zero is not below 0 and passes too.
    if (first < 0 || first > kLastObjectIndex || last < 0 || last > kLastObjectIndex)
        raiseError(env->toplevel()->rangeErrorClass(), kGroupIndexOutOfBounds);
    // The argument order is fixed: the add flag, then the first index, then the last.
    runCommand(self, command, {add ? kTrueAtom : kFalseAtom, atomOf(env, first), atomOf(env, last)});
}

}  // namespace

// The event dispatcher's part is constructed first, with no separate target, and only then does
// the group's own member get the connection and the groupspec. Neither of the two is tested here,
// so a null reaches that member as it came.
Atom NetGroup::iinit(Group* self, ::tolvane::NetConnectionObject* connection, String* groupspec, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // The group layer's native, through the class's own table.
    callOwnMember(self, disp::ctor, connection, groupspec);
    return kUndefinedAtom;
}

// The info goes on uninspected to the same relay that serves NetStream::onStatus, so a change to
// the relay affects both classes.
void NetGroup::onStatus(Group* self, Atom info, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    dispatchStatusRelay(env, self, info);
}

// The command takes no arguments and its result is dropped, so the caller learns nothing from here
// about how the close went.
void NetGroup::close(Group* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kGroupClose);
}

// Nothing is cached: each read runs the command again and converts its result to text.
String* NetGroup::get_replicationStrategy(Group* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupGetReplicationStrategy));
}

// The text is not compared with any list of strategies here; it is up to the command to accept or
// refuse it.
void NetGroup::set_replicationStrategy(Group* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kGroupSetReplicationStrategy, {atomOf(env, value)});
}

// For example, addHaveObjects(0, 9) sends command 357 with true, 0 and 9. An index out of range
// raises before the command is sent.
void NetGroup::addHaveObjects(Group* self, double startIndex, double endIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    updateBlocks(env, self, kGroupUpdateHaveBlocks, true, startIndex, endIndex);
}

// This is the same command 357 as for adding, with false in front: removeHaveObjects(0, 9) sends
// false, 0 and 9.
void NetGroup::removeHaveObjects(Group* self, double startIndex, double endIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    updateBlocks(env, self, kGroupUpdateHaveBlocks, false, startIndex, endIndex);
}

// Wanted objects have the same range rules as the ones held, but go out under command 358.
void NetGroup::addWantObjects(Group* self, double startIndex, double endIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    updateBlocks(env, self, kGroupUpdateWantBlocks, true, startIndex, endIndex);
}

// The false flag turns command 358 into a removal.
void NetGroup::removeWantObjects(Group* self, double startIndex, double endIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    updateBlocks(env, self, kGroupUpdateWantBlocks, false, startIndex, endIndex);
}

// The request number goes first so that the command can match the object to its request. The
// object is passed as an untyped atom, and neither value is checked here.
void NetGroup::writeRequestedObject(Group* self, int32_t requestID, Atom object, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kGroupWriteRequestedBlock, {atomOf(env, requestID), object});
}

void NetGroup::denyRequestedObject(Group* self, int32_t requestID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kGroupDenyRequestedBlock, {atomOf(env, requestID)});
}

// The count is a Number rather than an integer, so an undefined result can be reported as NaN and
// not be mistaken for 0.
double NetGroup::get_estimatedMemberCount(Group* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsNumber(env, runCommand(self, kGroupGetEstimatedMemberCount));
}

double NetGroup::get_neighborCount(Group* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsNumber(env, runCommand(self, kGroupGetNeighborCount));
}

String* NetGroup::get_receiveMode(Group* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupGetReceiveMode));
}

void NetGroup::set_receiveMode(Group* self, String* mode, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kGroupSetReceiveMode, {atomOf(env, mode)});
}

// The message stays an atom of whatever type the caller gave, and the returned text is converted
// from the command's own result.
String* NetGroup::post(Group* self, Atom message, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupPost, {message}));
}

// Always four arguments, the last two null.
String* NetGroup::sendToNearest(Group* self, Atom message, String* groupAddress, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupSendToNearest,
                                       {message, atomOf(env, groupAddress), kNullObjectAtom, kNullObjectAtom}));
}

String* NetGroup::sendToNeighbor(Group* self, Atom message, String* sendMode, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupSendToNeighbor, {message, atomOf(env, sendMode)}));
}

// This is sendToNeighbor's command with the mode fixed to "allNeighbors". It is sent directly and
// not through sendToNeighbor, so a subclass that overrides that method does not change this one.
String* NetGroup::sendToAllNeighbors(Group* self, Atom message, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsText(env, runCommand(self, kGroupSendToNeighbor, {message, nameOf(env, "allNeighbors")->toAtom()}));
}

// The Boolean is converted from the command's result; the peer identifier itself is not examined
// here.
bool NetGroup::addNeighbor(Group* self, String* peerID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsBoolean(env, runCommand(self, kGroupAddNeighbor, {atomOf(env, peerID)}));
}

bool NetGroup::addMemberHint(Group* self, String* peerID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return resultAsBoolean(env, runCommand(self, kGroupAddMemberHint, {atomOf(env, peerID)}));
}

}  // namespace tolvane::aot::api
