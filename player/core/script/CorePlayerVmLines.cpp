// The core player's lines toward the script core and the shell: script
// errors raised and reported from native code, the main-thread pumps that
// worker notifications ask for, the registered classic classes, the
// language code and the running application's identity.
#include "player/core/CorePlayer.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/text/LocaleId.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <mutex>

// ---- Script errors

void CoreDisplayAnswers::throwScriptError(int32_t errorId)
{
    // Raised through the root movie's toplevel: the unwind reaches the
    // script that called into the display list. Without a script core or a
    // root movie there is no script to unwind.
    ScriptPlayer* root = rootMovie();
    if (tolvane::Toplevel* toplevel = root ? toplevelForMovie(root) : nullptr)
        toplevel->throwError(errorId);
}

void CoreDisplayAnswers::reportUncaughtError(tolvane::Toplevel* toplevel)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (core && core->exception)
        core->reportUncaughtError(core->exception, toplevel);
}

// ---- Main-thread pumps

void CoreFoundationAnswers::notifyMainThread(NetworkASync* receiver)
{
    // Any thread: only the request is counted; the main thread decides how
    // to serve it when it runs the pumps.
    if (receiver)
        m_requestedPumps.fetch_add(1, std::memory_order_acq_rel);
}

bool CoreScriptPart::runRequestedPumps()
{
    const int32_t requests = m_requestedPumps.exchange(0, std::memory_order_acq_rel);
    if (requests <= 0)
        return false;
    ASyncManager* hub = asyncManager();
    if (!hub)
        return true;
    if (m_playing) {
        // The timers' pump: requests made meanwhile are folded into one.
        hub->pump(static_cast<int>(self().framePeriodMs() / kTimerPumpShare));
        return true;
    }
    // A paused player serves each request with a pump of its own.
    for (int32_t i = 0; i < requests; ++i)
        hub->pump(ASyncManager::kServicePumpBudgetMs);
    return true;
}

// ---- Registered classic classes

void CorePlayerState::RegisteredClassDelete::operator()(RCScriptAtom* constructor) const
{
    delete constructor;
}

bool CoreScriptPart::registerClass(const char* linkageName, ScriptObject* constructor)
{
    if (!linkageName || !*linkageName)
        return false;
    if (!constructor) {
        m_registeredClasses.erase(linkageName);
        return true;
    }
    std::unique_ptr<RCScriptAtom, RegisteredClassDelete> held(new RCScriptAtom);
    held->setObject(constructor);
    m_registeredClasses[linkageName] = std::move(held);
    return true;
}

ScriptObject* CoreScriptPart::registeredClass(const char* linkageName) const
{
    if (!linkageName)
        return nullptr;
    auto found = m_registeredClasses.find(linkageName);
    if (found == m_registeredClasses.end())
        return nullptr;
    const ScriptAtom& atom = found->second->atom();
    return atom.typeCode() == ScriptAtom::kTypeObject ? atom.objectValue() : nullptr;
}

ScriptObject* CoreClassicAnswers::registeredClassFor(ScriptThread* timeline)
{
    // The class bound to the export name of the sprite the timeline shows.
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    SCharacter* character = node ? nodeCharacter(node) : nullptr;
    return character ? registeredClass(character->m_exportName) : nullptr;
}

// ---- Language and application identity

namespace {

constexpr const char* kSupportedLanguages[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                               "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};

}  // namespace

std::string CoreScriptPart::languageCodeFor(const char* preferredList)
{
    std::string first = preferredList ? preferredList : "";
    first = first.substr(0, first.find(';'));
    const LocaleId locale(first.c_str());
    const ZinthString reduced = composeLanguageScript(locale, '-');
    const std::string language = reduced.buffer() ? reduced.buffer() : "";
    if (language == "zh-Hant")
        return "zh-TW";
    if (language == "zh-Hans")
        return "zh-CN";
    for (const char* code : kSupportedLanguages) {
        if (language == code)
            return code;
    }
    return "xu";
}

const char* CoreSecurityAnswers::languageCode()
{
    // One text for the process, computed on first use and kept.
    static std::once_flag computed;
    static std::string code;
    std::call_once(computed, [] { code = languageCodeFor(preferredLanguages().buffer()); });
    return code.c_str();
}

const char* CoreSecurityAnswers::applicationObjectString(int index)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || index < 0 || index > 2)
        return nullptr;
    tolvane::String* text = core->applicationObjectString(index);
    if (!text)
        return nullptr;
    const tolvane::StringUtf8Buffer utf8(text);
    m_applicationObjectStrings[static_cast<size_t>(index)].assign(utf8.c_str(), static_cast<size_t>(utf8.length()));
    return m_applicationObjectStrings[static_cast<size_t>(index)].c_str();
}

const char* CoreSecurityAnswers::applicationIdentity(int index)
{
    // The application and publisher ids the script core keeps; an empty or
    // missing id is absent.
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || index < 0 || index > 1)
        return nullptr;
    tolvane::String* id = index == 0 ? core->applicationID() : core->publisherID();
    if (!id || id->length() < 1)
        return nullptr;
    // UTF-8, as the identity's readers take it.
    const tolvane::StringUtf8Buffer utf8(id);
    m_applicationIdentity[static_cast<size_t>(index)].assign(utf8.c_str(), static_cast<size_t>(utf8.length()));
    return m_applicationIdentity[static_cast<size_t>(index)].c_str();
}
