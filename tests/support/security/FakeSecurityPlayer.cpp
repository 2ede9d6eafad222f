/*
 * Answers the security code's questions from values the test sets and records what that code asks
 * for, so a test can check both sides. The constructor builds a real context table and policy
 * manager on top of this player. Their calls come back here, where URLs are compared by host, and
 * requests, log messages and dialogs are appended to lists. A test then reads those lists,
 * directly or through the lookups at the end.
 */
#include "tests/support/security/FakeSecurityPlayer.h"

#include "player/foundation/text/CStringMatch.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/UrlResolution.h"

#include <cstring>

// Maps an application URL into applicationFolder. With the folder "/base", "app:/img/a.png"
// becomes "/base/img/a.png". For other URLs it answers false and leaves path as it was.
bool FakeFileManager::resolveUrl(const char* url, ZinthString& path)
{
    const char* rest = matchPrefixNoCase(url, "app:/");
    if (!rest)
        return false;
    path = applicationFolder.c_str();
    path.appendChar('/');
    path.append(rest);
    return true;
}

// Copies the host out, because the parsed record it comes from ends with this function. A URL
// without a host gives empty text.
std::string fakeHostOf(const char* urlText)
{
    UrlResolution url;
    url.set(urlText, nullptr, false);
    const char* host = url.effectiveHost();
    return host ? host : "";
}

namespace {

// Keeps what follows the second dot from the right: in "a.b.example.com" the dots found are at 11
// and 3, so the result is "example.com". A host with fewer than two dots comes back whole.
std::string lastTwoLabels(const std::string& host)
{
    const size_t last = host.rfind('.');
    // A dot at index 0 has to stop here, since last - 1 would wrap round to npos and search the
    // whole text again.
    if (last == std::string::npos || last == 0)
        return host;
    const size_t previous = host.rfind('.', last - 1);
    return previous == std::string::npos ? host : host.substr(previous + 1);
}

bool isNetworkRecord(const UrlResolution& url)
{
    return url.m_protocol == UrlResolution::kProtocolWeb || url.m_protocol == UrlResolution::kProtocolFtp
           || url.m_protocol == UrlResolution::kProtocolRtmp || url.m_protocol == UrlResolution::kProtocolShare;
}

}  // namespace

FakeSecurityPlayer::FakeSecurityPlayer(Krgc::GC* gc, ASyncManager* messages)
    : FakeCorePlayerServices(gc)
{
    // The table and the policy manager both receive this player, so its message manager is set
    // before they are built.
    manager = messages;
    m_table = new SecurityContextTable(*this);
    m_policies = new PolicyFileManager(*this);
}

FakeSecurityPlayer::~FakeSecurityPlayer()
{
    // Released in the reverse order of construction, while this player still exists for both.
    delete m_policies;
    delete m_table;
}

int FakeSecurityPlayer::trustedPathLookup(const char* urlText)
{
    return trustedPaths.count(urlText ? urlText : "") ? SecurityPlayerServices::kTrustedPath : 0;
}

bool FakeSecurityPlayer::originMatches(const char* urlText, const UrlResolution& url, bool exact)
{
    UrlResolution other;
    other.set(urlText, nullptr, false);
    if (!isNetworkRecord(other) || !isNetworkRecord(url))
        return false;
    const std::string a = other.effectiveHost() ? other.effectiveHost() : "";
    const std::string b = url.effectiveHost() ? url.effectiveHost() : "";
    if (exact)
        return equalsNoCase(a.c_str(), b.c_str());
    return equalsNoCase(lastTwoLabels(a).c_str(), lastTwoLabels(b).c_str());
}

void FakeSecurityPlayer::reduceToDomainText(ZinthString& urlText, bool exactMatch)
{
    UrlResolution url;
    url.set(urlText.buffer(), nullptr, false);
    // The host is copied before urlText, the text it was parsed from, is overwritten.
    const std::string host = url.effectiveHost() ? url.effectiveHost() : "";
    if (url.m_protocol == UrlResolution::kProtocolShare) {
        const std::string text = "http://" + host + "/";
        urlText = text.c_str();
        return;
    }
    urlText = (exactMatch ? host : lastTwoLabels(host)).c_str();
}

bool FakeSecurityPlayer::isSameDomainUrl(const char* urlText, const UrlResolution& url, int)
{
    return originMatches(urlText, url, true);
}

void FakeSecurityPlayer::urlToDomain(ZinthString& text, bool)
{
    // The temporary string lives until the end of the statement, so its pointer is valid
    // throughout the assignment.
    text = fakeHostOf(text.buffer()).c_str();
}

void FakeSecurityPlayer::setActiveSecurityContext(SecurityContext* context)
{
    // Setting the context that is already active isn't counted, so activeChanges tells real
    // switches only.
    if (context != active)
        ++activeChanges;
    active = context;
}

