// Player state and trust: the trust test of privileged requests, the names
// of the content's settings, bitmap size limits by version and the render
// suspension count.
#include "player/core/CorePlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/SettingsManager.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityScopes.h"
#include "player/display/actions/ActionContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

bool CoreSecurityPart::hasTrustedAccess(SecurityContext* context)
{
    if (SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr) {
        if (domain->isApplicationSandbox() || domain->privilegedFlag())
            return true;
    }
    if (m_trustA || m_userActionFlag || m_platformTrust)
        return true;
    return m_trustC != 0;
}

bool CoreSecurityPart::allowThirdPartyLSOAccess()
{
    SecurityContext* context = m_activeSecurityContext;
    if (context) {
        SecurityDomain* domain = context->securityDomain(SecurityContext::kDomainByVersion);
        if (securityContextDomainFlag(context) || context->rootUrl().m_protocol == UrlResolution::kProtocolFile ||
            (domain && (domain->privilegedFlag() || domain->isApplicationSandbox())))
            return true;
    }
    // ThirdPartyStorage: 1 true; 2 false leaves the user's setting unasked.
    const int32_t configured = m_glob ? m_glob->config().thirdPartyStorage : 0;
    if (configured == 1)
        return true;
    if (configured != 2 && m_settingsManager && m_settingsManager->access().getBoolSetting("allowThirdPartyLSOAccess"))
        return true;
    // The last word belongs to the platform's window, which this player
    // does not have: refused.
    return false;
}

bool CoreClassicAnswers::securityContextDomainFlag(SecurityContext* context)
{
    return context && context->domainFlag();
}

const char* CoreSecurityPart::getAllowNetworkingName() const
{
    switch (m_allowNetworking) {
    case kNetworkingAll:
        return "all";
    case kNetworkingInternal:
        return "internal";
    default:
        return "none";
    }
}

const char* CoreSecurityPart::getAllowScriptAccessName() const
{
    static constexpr const char* kNames[] = {"", "always", "never", "sameDomain"};
    return m_scriptAccessMode >= 0 && m_scriptAccessMode <= 3 ? kNames[m_scriptAccessMode] : "";
}

const char* CoreSecurityPart::getQualityName() const
{
    switch (m_quality) {
    case 0:
        return "LOW";
    case 1:
        return "MEDIUM";
    case 2:
        return m_bestQuality ? "BEST" : "HIGH";
    default:
        return nullptr;
    }
}

void CoreSecurityPart::resolveURLFlagged(UrlResolution& out, const char* url, SecurityContext* context, bool flag)
{
    (void)flag;
    resolveURL(out, url, context);
}

void CoreSecurityPart::resolveURLForContext(UrlResolution& out, const char* url, SecurityContext* context, bool flag)
{
    resolveURLFlagged(out, url, context, flag);
}

bool CoreSecurityPart::isValidBitmapSizeFor(int32_t width, int32_t height, int version)
{
    if (width < 0 || height < 0)
        return false;
    if (version < 10)
        return width <= kClassicBitmapLimit && height <= kClassicBitmapLimit;
    // From version 10 both sides stay below 8192 and the pixels fit
    // 0x3FFFFFF bytes (16,777,215 pixels).
    return width < kBitmapLimit && height < kBitmapLimit && static_cast<int64_t>(width) * height * 4 <= 0x3FFFFFF;
}

bool CoreRasterAnswers::isValidBitmapSize(int32_t width, int32_t height) const
{
    return isValidBitmapSizeFor(width, height, currentVersion());
}

void CoreSecurityPart::changeRenderSuspendCount(bool lower)
{
    if (!lower)
        ++m_renderSuspendCount;
    else if (m_renderSuspendCount > 0)
        --m_renderSuspendCount;
}

SecurityContext* CoreSecurityPart::getRootSecurityContext()
{
    ScriptPlayer* root = rootMovie();
    ScriptObject* object = root ? root->m_scriptObject.value() : nullptr;
    return object ? object->securityContext() : nullptr;
}

void CoreSecurityPart::traceLine(const char* line)
{
    if (m_glob)
        m_glob->writeStderr(m_fileManager.get(), "%s", line);
}

bool CoreSecurityAnswers::policyLogToFile()
{
    return m_policyLogToFile;
}

namespace {

// The SWF version of a timeline's movie: its version field, else the
// movie's own answer.
int hookTimelineVersion(ScriptThread* timeline)
{
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    if (!movie)
        return 0;
    return movie->m_version ? movie->m_version : movie->getVersion();
}

}  // namespace

bool CoreClassicAnswers::canAccessObject(ScriptObject* obj, int mode)
{
    if (mode == kAccessAlways)
        return true;
    ActionContext* context = currentActionContext();
    if (context && context->version <= 5) {
        if (!obj)
            return true;
        ScriptThread* timeline = obj->getTimeline();
        if (timeline && hookTimelineVersion(timeline) <= 5)
            return true;
    }
    if (!obj)
        return true;
    if (mode == ScriptObject::kAccessStoredReference) {
        ScriptThread* timeline = obj->getTimeline();
        if (timeline && static_cast<ScriptThread*>(timeline->m_movie.value()) == timeline)
            return true;
    }
    SecurityContext* active = m_activeSecurityContext;
    if (!active)
        return true;
    return active->canAccess(obj->securityContext(), true);
}

int CoreSecurityPart::setDisplayState(uint8_t state)
{
    if (state != 0 && !(state & allowsDisplayState()))
        return 0;
    m_displayState = state;
    return 1;
}

void CoreSecurityPart::urlResolutionPrimary(int* first, int* second)
{
    *first = 1;
    *second = 0;
}

void CoreSecurityPart::urlResolutionSecondary(int* first, int* second)
{
    *first = 1;
    *second = 0;
}

namespace {

// A view drops its display context: the nodes' drawing data that name the
// context are remade, the list lets go of the context (deleting it when the
// list made it; otherwise the shell that draws owns it) and the whole list
// waits to be redrawn.
void dropDisplayContext(DisplayList* list)
{
    // A context the list made for itself is the list's to delete.
    DisplayContext* context = list->displayContext;
    const bool owned = list->ownsDisplayContext != 0;
    list->ownsDisplayContext = 0;
    if (list->getRootNode())
        list->refreshTree();
    list->setDisplayContext(nullptr);
    list->invalidateAll();
    if (owned)
        delete context;
}

}  // namespace

void CoreSecurityPart::setRenderingEngineType(int32_t type)
{
    if (type == m_renderingEngine)
        return;
    m_renderingEngine = type;
    // The main view drops its display context, so that the next drawing
    // starts from a new one made for the new engine.
    ++m_displayContextDrops;
    if (DisplayList* list = mainDisplayList())
        dropDisplayContext(list);
}

int CoreSecurityAnswers::securityDialog(const char* accessorPath, const char* target, bool targetIsLocal)
{
    // The base player shows no dialog: the user cannot ask for the settings
    // from it, so the answer is never kDialogOpenSettings. A platform with
    // a dialog overrides this hook.
    (void)accessorPath;
    (void)target;
    (void)targetIsLocal;
    return kDialogNone;
}
