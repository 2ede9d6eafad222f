// Whether content may send a request for a URL, the small predicates of the
// navigation and host-command paths, level names ("_level3", "_zinth2"), the
// separator of classic variable paths and the policy-file log.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/display/actions/ActionContext.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityAccess.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"

#include <dirent.h>

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

// Decides whether content may send a request for a URL or navigate to it, and holds the text rules
// for level names, variable paths and the policy-file log. A request enters through
// checkUrlRequest, which reports the refusals that decideUrlRequest returns; that method first
// judges the raw text, then the resolved address, and last the sandbox type. Level names in 8-bit,
// 16-bit and atom form all end in one template parser, whose case rule comes from the root movie.
// Log messages are built from localized strings and go to the trace, a log file or both.
bool urlCheckIsSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A scheme counts as one only if the scan stops at ':' and not at another of these characters.
// "a/b:c" stops at '/', so its colon belongs to a path.
bool urlCheckEndsScan(char c)
{
    return c == ';' || c == '=' || c == '#' || c == '/' || c == ' ' || c == '?' || c == ':';
}

// The list must end in a null pointer; there is no count, and the loop stops at nothing else.
bool urlCheckAnyPrefix(const char* text, const char* const* prefixes)
{
    for (const char* const* p = prefixes; *p; ++p) {
        if (matchPrefixNoCase(text, *p))
            return true;
    }
    return false;
}