void FakeSecurityPlayer::setExecutingSecurityContext(SecurityContext* context)
{
    executing = context;
}

SecurityContext* FakeSecurityPlayer::securityContextOfScriptObject(const void* object)
{
    const auto found = scriptObjectContexts.find(object);
    // An object the test didn't register answers null, and the lookup adds no entry for it.
    return found == scriptObjectContexts.end() ? nullptr : found->second;
}

int FakeSecurityPlayer::checkUrlRequest(const char*, SecurityContext*)
{
    return urlRequestAnswer;
}

int FakeSecurityPlayer::policyUrlDecision(SecurityContext*, const char*)
{
    return policyDecision;
}

void FakeSecurityPlayer::filterURL(const char* first, const char* second)
{
    // A std::string can't be built from a null pointer, so null is recorded as empty text, here
    // and in the other recorders.
    filtered.emplace_back(first ? first : "", second ? second : "");
}

int FakeSecurityPlayer::settleUngrantedRequest(SecurityCallbackData* request)
{
    // The target is recorded before the request is settled, so the entry doesn't depend on what
    // settling does to the request.
    settled.emplace_back(request->targetUrl().buffer() ? request->targetUrl().buffer() : "");
    // A test's settle callback takes over completely, including the return value. Without one the
    // request is completed as denied before this returns.
    if (settle)
        return settle(request);
    request->complete(SecurityCallbackData::kDecisionDenied);
    return 0;
}

void FakeSecurityPlayer::submitURLRequest(const char* url, SecurityContext* context, int kind, int flags)
{
    submitted.push_back({url ? url : "", context, kind, flags});
}

void FakeSecurityPlayer::logPolicyFileMessage(int level, int messageId, bool, const char* const* args, int argCount)
{
    LogEntry entry{level, policyFileMessageKey(messageId), {}};
    // These three messages are stored under their number instead of their key, so logged and
    // findLog must be given "message " followed by the id.
    if (messageId == kPolicyMessageSocketOwnHost || messageId == kPolicyMessageNonAsciiPolicyUrl
        || messageId == kPolicyMessageNonAsciiTargetUrl)
        entry.key = "message " + std::to_string(messageId);
    for (int i = 0; i < argCount; ++i)
        entry.args.emplace_back(args[i] ? args[i] : "");
    log.push_back(std::move(entry));
}

const char* FakeSecurityPlayer::applicationObjectString(int index)
{
    // The pointer refers to the stored string itself, so it holds only as long as that entry is
    // unchanged.
    return applicationStrings[index] ? applicationStrings[index]->c_str() : nullptr;
}

const char* FakeSecurityPlayer::applicationIdentity(int index)
{
    return identities[index] ? identities[index]->c_str() : nullptr;
}

void FakeSecurityPlayer::debuggerTrace(int category, int code, const char* first, const char* second)
{
    traces.push_back({category, code, first ? first : "", second ? second : ""});
}

int FakeSecurityPlayer::securityDialog(const char* accessorPath, const char* target, bool targetIsLocal)
{
    dialogs.push_back({accessorPath ? accessorPath : "", target ? target : "", targetIsLocal});
    return dialogAnswer;
}

void FakeSecurityPlayer::storeSettingString(const char* key, const char* value)
{
    settingStrings[key] = value ? value : "";
}

void FakeSecurityPlayer::storeSettingTime(const char* key, double time)
{
    settingTimes[key] = time;
}

void FakeSecurityPlayer::navigate(const char* url, const char* window)
{
    navigations.emplace_back(url ? url : "", window ? window : "");
}

std::vector<std::string> FakeSecurityPlayer::logKeys() const
{
    std::vector<std::string> keys;
    for (const LogEntry& entry : log)
        keys.push_back(entry.key);
    return keys;
}

bool FakeSecurityPlayer::logged(const std::string& key) const
{
    return findLog(key) != nullptr;
}

// Answers the earliest entry with the key, or null. The result points into log, so use it before
// more is logged.
const FakeSecurityPlayer::LogEntry* FakeSecurityPlayer::findLog(const std::string& key) const
{
    for (const LogEntry& entry : log) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// Removes the requests of one kind and returns them in the order submitted. With kinds 1, 2, 1
// waiting, asking for 1 returns the first and third and leaves the second, so asking again returns
// none.
std::vector<FakeSecurityPlayer::SubmittedRequest> FakeSecurityPlayer::takeRequests(int kind)
{
    std::vector<SubmittedRequest> taken;
    std::vector<SubmittedRequest> kept;
    for (SubmittedRequest& request : submitted)
        (request.kind == kind ? taken : kept).push_back(request);
    // Swapped in only after the loop, which is still walking submitted.
    submitted.swap(kept);
    return taken;
}
