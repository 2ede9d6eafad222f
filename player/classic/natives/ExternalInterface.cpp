#include "player/classic/natives/ExternalInterface.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/classic/natives/ExternalInterfaceHelperScript.h"
#include "player/classic/natives/ExternalScriptHost.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/OutboundScriptingSecurityChecker.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstring>

namespace {

class NullScriptHost final : public ExternalScriptHost {
public:
    char* hostCallOut(const char*) override { return nullptr; }
    char* hostEvaluate(const char*) override { return nullptr; }
    void hostAddCallback(const char*) override {}
    char* objectID() override { return nullptr; }
};

// The outbound texts: null for a null or empty text or a refused context,
// else the host's answer.
template <class Ask>
char* askHost(ClassicPlayer* player, SecurityContext* context, const char* text,
              OutboundScriptingSecurityChecker* checker, Ask ask) {
    if (!text || !*text) {
        return nullptr;
    }
    if (!checker->allowsOutbound(player, context)) {
        return nullptr;
    }
    return ask(player->scriptHost(), text);
}

// Escapes of index 5, in the order they are listed.
struct Entity {
    char character;
    const char* text;
};
constexpr Entity kEntities[] = {
    {'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

// The first buffer of an escaped text: length times 11/10 (index 5) or
// 21/20 (index 7); the text grows past it when it must.
int initialCapacity(size_t length, int numerator, int denominator) {
    const uint64_t capacity = uint64_t{length} * static_cast<uint64_t>(numerator) / static_cast<uint64_t>(denominator);
    return static_cast<int>(capacity < INT32_MAX ? capacity + 1 : INT32_MAX);
}

void escapeXML(const char* text, ZinthString* out) {
    *out = ZinthString(initialCapacity(std::strlen(text), 11, 10));
    for (const char* c = text; *c; ++c) {
        const char* entity = nullptr;
        for (const Entity& e : kEntities) {
            if (e.character == *c) {
                entity = e.text;
            }
        }
        if (entity) {
            out->append(entity);
        } else {
            out->appendChar(*c);
        }
    }
}

void unescapeXML(const char* text, ZinthString* out) {
    *out = ZinthString(static_cast<int>(std::strlen(text) + 1));
    static constexpr Entity kReferences[] = {
        {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"},
    };
    for (const char* c = text; *c;) {
        bool replaced = false;
        if (*c == '&') {
            for (const Entity& e : kReferences) {
                const size_t n = std::strlen(e.text);
                if (std::strncmp(c, e.text, n) == 0) {
                    out->appendChar(e.character);
                    c += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out->appendChar(*c++);
        }
    }
}

void quoteForJavaScript(const char* text, ZinthString* out) {
    *out = ZinthString(initialCapacity(std::strlen(text), 21, 20));
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '"':
            out->append("\\\"");
            break;
        case '\n':
            out->append("\\n");
            break;
        case '\r':
            out->append("\\r");
            break;
        default:
            out->appendChar(*c);
            break;
        }
    }
}

// Index 2: a classic callback of the first argument's name.
bool registerCallback(NativeCallInfo* call, SecurityContext* context, OutboundScriptingSecurityChecker* checker) {
    ClassicPlayer* player = call->player;
    if (!checker->allowsOutbound(player, context) || call->argc < 2 || !call->argv[1].isObject()) {
        return false;
    }
    char* name = player->atomToNewCString(call->argv[0]);
    bool added = false;
    if (name && *name) {
        auto* cb = new ExternalCallbackAS2(player, name, context, call->argv[1].objectValue(), call->thread);
        added = ExternalInterface::addCallback(player, cb, nullptr);
    }
    Krgc::systemFreeIfSet(name);
    return added;
}

// Indexes 3 and 4: the host's answer as a string, else null.
void answerFromHost(NativeCallInfo* call, SecurityContext* context, OutboundScriptingSecurityChecker* checker,
                    bool evaluation) {
    ClassicPlayer* player = call->player;
    call->result.setNull();
    if (call->argc < 1) {
        return;
    }
    char* text = player->atomToNewCString(call->argv[0]);
    char* answer = evaluation ? ExternalInterface::evaluate(player, context, text, checker)
                              : ExternalInterface::callOut(player, context, text, checker);
    Krgc::systemFreeIfSet(text);
    if (answer) {
        call->result.setCString(player, answer, player->currentVersion());
        Krgc::systemFree(answer);
    }
}

// Indexes 5 to 7.
void transformText(NativeCallInfo* call, void (*transform)(const char*, ZinthString*)) {
    ClassicPlayer* player = call->player;
    char* text = call->argc > 0 ? player->atomToNewCString(call->argv[0]) : nullptr;
    ZinthString out;
    transform(text ? text : "", &out);
    Krgc::systemFreeIfSet(text);
    const int version = player->currentVersion();
    if (version > 8 || out.length() > 0) {
        call->result.setZinthString(player, out, version);
    } else {
        call->result.setNull();
    }
}

}  // namespace

ExternalScriptHost* ExternalScriptHost::nullHost() {
    static NullScriptHost host;
    return &host;
}

ExternalScriptHost* ClassicPlayer::scriptHost() {
    return ExternalScriptHost::nullHost();
}

bool OutboundScriptingSecurityCheckerAS2::allowsOutbound(ClassicPlayer* player, SecurityContext* context) {
    return player->checkSandboxPermission(context, kScriptAccessToHost);
}

bool ExternalInterface::isAvailable(ClassicPlayer* player) {
    return player->scriptHost()->isAvailable();
}

char* ExternalInterface::objectID(ClassicPlayer* player) {
    return player->scriptHost()->objectID();
}

char* ExternalInterface::callOut(ClassicPlayer* player, SecurityContext* context, const char* request,
                                 OutboundScriptingSecurityChecker* checker) {
    return askHost(player, context, request, checker,
                   [](ExternalScriptHost* host, const char* text) { return host->hostCallOut(text); });
}

char* ExternalInterface::evaluate(ClassicPlayer* player, SecurityContext* context, const char* script,
                                  OutboundScriptingSecurityChecker* checker) {
    return askHost(player, context, script, checker,
                   [](ExternalScriptHost* host, const char* text) { return host->hostEvaluate(text); });
}

void ExternalInterface::sendHelperScript(ClassicPlayer* player, SecurityContext* context,
                                         OutboundScriptingSecurityChecker* checker) {
    ExternalInterfaceGlobalData* data = player->getExternalInterfaceData();
    if (data->helperSent) {
        return;
    }
    Krgc::systemFreeIfSet(evaluate(player, context, kExternalInterfaceHelperScript, checker));
    data->helperSent = 1;
}

bool ExternalInterface::addCallback(ClassicPlayer* player, ExternalCallback* cb, tolvane::Toplevel* toplevel) {
    if (!cb) {
        return false;
    }
    ExternalInterfaceGlobalData* data = player->getExternalInterfaceData();
    ExternalCallback* old = data->find(cb->name);
    if (!old) {
        data->push(cb);
    } else if (player->canAccessContext(cb->securityContext, old->securityContext, 1)) {
        data->replace(old, cb);
    } else {
        const char* newUrl = player->securityContextUrl(cb->securityContext);
        const char* oldUrl = player->securityContextUrl(old->securityContext);
        delete cb;
        if (!toplevel) {
            return false;
        }
        tolvane::AvmCore* core = toplevel->core();
        tolvane::ErrorClass::throwError(toplevel->securityErrorClass(), kErrorCallbackOverwrite,
                                        core->newStringFromUtf8CString(newUrl ? newUrl : ""),
                                        core->newStringFromUtf8CString(oldUrl ? oldUrl : ""));
    }
    player->scriptHost()->hostAddCallback(cb->name);
    return true;
}

void ExternalInterface::nativeMethods(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    SecurityContext* context = player->currentSecurityContext();
    OutboundScriptingSecurityCheckerAS2 checker;
    switch (call->methodIndex) {
    case kSendHelperScript:
        sendHelperScript(player, context, &checker);
        break;
    case kObjectID:
        if (char* id = objectID(player)) {
            call->result.setCString(player, id, player->currentVersion());
            Krgc::systemFree(id);
        } else {
            call->result.setNull();
        }
        break;
    case kAddCallback:
        call->result.setBool(registerCallback(call, context, &checker) ? 1 : 0);
        break;
    case kEvaluate:
        answerFromHost(call, context, &checker, true);
        break;
    case kCallOut:
        answerFromHost(call, context, &checker, false);
        break;
    case kEscapeXML:
        transformText(call, escapeXML);
        break;
    case kUnescapeXML:
        transformText(call, unescapeXML);
        break;
    case kJavaScriptQuote:
        transformText(call, quoteForJavaScript);
        break;
    case kAvailable:
        call->result.setBool(isAvailable(player) ? 1 : 0);
        break;
    default:
        break;
    }
}
