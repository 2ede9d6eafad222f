// The security questions the classic object model, the movie code and the
// sandbox ask the core player: versions and domains of contexts, the
// classic global object kept per domain, the context of the globals
// holder, the sandbox decision of asset imports, the player's trust
// settings, and security errors thrown into the running script.
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCPlatform.h"
#include "vm/values/errors/ErrorClass.h"

#include <utility>

namespace {

// The domain that groups a context with others of the same origin (the
// kind chosen by the context's version), or null.
SecurityDomain* groupingDomain(SecurityContext* context)
{
    return context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
}

// The sandbox decision of an asset import: may the importing movie take
// the exporting movie's data. It holds a count on both movies' handles
// until the answer goes to the importer, or until it is dropped unanswered
// (the player going away).
class ImportDecisionRequest final : public SecurityCallbackData {
public:
    ImportDecisionRequest(CorePlayer* player, ScriptPlayerHandle* movie, ScriptPlayerHandle* source,
                          SecurityContext* movieContext, SecurityContext* sourceContext, bool strict)
        : SecurityCallbackData(player, movieContext, &ImportDecisionRequest::decided, movieContext->urlText(),
                               sourceContext->urlText(), sourceContext->rootUrl().url(),
                               movieContext->rootUrl().url(), strict ? 1 : 0, false, false),
          m_movie(movie),
          m_source(source)
    {
    }
    ~ImportDecisionRequest() override
    {
        ScriptPlayerHandle::release(m_movie);
        ScriptPlayerHandle::release(m_source);
    }
    ImportDecisionRequest(const ImportDecisionRequest&) = delete;
    ImportDecisionRequest& operator=(const ImportDecisionRequest&) = delete;

private:
    // The importer releases the two counts it is handed.
    static void decided(SecurityCallbackData* record, int32_t decision)
    {
        auto* request = static_cast<ImportDecisionRequest*>(record);
        ScriptPlayer::importDecided(std::exchange(request->m_movie, nullptr),
                                    std::exchange(request->m_source, nullptr),
                                    decision == SecurityCallbackData::kDecisionAllowed);
    }

    ScriptPlayerHandle* m_movie;
    ScriptPlayerHandle* m_source;
};

}  // namespace

void CoreSwfAnswers::submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source,
                                      SecurityContext* movieContext, SecurityContext* sourceContext, bool strict)
{
    if (!movieContext || !sourceContext) {
        // Nothing to decide for: the import is refused at once.
        ScriptPlayer::importDecided(movie, source, false);
        return;
    }
    // Decided as a load of the exporter's data by the importer: same site
    // (exactly so under strict domains), else by policy files.
    checkURLSecurity(new ImportDecisionRequest(&self(), movie, source, movieContext, sourceContext, strict));
}

int CoreClassicAnswers::securityContextVersion(SecurityContext* context) const
{
    return context ? context->contentVersion() : 0;
}

bool CoreClassicAnswers::isSameSecurityDomain(SecurityContext* current, SecurityContext* own) const
{
    SecurityDomain* domain = groupingDomain(current);
    return domain && domain == groupingDomain(own);
}

// Whether content of context may act on objects of other: the same context
// always may, a missing one never; otherwise the sandbox's cross-content
// check decides, reporting a refusal when the caller asks for it (mode 1,
// a callback registered again).
bool CoreClassicAnswers::canAccessContext(SecurityContext* context, SecurityContext* other, int mode)
{
    if (context == other)
        return true;
    if (!context || !other)
        return false;
    return context->canAccess(other, mode != 0);
}

const char* CoreClassicAnswers::securityContextUrl(SecurityContext* context)
{
    return context ? context->urlText() : nullptr;
}

SecurityContext* CoreClassicAnswers::createHolderSecurityContext(ScriptThread* holder)
{
    SecurityContext* current = currentSecurityContext();
    if (!current || !m_securityContexts)
        return nullptr;
    // The holder's context has the current one's identity and domains, so
    // the globals built under it belong to the current content's domain.
    auto* context = new (m_securityContexts->gc())
        SecurityContext(m_securityContexts.get(), nullptr, current->url(), current->contentVersion(), current->isAS3(),
                        false, current->strictDomain(), current->looseDomain());
    m_securityContexts->appendContext(context);
    if (ScriptObject* object = holder ? timelineScriptObject(holder) : nullptr)
        object->setSecurityContext(context);
    return context;
}

ScriptObject* CoreClassicAnswers::domainGlobalObject(SecurityContext* context)
{
    SecurityDomain* domain = groupingDomain(context);
    return domain ? static_cast<ScriptObject*>(domain->classicGlobalObject()) : nullptr;
}

void CoreClassicAnswers::setDomainGlobalObject(SecurityContext* context, ScriptObject* global)
{
    if (SecurityDomain* domain = groupingDomain(context))
        domain->setClassicGlobalObject(global);
}

void CoreSecurityPart::totalMemoryNative(NativeCallInfo* call)
{
    constexpr uintptr_t kGetter = 0;
    if (call->methodIndex != kGetter)
        return;
    const double bytes = static_cast<double>(Krgc::privatePageCount()) * static_cast<double>(Krgc::vmPageSize());
    call->result.setDouble(bytes, call->player);
}

ClassicNativeHandler CoreClassicAnswers::privateBytesAccessor()
{
    return &CorePlayer::totalMemoryNative;
}

tolvane::Toplevel* CoreSecurityPart::runningScriptToplevel()
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    return core ? core->runningToplevel() : nullptr;
}

void CoreSwfAnswers::throwSecurityError(int32_t errorId)
{
    // Raised into the script that called in (Loader.loadBytes); the caller
    // has stored its state, so the unwind leaves nothing half done. With no
    // script running there is nobody to raise it to: the caller has already
    // stopped the load.
    if (tolvane::Toplevel* toplevel = runningScriptToplevel())
        tolvane::ErrorClass::throwError(toplevel->securityErrorClass(), errorId);
}

int32_t CoreSwfAnswers::avm1Policy()
{
    // The administrator's DisableAVM1Loading: 0 not configured, 1 true,
    // 2 false.
    return m_glob ? m_glob->config().disableAVM1Loading : 0;
}

int CoreSecurityAnswers::localDefaultSandbox()
{
    // The administrator's LocalFileLegacyAction (2 deny, 3 allow) when it is
    // configured, else the settings manager's answer.
    if (m_glob && m_glob->config().localFileLegacyAction != 0)
        return m_glob->config().localFileLegacyAction;
    return m_settingsManager ? m_settingsManager->localFileLegacyAction() : 0;
}

int CoreSecurityAnswers::trustedPathLookup(const char* urlText)
{
    if (!urlText || !*urlText || !m_fileManager || !m_settingsManager)
        return 0;
    ZinthString path;
    if (!m_fileManager->urlToPath(urlText, path, false, true) || !path.buffer())
        return 0;
    return m_settingsManager->userTrustLevel(path.buffer()) == kTrustedPath ? kTrustedPath : 0;
}

bool CoreSecurityAnswers::applicationBridgeSetting()
{
    // No configuration key of this platform turns the bridge on.
    return false;
}

const char* CoreSecurityAnswers::settingsPageBaseAddress()
{
    // This platform has no online settings pages: the base is empty.
    return "";
}

bool CoreSecurityAnswers::isLocalDeviceAddress(const PlatformSocketAddress&)
{
    // The platform's network detector counts no address as this device's
    // own; the policy code tests the loopback address itself.
    return false;
}

bool CoreSecurityAnswers::proxyScopeFlag()
{
    return m_proxyScopeFlag;
}
