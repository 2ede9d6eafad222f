/*
 * Turns XML text into script objects, one per token, stored by index in an array the caller
 * passes. The native checks and converts its arguments, then runs a TokenRun inside a security
 * context scope. Its loop pulls tokens and recordToken fills an object from each. The status that
 * ends the loop stays in the TokenRun, from which the native takes its result.
 */
#include "player/classic/natives/ClassicXmlTokens.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/text/XMLTokenizer.h"
#include "vm/gc/SystemAlloc.h"

#include <vector>

namespace {

// The one ending status that the native reports as 0.
constexpr int kEndOfText = -1;

// Sets "type", "value", "empty" and "attrs" of one token object.
void recordToken(ClassicPlayer* player, ScriptObject* object, const XMLToken& token, int version) {
    object->setVariableByCString("type", ScriptAtom::integer(token.type()), 0);
    ScriptAtom value;
    value.setCString(player, token.text() ? token.text() : "", version);
    object->setVariableByCString("value", value, 0);
    object->setVariableByCString("empty", ScriptAtom::boolean(token.emptyTag()), 0);
    RCScriptAtom attributes;
    attributes.setNewObject(player);
    if (ScriptObject* attrs = attributes.atom().toScriptObject()) {
        // The token lists its attributes newest first: they go in in the
        // order the tokenizer read them.
        std::vector<const XMLTokenAttribute*> order;
        // When a name is repeated, the value later in the text is set last.
        for (const XMLTokenAttribute* a = token.attributes(); a; a = a->next) {
            order.push_back(a);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            ScriptAtom text;
            text.setCString(player, (*it)->value ? (*it)->value : "", version);
            attrs->setVariableByCString((*it)->name ? (*it)->name : "", text, 0);
        }
    }
    object->setVariableByCString("attrs", attributes.atom(), 0);
}

struct TokenRun {
    ClassicPlayer* player;
    ScriptObject* array;
    const char* text;
    bool ignoreWhite;
    // Not 0 once run returns, since only a non-zero status ends the loop.
    int status = 0;

    void run() {
        const int version = player->currentVersion();
        XMLTokenizer tokenizer;
        tokenizer.init(text, version, player->useCodePage(), false, ignoreWhite);
        XMLToken token;
        int32_t index = 0;
        for (;;) {
            status = tokenizer.nextToken(token, kXMLNamedEntities);
            if (status != 0) {
                break;
            }
            RCScriptAtom made;
            made.setNewObject(player);
            if (ScriptObject* object = made.atom().toScriptObject()) {
                array->setVariable(player->internIndexName(index), made.atom(), 0);
                recordToken(player, object, token, version);
            }
            // Counted even when no object could be made, so an array index stays equal to the
            // token's position.
            ++index;
            // One token is reused for the whole text. It is cleared only after recordToken has
            // read its text and attribute pointers.
            token.clear();
        }
        token.clear();
    }
};

}  // namespace

void xmlTokensNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    // On a wrong argument count or a second argument that is no object, the result is left
    // untouched.
    if (call->argc != 3 || !call->argv[1].isObject()) {
        return;
    }
    const bool ignoreWhite = player->atomToBoolean(call->argv[2]);
    char* text = player->atomToNewCString(call->argv[0]);
    ScriptObject* receiver = call->thisAtom.toScriptObject();
    TokenRun run{player, call->argv[1].objectValue(), text ? text : "", ignoreWhite};
    // Everything made belongs to the receiver's security context.
    player->inSecurityContextScope(receiver ? receiver->securityContext() : player->currentSecurityContext(),
                                   [&] { run.run(); });
    // TokenRun holds this bare pointer, so the text is released only after the run.
    Krgc::systemFree(text);
    // Tokens recorded before a failure stay in the array; the status alone tells that the list is
    // incomplete.
    call->result = ScriptAtom::integer(run.status == kEndOfText ? 0 : run.status);
}