// A file path as a record's text: "file://", a drive letter with ':' or '|',
// or a share ("\\\\").
bool urlCheckIsFilePath(const char* text)
{
    if (matchPrefixNoCase(text, "file://"))
        return true;
    // The tests run left to right and stop at the first mismatch, so an empty or one-character
    // text is never read past its terminating null.
    if (std::isalpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|'))
        return true;
    return text[0] == '\\' && text[1] == '\\';
}

// The ports no web or ftp request may name.
constexpr int32_t kForbiddenPorts[] = {
    1,   7,   9,   11,  13,  15,  17,  19,  22,  23,  25,  37,  42,  43,  53,  77,   79,   87,   95,   101,
    102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513, 514,
    515, 526, 530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000,
};

// The navigation whitelist by sandbox type (0 to 5) inside a user event;
// outside one only types 4 and 5 have a list.
constexpr const char* kNavRemote[] = {"http:/", "https:/", "mailto:", nullptr};
constexpr const char* kNavLocalFile[] = {"file:/", "mailto:", nullptr};
constexpr const char* kNavLocalNetwork[] = {"http:/", "https:/", "file:", "mailto:", nullptr};
constexpr const char* kNavLocalTrusted[] = {"http:/", "https:/", "file:/", "mailto:", nullptr};
constexpr const char* kNavEverything[] = {"*", nullptr};
constexpr const char* kNavApplication[] = {"http:/", "https:/", "file:/", "mailto:", "app:/", "app-storage:/",
                                           "tel:",   "sms:",    "velmora:", "quistab:", "dranfel:", nullptr};
// Both tables are indexed directly by the numeric sandbox type, so the order of the lists must
// follow those numbers, and a new type needs an entry in each. A null entry means that nothing may
// be navigated to.
constexpr const char* const* kNavInsideEvent[] = {kNavRemote,       kNavLocalFile,  kNavLocalNetwork,
                                                  kNavLocalTrusted, kNavEverything, kNavApplication};
constexpr const char* const* kNavOutsideEvent[] = {nullptr, nullptr, nullptr, nullptr, kNavEverything, kNavApplication};

constexpr const char* kLocalFileForbiddenSchemes[] = {"telnet:", "news:", "gopher:", "imap:", "nntp:", "snews:",
                                                      "wais:",   "pop3:", "rtsp:",   "rlogin:", nullptr};

// The level number after a prefix: an optional '-' and decimal digits read
// in 64 bits and saturated at 2^31 - 1 (or its negative), so that a long
// digit run becomes a level the range rules refuse instead of wrapping.
template <typename Char>
int32_t levelNumberAfterPrefix(const Char* text, const Char* end)
{
    bool negative = false;
    if (text < end && *text == '-') {
        negative = true;
        ++text;
    }
    int64_t value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text) {
        // The value is clamped after each digit, so the next step works on at most 2147483647 * 10
        // + 9, which 64 bits hold easily. "99999999999" ends as 2147483647. Without digits the
        // result is 0.
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Strict form of what follows the prefix: an optional '-', digits with at
// most one '.', then at most one '/' that ends the text.
template <typename Char>
bool levelSuffixIsStrict(const Char* text, const Char* end)
{
    // An empty suffix passes, as does a number with one dot. "3", "3.5" and "3/" are strict, while
    // "3/a" and "3.5.1" are not; of "3.5" only the 3 becomes the level.
    if (text < end && *text == '-')
        ++text;
    int dots = 0;
    for (; text < end; ++text) {
        if (*text == '.') {
            if (++dots > 1)
                return false;
        } else if (*text == '/') {
            return text + 1 == end;
        } else if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// The length of the prefix ("_zinth" or "_level") the text starts with, 0
// for neither.
template <typename Char>
int levelPrefixLength(const Char* text, const Char* end, bool exactCase)
{
    for (const char* prefix : {"_zinth", "_level"}) {
        const int n = static_cast<int>(std::strlen(prefix));
        if (end - text < n)
            continue;
        bool matches = true;
        for (int i = 0; i < n && matches; ++i) {
            const auto c = static_cast<uint32_t>(text[i]);
            const auto p = static_cast<uint32_t>(static_cast<unsigned char>(prefix[i]));
            // Only the text is lowered, since both prefixes are lower case already; a new prefix
            // must be lower case too. Units from 128 up are compared as they are, which keeps them
            // out of tolower.
            if (exactCase)
                matches = c == p;
            else
                matches = (c < 128 ? static_cast<uint32_t>(std::tolower(static_cast<int>(c))) : c) == p;
        }
        if (matches)
            return n;
    }
    return 0;
}

template <typename Char>
int32_t parseLevelText(const Char* text, const Char* end, bool lenient, bool exactCase)
{
    // The answer -1 stands for text that is no level name. "_level-1" parses to the same value, so
    // callers treat it alike.
    const int prefix = levelPrefixLength(text, end, exactCase);
    if (!prefix)
        return -1;
    text += prefix;
    if (!lenient && !levelSuffixIsStrict(text, end))
        return -1;
    return levelNumberAfterPrefix(text, end);
}

}  // namespace

// ---- Predicates

bool CoreSecurityPart::isScriptUrl(const char* url)
{
    if (!url)
        return false;
    const char* colon = std::strchr(url, ':');
    if (!colon)
        return false;
    // Only letters and digits before the first colon are kept, in lower case, so spaces, control
    // characters and punctuation cannot hide a scheme. "Java Script:x" reduces to "javascript",
    // whose last six characters match.
    std::string reduced;
    for (const char* c = url; c < colon; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            reduced += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (reduced.size() > 5 && reduced.compare(reduced.size() - 6, 6, "script") == 0)
        return true;
    // These two are matched as beginnings of the reduced text, whereas "script" is matched at its
    // end.
    return reduced.rfind("data", 0) == 0 || reduced.rfind("qxcommand", 0) == 0;
}

bool CoreSecurityPart::isNetworkUrl(const char* url)
{
    static constexpr const char* kSchemes[] = {"http://", "https://", "ftp://", "rtmp://", nullptr};
    return url && urlCheckAnyPrefix(url, kSchemes);
}

bool CoreSecurityPart::isStandardWindowTarget(const char* name)
{
    if (!name)
        return false;
    // An empty name counts as the content's own window. The comparison ignores case, so "_TOP"
    // matches, while "_blank" does not.
    return !*name || !strcasecmp(name, "_self") || !strcasecmp(name, "_parent") || !strcasecmp(name, "_top");
}

bool CoreSecurityPart::isPrintCommand(const char* command)
{
    return command && (matchPrefixNoCase(command, "Print:") || matchPrefixNoCase(command, "PrintAsBitmap:"));
}

bool CoreSecurityPart::isPortAllowed(int32_t port, int32_t protocolKind)
{
    // Protocol kinds above 1 have no port rules. Ports 20 and 21 are missing from the forbidden
    // list because they depend on the kind: port 21 passes for kind 1 and fails for kind 0, while
    // port 25 fails for both.
    if (protocolKind > 1)
        return true;
    if (port == 20 || port == 21)
        return protocolKind == 1;
    for (int32_t forbidden : kForbiddenPorts) {
        if (port == forbidden)
            return false;
    }
    return true;
}

bool CoreSecurityPart::isNavigationSchemeAllowed(const char* url, SecurityContext* context, bool userEvent)
{
    if (!url || !context || !context->securityDomain(SecurityContext::kDomainByVersion))
        return false;
    const int32_t type = context->sandboxType();
    // This range test protects the table lookup that follows, where the type is used as an index.
    // A negative type, which marks an unknown sandbox, is refused.
    if (type < 0 || type > kSandboxApplication)
        return false;
    const char* const* list = userEvent ? kNavInsideEvent[type] : kNavOutsideEvent[type];
    if (!list)
        return false;
    UrlResolution resolved;
    resolveURLRecord(resolved, url, context);
    // The list is matched against the resolved address, so a relative URL is judged by the scheme
    // it inherits. The raw text serves only when resolving yields no address.
    const char* text = resolved.m_url.hasBuffer() ? resolved.url() : url;
    for (const char* const* p = list; *p; ++p) {
        if (!std::strcmp(*p, "*") || matchPrefixNoCase(text, *p))
            return true;
    }
    return false;
}

void CoreSecurityPart::resolveURLRecord(UrlResolution& out, const char* url, SecurityContext* context)
{
    resolveURL(out, url, context);
}

bool CoreSecurityPart::isMountedVolumeName(const char* url)
{
    DIR* folder = opendir(m_volumesFolder.c_str());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || !entry->d_name[0])
            continue;
        // The URL has to begin with the volume's name, ignoring case. Hidden entries and the
        // folder's own dot entries are skipped; a folder that cannot be opened means no volume
        // matches.
        if (matchPrefixNoCase(url, entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

// ---- The request check

int CoreSecurityPart::checkUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted)
{
    const int result = decideUrlRequest(url, context, kind, trusted);
    // kUrlNone is passed on without a report, like an allowed request. A null URL gives that
    // result, so the report never receives a null address.
    if (result != kUrlAllowed && result != kUrlNone)
        reportSecurityRefusal(result, url);
    return result;
}

// The order matters: the null, trust and networking tests need no address, the scheme tests must
// see the text as the content wrote it, and the host, port and sandbox tests need the resolved
// record.
int CoreSecurityPart::decideUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted)
{
    if (!url)
        return kUrlNone;
    if (trusted && !hasTrustedAccess(context))
        return kUrlTrustRequired;
    if (!securityContextDomainFlag(context) && getAllowNetworking() == kNetworkingNone)
        return kUrlNetworkingNone;

    // The scheme may hold letters, digits and '-' only (a mounted volume's
    // name is a path, not a scheme).
    if (*url && !urlCheckEndsScan(*url)) {
        const char* c = url;
        bool foreign = false;
        for (; *c && !urlCheckEndsScan(*c); ++c)
            foreign = foreign || !urlCheckIsSchemeChar(*c);
        // The volume folder is read only when a colon ended the scan and a foreign character came
        // before it. "my_disk:a" is refused as a bad scheme unless a mounted volume's name begins
        // it; "a_b/c:d" never gets this far.
        if (*c == ':' && foreign && !isMountedVolumeName(url))
            return kUrlBadScheme;
    }
    if (matchPrefixNoCase(url, "mhtml:"))
        return kUrlBadScheme;
    const int32_t type = context ? context->sandboxType() : kSandboxRemote;
    if (type == kSandboxLocalWithFile && urlCheckAnyPrefix(url, kLocalFileForbiddenSchemes))
        return kUrlLocalOnly;
    // Script-like schemes are left to navigation requests, so data, content and sound requests for
    // them end here.
    if (isScriptUrl(url) && kind != kUrlRequestNavigation)
        return kUrlScriptScheme;

    UrlResolution record;
    resolveURLFlagged(record, url, context, false);
    const char* text = record.url();
    const char* host = record.effectiveHost();
    const bool hasHost = host && *host;
    const bool filePath = urlCheckIsFilePath(text);
    // An address with neither a host nor a file path skips the port, callout and sandbox rules
    // below.
    if (!hasHost && !filePath)
        return kUrlAllowed;
    if (type != kSandboxLocalTrusted && type != kSandboxApplication && !isPortAllowed(record.m_port, record.m_protocol))
        return kUrlForbiddenPort;

    const bool fileUrl = filePath;
    // The callout speaks before the sandbox rules. kUrlNone means it has no opinion; any other
    // answer is final, and a local-only refusal is also noted, as the sandbox rule below does.
    if (SecurityDecisionCallout* callout = context ? context->decisionCallout() : nullptr) {
        const int32_t answer = callout->decideUrlRequest();
        if (answer == kUrlLocalOnly) {
            noteLocalRequestRefusal(context, text, fileUrl);
            return kUrlLocalOnly;
        }
        if (answer != kUrlNone)
            return answer;
    }
    switch (type) {
    case kSandboxLocalTrusted:
        return kUrlAllowed;
    case kSandboxLocalWithFile:
        if (fileUrl)
            return kUrlAllowed;
        noteLocalRequestRefusal(context, text, fileUrl);
        return kUrlLocalOnly;
    case kSandboxLocalWithNetwork:
        if (!fileUrl)
            return kUrlAllowed;
        // Local-with-network content may load files as content or sound, but not as data or by
        // navigation. Any other kind gets kUrlNone, which checkUrlRequest does not report.
        if (kind == kUrlRequestData || kind == kUrlRequestNavigation)
            return kUrlFileRefused;
        return kind == kUrlRequestContent || kind == kUrlRequestSound ? kUrlAllowed : kUrlNone;
    // Remote content, application content and requests without a context share this rule: network
    // addresses pass and files are refused.
    default:
        return fileUrl ? kUrlFileRefused : kUrlAllowed;
    }
}

void CoreSecurityPart::noteLocalRequestRefusal(SecurityContext* context, const char* url, bool targetIsLocal)
{
    // The refusal is counted only when the dialog can be shown, so both the context table and the
    // context must exist.
    if (!m_securityContexts || !context)
        return;
    ++m_localRequestRefusals;
    showLocalSecurityDialog(m_securityContexts.get(), context->urlText(), url, targetIsLocal,
                            context->contentVersion(), context->contentVersion());
}

// The seams' forms: the policy-file manager asks for data requests, the
// SWF layer with its own request kinds (an import loads content).
int CoreSecurityAnswers::checkUrlRequest(const char* url, SecurityContext* context)
{
    return checkUrlRequest(url, context, kUrlRequestData, false);
}

bool CoreSwfAnswers::checkUrlRequest(const char* url, int32_t kind, SecurityContext* context)
{
    (void)kind;
    // Only an outright allowance counts; kUrlNone becomes a refusal here. The caller's own kind
    // has no effect, as each request is checked as content.
    return checkUrlRequest(url, context, kUrlRequestContent, false) == kUrlAllowed;
}

// ---- Levels

int32_t CoreSecurityPart::parseLevelTarget(const char* text, bool lenient)
{
    if (!text)
        return -1;
    return parseLevelText(text, text + std::strlen(text), lenient, rootMovieMatchesNamesExactly());
}

int32_t CoreSecurityPart::parseLevelTarget16(const uint16_t* text, int32_t length, bool lenient)
{
    if (!text || length < 0)
        return -1;
    return parseLevelText(text, text + length, lenient, rootMovieMatchesNamesExactly());
}

int32_t CoreSecurityPart::parseLevelTargetAtom(ScriptAtom name, bool lenient)
{
    if (!name.isStringType())
        return -1;
    StringRep16* rep = name.stringValue();
    if (!rep)
        return -1;
    return parseLevelTarget16(rep->chars(), rep->length(), lenient);
}

// The classic path walker asks for a path's first segment: strict form.
int32_t CoreClassicAnswers::parseLevelTarget(const char* text)
{
    return parseLevelTarget(text, false);
}

int CoreSecurityPart::resolveLevelTarget(ScriptAtom name, ScriptAtom* out)
{
    // The lenient form reads the number and ignores what follows it, so "_level3/clip" asks for
    // level 3.
    const int32_t level = parseLevelTargetAtom(name, true);
    if (level == -1)
        return kLevelNotAName;
    SecurityContext* context = currentSecurityContext();
    // Levels above the highest open one are only for contexts with the domain flag. A saturated
    // number such as 2147483647 is stopped by this test unless the flag is set.
    if (level > kHighestOpenLevel && !securityContextDomainFlag(context))
        return kLevelRefused;
    if (isLevelAccessClosed(context))
        return kLevelRefused;
    ScriptPlayer* movie = findMovieByLevel(level);
    if (!movie)
        return kLevelRefused;
    // The result atom is written only on success, so after any other answer the caller's value is
    // unchanged.
    if (out)
        out->setObjectHandle(movie);
    return kLevelFound;
}

bool CoreSecurityPart::isLevelAccessClosed(SecurityContext* context)
{
    // Content whose sandbox is unknown (a context without a domain) may not
    // reach other levels.
    return context && context->sandboxType() < 0;
}

void CoreSecurityPart::levelName(ZinthString& out, int32_t level)
{
    // The name is appended to whatever the string already holds. Level 3 adds "_level3"; the
    // global level has a name of its own, which parseLevelTarget does not read back.
    if (level == kGlobalLevel) {
        out.append("_global");
        return;
    }
    out.append("_level");
    out.appendInt(level, 10);
}

// ---- Variable paths

int32_t CoreClassicAnswers::findPathSeparator(const char* name)
{
    if (!name)
        return -1;
    const char* lastColon = std::strrchr(name, ':');
    const char* lastDot = std::strrchr(name, '.');
    const bool pathMode = hasRunningActionContext() && runningActionContextIsLegacy();
    const char* found = nullptr;
    if (!pathMode) {
        // Outside legacy contexts the later of the two separators wins: in "a:b.c" it is the dot
        // at 3.
        found = lastColon > lastDot ? lastColon : lastDot;
    } else {
        // In a legacy context a dot separates only before the two scroll properties. "a:b.c" gives
        // the colon at 1, "a:b.scroll" the dot at 3, and "a.b" gives -1.
        found = lastColon;
        if (lastDot) {
            const bool exact = rootMovieMatchesNamesExactly();
            for (const char* suffix : {".scroll", ".maxscroll"}) {
                const size_t n = std::strlen(suffix);
                if (exact ? !std::strncmp(lastDot, suffix, n) : !strncasecmp(lastDot, suffix, n)) {
                    found = lastDot;
                    break;
                }
            }
        }
    }
    return found ? static_cast<int32_t>(found - name) : -1;
}

int32_t CoreSecurityPart::findPathSeparator16(const uint16_t* text, int32_t length)
{
    if (!text || length <= 0)
        return -1;
    int32_t lastColon = -1;
    int32_t lastDot = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == ':')
            lastColon = i;
        else if (text[i] == '.')
            lastDot = i;
    }
    const bool pathMode = hasRunningActionContext() && runningActionContextIsLegacy();
    if (!pathMode)
        return std::max(lastColon, lastDot);
    if (lastDot >= 0) {
        // The suffix is compared as an interned name, with its lower-case
        // twin when names ignore case.
        const bool exact = rootMovieMatchesNamesExactly();
        std::vector<uint16_t> units(text + lastDot, text + length);
        // internString16 is given no length, so the copied units need their own terminator; the
        // source text is bounded by its length alone.
        units.push_back(0);
        ScriptAtom suffix = internString16(units.data());
        for (const char* name : {".scroll", ".maxscroll"}) {
            ScriptAtom atom = internName(name);
            if (suffix == atom)
                return lastDot;
            if (!exact) {
                ZinthString lowered;
                // Units from 128 up become '?', which occurs in neither property name, so such a
                // suffix cannot match by accident.
                for (int32_t i = lastDot; i < length; ++i)
                    lowered.appendChar(text[i] < 128 ? static_cast<char>(std::tolower(text[i])) : '?');
                if (!std::strncmp(lowered.buffer(), name, std::strlen(name)))
                    return lastDot;
            }
        }
    }
    return lastColon;
}

// ---- The policy-file log

void CoreSecurityAnswers::logPolicyFileMessage(int level, int messageId, bool toFile, const char* const* args, int argCount)
{
    if (level != 0 && level != 2 && level != 3)
        return;
    // Level 0 messages never go to the trace, only to the file. Levels 2 and 3 reach the trace
    // when policy-file logging is on, whether or not a file is written.
    const bool toTrace = m_policyFileLogging && level != 0;
    OSXFileManager* files = toFile ? platformFileManager() : nullptr;
    if (!toTrace && !files)
        return;
    const int prefixId = level == 0 ? kPolicyLogOkString : (level == 2 ? kPolicyLogWarningString : kPolicyLogErrorString);
    const char* prefix = getLocalizedString(prefixId);
    // A missing prefix or an empty message drops the whole line, so neither output receives half
    // of one.
    if (!prefix || !*prefix)
        return;
    std::string message = formatLocalizedMessage(messageId, args, argCount);
    if (message.empty())
        return;
    std::string line = std::string(prefix) + message + "\n";
    if (toTrace)
        traceLine(line.c_str());
    if (files)
        writeLogFile(files, kPolicyLogFile, line.c_str(), 0);
}

std::string CoreSecurityPart::formatLocalizedMessage(int messageId, const char* const* args, int argCount)
{
    const char* format = getLocalizedString(messageId);
    std::string out;
    if (!format)
        return out;
    // "%s" takes the next argument; "%%" is a percent sign.
    int next = 0;
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            if (next < argCount && args && args[next])
                out += args[next];
            // The argument position advances even when the argument is missing or null, so later
            // ones keep their places: "%s: %s" with a null and "b" gives ": b".
            ++next;
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            out += '%';
            ++c;
        } else {
            // Any other percent sequence is copied as it stands, and so is a lone percent sign at
            // the end, where the character looked ahead at is the terminator.
            out += *c;
        }
    }
    return out;
}

void CoreSwfAnswers::logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument)
{
    (void)key;
    const char* args[] = {argument};
    // The seam passes the message id before the level, the shared form takes them the other way
    // round. A null argument is passed as a count of 0.
    logPolicyFileMessage(level, id, policyLogToFile(), args, argument ? 1 : 0);
}
