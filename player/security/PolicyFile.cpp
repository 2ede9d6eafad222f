/*
 * Reads cross-domain policy texts, obtained by URL or over a socket, and answers whether they
 * permit a request. Construction fixes the file's location and the directory it speaks for;
 * parse() then turns the XML into two lists of grants, one for access and one for request headers.
 * grants() searches those lists by requester, headers, port and security, while covers() compares
 * a target URL with the directory; neither consults the other, so a full answer needs both. The
 * URLs must be set before parse(), because the default meaning of "secure" depends on the
 * protocol. Waiting requests and deferred files queue on the object until a take method hands over
 * the whole queue.
 */
#include "player/security/PolicyFile.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/numeric/SaturatedDecimal.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/XMLTokenizer.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/PolicyFileSocket.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlText.h"
#include "vm/core/ElapsedClock.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Policy texts are read as content of this version.
constexpr int32_t kPolicyTextVersion = 6;
constexpr int32_t kHighestPort = 65535;
// Divides ports into two classes: a socket policy file served from a port below this may grant any
// port from 1 to 65535, one served from this port or higher may grant only ports from here up.
constexpr int32_t kPolicyFirstUnprivilegedPort = 1024;

const char* const kPolicyRoot = "cross-domain-policy";
const char* const kSiteControl = "site-control";
const char* const kAllowAccess = "allow-access-from";
const char* const kAllowHeaders = "allow-http-request-headers-from";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The requester and pattern comparison of grants: "*" matches everything,
// "*.suffix" the suffix and its subdomains, anything else the same name.
bool domainPatternMatches(const char* pattern, const char* requester)
{
    if (std::strcmp(pattern, "*") == 0)
        return true;
    // A requester of "*" stands for no particular name, so only the pattern "*" above can admit
    // it.
    if (std::strcmp(requester, "*") == 0)
        return false;
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2]) {
        const char* suffix = pattern + 2;
        if (equalsNoCase(requester, suffix))
            return true;
        const size_t requesterLength = std::strlen(requester);
        const size_t suffixLength = std::strlen(suffix);
        // The character before the suffix must be a dot, so the match falls on a label boundary.
        // For "*.a.com", "x.a.com" has its dot at index 7 - 5 - 1 = 1 and matches, while "xa.com"
        // has 'x' at index 0 and does not.
        return requesterLength > suffixLength && requester[requesterLength - suffixLength - 1] == '.'
               && equalsNoCase(requester + requesterLength - suffixLength, suffix);
    }
    return equalsNoCase(pattern, requester);
}

// Matches without regard to case; a trailing star makes the rest a prefix. "X-*" compares two
// characters, so it admits "x-foo" and also "X-" itself, as the length test asks only for the
// prefix.
bool headerPatternMatches(const char* pattern, const char* name)
{
    const size_t length = std::strlen(pattern);
    if (length == 1 && pattern[0] == '*')
        return true;
    if (length > 0 && pattern[length - 1] == '*')
        return compareNoCaseN(pattern, name, static_cast<int>(length - 1)) == 0
               && std::strlen(name) >= length - 1;
    return equalsNoCase(pattern, name);
}

// A header name a request may carry: a grant must never admit a name with
// line breaks, ':' or bytes outside 0x21 to 0x7E, which would add a header
// line of its own to a permitted request.
bool isSafeHeaderName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x21 || c > 0x7E || c == ':')
            return false;
    }
    return true;
}

// Deletes a singly linked list of any type with a "next" member; null is an empty list. The link
// is read before the delete, since the node is gone afterwards.
template <class Node>
void freeList(Node* node)
{
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

}  // namespace

// A grant owns both of its lists, so deleting a half-filled grant in addGrant() also frees
// whatever was parsed into it.
PolicyGrant::~PolicyGrant()
{
    freeList(headers);
    freeList(ports);
}

PolicyFile::PolicyFile(PolicyFileManager* manager, SecurityDomain* domain, const char* url, bool explicitRequest)
    : Krgc::GCRoot(manager->player().foundation().gc())
    , m_manager(manager)
    , m_player(&manager->player())
    , m_domain(domain)
    , m_explicit(explicitRequest)
    , m_isSocket(false)
{
    m_url = url;
    // While the final URL is empty, protocolKind() falls back to the requested one.
    m_finalUrl = "";
    setLocation(url);
}

// Socket files do not go through setLocation(): being a master depends on the port alone, and the
// domain's master pointer is left as it is.
PolicyFile::PolicyFile(PolicyFileManager* manager, SecurityDomain* domain, const char* url, const char* host,
                       const PlatformSocketAddress& address, int32_t port, bool explicitRequest)
    : Krgc::GCRoot(manager->player().foundation().gc())
    , m_manager(manager)
    , m_player(&manager->player())
    , m_domain(domain)
    , m_isMaster(port == manager->masterSocketPort())
    , m_explicit(explicitRequest)
    , m_isSocket(true)
    , m_host(host)
    , m_address(address)
    , m_port(port)
    , m_timed(true)
{
    m_url = url;
    m_finalUrl = url;
    // The directory is scheme and host with no closing slash and no port, unlike the result of
    // urlDirectory(). covers() therefore has to check the character that follows it.
    m_directory = kSocketPolicyScheme;
    m_directory.append(host);
}

PolicyFile::~PolicyFile()
{
    // The domain holds a plain pointer to its master file, which would dangle if this object went
    // away while still registered.
    if (m_domain && m_domain->masterPolicyFile() == this)
        m_domain->setMasterPolicyFile(nullptr);
    // Requests still queued belong to this object and are deleted without being answered. The link
    // is fetched first because it lives inside the request.
    SecurityCallbackData* request = takeWaiting();
    while (request) {
        SecurityCallbackData* next = request->nextWaiting();
        delete request;
        request = next;
    }
    releaseGrants();
    releaseSocket();
}

void PolicyFile::releaseSocket()
{
    if (PolicyFileSocket* socket = m_socket) {
        // The member is cleared before the call, so a nested releaseSocket() would find nothing
        // left to do.
        m_socket = nullptr;
        socket->abandon();
    }
}

void PolicyFile::setState(int32_t state)
{
    m_state = state;
    // Only a failure is stamped with the time; other states leave the earlier stamp in place.
    if (state == POLICY_FAILED)
        m_stateTime = getElapsedMilliseconds();
}

void PolicyFile::log(int level, int id, std::initializer_list<const char*> args) const
{
    m_manager->log(level, id, args);
}

// Recomputes what follows from the URL: whether this is the master file, the domain's pointer to
// it, and the covered directory. Calling it again with another URL withdraws the registration if
// this file was the master and no longer is, but leaves a different file's registration alone.
void PolicyFile::setLocation(const char* url)
{
    const ZinthString master = policyFileLocation(url, 0);
    m_isMaster = master.equalsCString(url ? url : "");
    if (m_domain) {
        if (m_isMaster)
            m_domain->setMasterPolicyFile(this);
        else if (m_domain->masterPolicyFile() == this)
            m_domain->setMasterPolicyFile(nullptr);
    }
    m_directory = urlDirectory(url);
}

int PolicyFile::protocolKind() const
{
    if (m_isSocket)
        return kPolicyKindSocket;
    // A final URL, once known, decides over the requested one, so the protocol that counts is that
    // of the place named last.
    const char* url = m_finalUrl.length() ? m_finalUrl.buffer() : m_url.buffer();
    if (matchPrefixNoCase(url, "http:"))
        return kPolicyKindHttp;
    if (matchPrefixNoCase(url, "https:"))
        return kPolicyKindHttps;
    if (matchPrefixNoCase(url, "ftp:"))
        return kPolicyKindFtp;
    return kPolicyKindOther;
}

void PolicyFile::addWaitingRequest(SecurityCallbackData* request)
{
    // A request may carry a link from an earlier queue; clearing it keeps the new tail the end of
    // the chain. Requests stay in order of arrival.
    request->setNextWaiting(nullptr);
    if (m_waitingTail)
        m_waitingTail->setNextWaiting(request);
    else
        m_waitingHead = request;
    m_waitingTail = request;
}

// Hands the linked chain to the caller, who then owns it. The queue is empty at once, so requests
// added while the caller walks the chain start a new one.
SecurityCallbackData* PolicyFile::takeWaiting()
{
    SecurityCallbackData* head = m_waitingHead;
    m_waitingHead = nullptr;
    m_waitingTail = nullptr;
    return head;
}

// The pointers are not owned: the destructor does not delete deferred files.
void PolicyFile::addDeferred(PolicyFile* file)
{
    m_deferred.push_back(file);
}

std::vector<PolicyFile*> PolicyFile::takeDeferred()
{
    std::vector<PolicyFile*> files;
    // Swapping empties the member, so files deferred during the caller's loop do not disturb the
    // vector being walked.
    files.swap(m_deferred);
    return files;
}

void PolicyFile::releaseGrants()
{
    freeList(m_accessGrants);
    freeList(m_headerGrants);
    // The tails must be reset along with the heads; a stale tail would make the next addGrant()
    // link into a deleted grant.
    m_accessGrants = m_accessGrantsTail = nullptr;
    m_headerGrants = m_headerGrantsTail = nullptr;
}

// ---- The grammar

namespace {

// Skips the subtree of an unknown element whose start tag was just read:
// tokens up to its end tag, nested elements skipped the same way, text and
// CDATA ignored. False when the file is invalid.
//
// The nesting comes from outside bytes and may be as deep as the file is
// long, so the open elements are kept on a stack of names in the heap (one
// buffer of NUL-separated names) and walked in a loop, never by recursion.
bool skipSubtree(XMLTokenizer& tokenizer, XMLToken& token, const char* name)
{
    // The name is copied because it points into the token that the loop is about to overwrite.
    std::string names(name);
    std::vector<size_t> starts{0};
    while (!starts.empty()) {
        if (tokenizer.nextToken(token, kXMLNamedEntities) != 0)
            return false;
        switch (token.type()) {
        case XMLTOKEN_TEXT:
        case XMLTOKEN_CDATA:
            continue;
        case XMLTOKEN_TAG:
            break;
        default:
            return false;
        }
        const char* tag = token.text();
        if (tag[0] == '/') {
            // The innermost name is the last in the buffer, so the string's own terminator ends
            // it. End tags must match exactly, including case.
            if (std::strcmp(names.c_str() + starts.back(), tag + 1) != 0)
                return false;
            // Drops the name together with the NUL before it; the outermost name starts at 0 and
            // has none.
            names.resize(starts.back() == 0 ? 0 : starts.back() - 1);
            starts.pop_back();
            continue;
        }
        if (token.emptyTag())
            continue;
        // With "a" open, a start tag "b" makes the buffer "a", NUL, "b" and the starts {0, 2}. Its
        // end tag shrinks the buffer to 2 - 1 = 1 character, leaving "a" and {0}.
        names.push_back('\0');
        starts.push_back(names.size());
        names.append(tag);
    }
    return true;
}

}  // namespace

// Replaces all earlier grants, and an invalid text leaves none behind. A malformed grant element
// is only logged and passed over, whereas a fault in the structure rejects the whole file.
bool PolicyFile::parse(const char* text)
{
    releaseGrants();
    XMLTokenizer tokenizer;
    tokenizer.init(text ? text : "", kPolicyTextVersion, false, true, true);
    XMLToken token;
    bool first = true;
    bool sawRoot = false;
    bool rootOpen = false;
    bool sawSiteControl = false;
    // Names the grant element whose end tag is still awaited, or is null. It points to one of the
    // constants above rather than into the token, so it stays good when the next token is read.
    const char* openAllow = nullptr;
    bool valid = true;

    while (valid) {
        const int status = tokenizer.nextToken(token, kXMLNamedEntities);
        // -1 is the regular end of the text; any other non-zero status is a syntax error.
        if (status == -1)
            break;
        if (status != 0) {
            valid = false;
            break;
        }
        // A byte order mark is tolerated only as the very first token. Other text at this level,
        // even inside an open grant element, makes the file invalid; only skipSubtree() passes
        // over text.
        const bool bomText = first && token.type() == XMLTOKEN_TEXT && isBomOnlyText(token.text());
        first = false;
        if (bomText)
            continue;
        if (token.type() == XMLTOKEN_DECLARATION || token.type() == XMLTOKEN_DOCTYPE) {
            // Declarations and doctypes may come only before the root element.
            valid = !sawRoot;
            continue;
        }
        if (token.type() != XMLTOKEN_TAG) {
            valid = false;
            break;
        }
        const char* name = token.text();
        if (!sawRoot) {
            valid = std::strcmp(name, kPolicyRoot) == 0;
            sawRoot = true;
            // A self-closed root is a valid file that grants nothing.
            rootOpen = !token.emptyTag();
            continue;
        }
        if (!rootOpen || std::strcmp(name, kPolicyRoot) == 0) {
            valid = false;  // a tag after the root closed, or a second root
            break;
        }
        if (name[0] == '/') {
            const char* closed = name + 1;
            if (std::strcmp(closed, kPolicyRoot) == 0) {
                valid = !openAllow;
                rootOpen = false;
            } else if ((std::strcmp(closed, kAllowAccess) == 0 || std::strcmp(closed, kAllowHeaders) == 0)
                       && openAllow && std::strcmp(closed, openAllow) == 0) {
                openAllow = nullptr;
            } else {
                valid = false;  // an end tag where a start tag belongs
            }
            continue;
        }
        if (std::strcmp(name, kSiteControl) == 0) {
            // Site control must be self-closed, appear at most once and stand outside an open
            // grant element; its place among the grants does not matter.
            if (!token.emptyTag() || sawSiteControl || openAllow) {
                valid = false;
                continue;
            }
            sawSiteControl = true;
            applySiteControl(token.findAttribute("permitted-cross-domain-policies"));
            continue;
        }
        const bool access = std::strcmp(name, kAllowAccess) == 0;
        if (access || std::strcmp(name, kAllowHeaders) == 0) {
            // Grant elements cannot nest in each other, though an unknown element inside one is
            // skipped like any other.
            if (openAllow) {
                valid = false;
                continue;
            }
            const char* domain = token.findAttribute("domain");
            const bool granted = addGrant(access ? kGrantAccess : kGrantHeaders, domain, token.findAttribute("secure"),
                                          access ? nullptr : token.findAttribute("headers"),
                                          access ? token.findAttribute("to-ports") : nullptr);
            if (!granted)
                log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_BAD_ALLOW,
                    {name, domain ? domain : "", m_finalUrl.buffer()});
            if (!token.emptyTag())
                openAllow = access ? kAllowAccess : kAllowHeaders;
            continue;
        }
        if (!token.emptyTag())
            valid = skipSubtree(tokenizer, token, name);
    }
    // Reaching the end of the text is not enough: a root must have been seen and every opened
    // element closed, so a truncated file is rejected with all its grants.
    valid = valid && sawRoot && !rootOpen && !openAllow;
    if (!valid)
        releaseGrants();
    return valid;
}

// Checks one grant element and appends it to the list for its kind. False means the element is
// refused and nothing was added; the caller logs it and goes on.
bool PolicyFile::addGrant(int kind, const char* domain, const char* secure, const char* headers,
                          const char* toPorts)
{
    if (!domain)
        return false;
    if (secure) {
        // Over plain HTTP and other non-HTTPS URLs the attribute is dropped with a warning,
        // whatever its value, and the default applies. Socket files keep the attribute and are at
        // most warned about below.
        if (!m_isSocket && protocolKind() != kPolicyKindHttps) {
            log(kPolicyLogWarning, IDS_CONSOLE_POLICY_BAD_SECURE_ATTR, {m_finalUrl.buffer()});
            secure = nullptr;
        } else if (m_isSocket) {
            NetworkAddress loopback;
            parseNetworkAddress("127.0.0.1", &loopback);
            PlatformSocketAddress loopbackAddress;
            toSocketAddress(loopback, 0, loopbackAddress);
            const bool fromLoopback = m_address.isValid()
                                          ? PlatformSocketAddress::sameHostAddress(m_address, loopbackAddress)
                                          : m_host.equalsCString("127.0.0.1");
            if (!fromLoopback && !m_player->isLocalDeviceAddress(m_address))
                log(kPolicyLogWarning, IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR, {m_finalUrl.buffer(), m_host.buffer()});
        }
    }
    // Without an explicit value, an HTTPS file refuses insecure requesters and the other kinds
    // accept them. So an HTTPS file needs secure="false" to admit an insecure requester; an
    // unknown value refuses the grant.
    bool allowsInsecure;
    if (!secure || equalsNoCase(secure, "default"))
        allowsInsecure = protocolKind() != kPolicyKindHttps;
    else if (equalsNoCase(secure, "true"))
        allowsInsecure = false;
    else if (equalsNoCase(secure, "false"))
        allowsInsecure = true;
    else
        return false;

    auto* grant = new PolicyGrant;
    grant->allowsInsecure = allowsInsecure;
    if (kind == kGrantHeaders && !(grant->headers = parseHeaderNames(headers))) {
        delete grant;
        return false;
    }
    // On a socket file each grant needs a usable port list. Header elements are passed no ports
    // and are thus refused there, while on other files the ports are not even parsed.
    if (m_isSocket && !(grant->ports = parsePorts(toPorts))) {
        delete grant;
        return false;
    }
    const bool wildcard = std::strcmp(domain, "*") == 0;
    // The part after "*." must pass as a host name, so "*.example.com" is accepted and "*.1.2.3.4"
    // is not, having no letter or hyphen.
    const bool subdomains = domain[0] == '*' && domain[1] == '.' && isHostName(domain + 2);
    if (!wildcard && !subdomains && !isHostName(domain) && !isIPv4Address(domain)) {
        delete grant;
        return false;
    }
    grant->domain = domain;
    // The references select the list by kind, so one append serves both and keeps the order of the
    // file.
    PolicyGrant*& head = kind == kGrantAccess ? m_accessGrants : m_headerGrants;
    PolicyGrant*& tail = kind == kGrantAccess ? m_accessGrantsTail : m_headerGrantsTail;
    (tail ? tail->next : head) = grant;
    tail = grant;
    return true;
}

// Returns an owned list, or null when anything in the text is malformed; one bad item refuses the
// whole attribute. "X-A,X-B*" gives two patterns, the second a prefix.
PolicyHeaderName* PolicyFile::parseHeaderNames(const char* text) const
{
    if (!text || !*text)
        return nullptr;
    if (std::strcmp(text, "*") == 0) {
        auto* all = new PolicyHeaderName;
        all->pattern = "*";
        return all;
    }
    PolicyHeaderName* head = nullptr;
    PolicyHeaderName** tail = &head;
    const char* p = text;
    for (;;) {
        const char* begin = p;
        while (*p && isHeaderNameChar(static_cast<unsigned char>(*p)))
            ++p;
        // This also catches a trailing comma and a lone star within a list: "*" means every header
        // only when it is the entire attribute.
        if (p == begin) {
            freeList(head);
            return nullptr;  // an empty item
        }
        if (*p == '*')
            ++p;  // a prefix pattern keeps its star
        auto* name = new PolicyHeaderName;
        name->pattern.assign(begin, static_cast<int>(p - begin));
        *tail = name;
        tail = &name->next;
        if (*p == '\0')
            return head;
        if (*p != ',') {
            freeList(head);
            return nullptr;  // a space, a second star, a ':' ...
        }
        ++p;
    }
}

// Works in two passes: the syntax of the whole text is checked before any range is built, so a
// syntax error refuses everything, while a range that is merely out of bounds is logged and left
// out. If no range survives, the result is null and the grant is refused.
PolicyPortRange* PolicyFile::parsePorts(const char* text)
{
    if (!text || !*text)
        return nullptr;
    if (std::strcmp(text, "*") == 0) {
        auto* any = new PolicyPortRange;
        any->any = true;
        return any;
    }
    struct Item {
        std::string text;
        int32_t low;
        int32_t high;
    };
    std::vector<Item> items;
    const char* p = text;
    for (;;) {
        const char* begin = p;
        if (!isDigit(*p))
            return nullptr;  // a number must start here
        int32_t low = 0;
        int32_t high = 0;
        p = readSaturatedDecimal(p, &low);
        // A single port is a range of one: "843" becomes 843 to 843.
        high = low;
        if (*p == '-') {
            ++p;
            if (!isDigit(*p))
                return nullptr;
            p = readSaturatedDecimal(p, &high);
        }
        if (*p != ',' && *p != '\0')
            return nullptr;
        items.push_back({std::string(begin, p), low, high});
        if (*p == '\0')
            break;
        ++p;
    }

    const bool privilegedPolicy = m_port < kPolicyFirstUnprivilegedPort;
    auto allowed = [&](int32_t port) {
        return port >= 1 && port <= kHighestPort && (port >= kPolicyFirstUnprivilegedPort || privilegedPolicy);
    };
    PolicyPortRange* head = nullptr;
    PolicyPortRange** tail = &head;
    for (Item& item : items) {
        // A range straddling the boundary is cut rather than dropped: "1000-2000" from a file on
        // port 5000 becomes 1024 to 2000. The item's text stays as written.
        if (!privilegedPolicy && item.low >= 1 && item.low < kPolicyFirstUnprivilegedPort
            && item.high >= kPolicyFirstUnprivilegedPort)
            item.low = kPolicyFirstUnprivilegedPort;
        // For that same file "80" is dropped, and so is "0-2000": its low end is 0, which the cut
        // above leaves alone. Reversed ranges go too.
        if (!allowed(item.low) || !allowed(item.high) || item.high < item.low) {
            log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC, {item.text.c_str(), m_finalUrl.buffer()});
            continue;
        }
        auto* range = new PolicyPortRange;
        range->low = item.low;
        range->high = item.high;
        *tail = range;
        tail = &range->next;
    }
    return head;
}

// Port 0 means that no port is in question, and null header names that no headers are. One single
// grant must satisfy security, port, headers and domain together; parts of different grants are
// not combined.
bool PolicyFile::grants(int kind, const char* requesterDomain, bool insecure,
                        const std::vector<ZinthString>* headerNames, int32_t port) const
{
    // Ports concern socket files only. The second test is needed besides the checks in
    // parsePorts(), since a "*" range carries no bounds and would otherwise let a file from a high
    // port grant a low one.
    if (port != 0 && (!m_isSocket || (port < kPolicyFirstUnprivilegedPort && m_port >= kPolicyFirstUnprivilegedPort)))
        return false;
    if (!requesterDomain)
        requesterDomain = "";
    // Names are vetted before any pattern is tried, because "*" would match whatever it is given.
    if (kind == kGrantHeaders && headerNames) {
        for (const ZinthString& name : *headerNames) {
            if (!isSafeHeaderName(name.buffer()))
                return false;
        }
    }
    for (const PolicyGrant* grant = kind == kGrantAccess ? m_accessGrants : m_headerGrants; grant;
         grant = grant->next) {
        if (insecure && !grant->allowsInsecure)
            continue;
        if (port != 0) {
            bool inRange = false;
            for (const PolicyPortRange* range = grant->ports; range && !inRange; range = range->next)
                inRange = range->any || (port >= range->low && port <= range->high);
            if (!inRange)
                continue;
        }
        bool headersMatch = true;
        if (headerNames) {
            // Every requested header needs a matching pattern in this grant. If one grant lists
            // X-A and another X-B, a request carrying both is refused.
            for (const ZinthString& name : *headerNames) {
                bool matched = false;
                for (const PolicyHeaderName* pattern = grant->headers; pattern && !matched; pattern = pattern->next)
                    matched = headerPatternMatches(pattern->pattern.buffer(), name.buffer());
                if (!matched) {
                    headersMatch = false;
                    break;
                }
            }
        }
        if (!headersMatch)
            continue;
        if (domainPatternMatches(grant->domain.buffer(), requesterDomain))
            return true;
    }
    return false;
}

// The target goes through the same escape decoding as the directory did in urlDirectory(), so both
// are compared in one form. A URL whose dot segments cannot be resolved is not covered.
bool PolicyFile::covers(const char* url) const
{
    ZinthString decoded;
    decodeDotAndSlashEscapes(url, decoded);
    ZinthString normalized;
    if (!normalizeDotDotSegments(decoded.buffer(), normalized))
        return false;
    ZinthString candidate;
    stripDefaultPort(normalized.buffer(), candidate);
    candidate.appendChar('/');
    const int directoryLength = m_directory.length();
    if (candidate.length() < directoryLength
        || compareNoCaseN(candidate.buffer(), m_directory.buffer(), directoryLength) != 0)
        return false;
    const char* rest = candidate.buffer() + directoryLength;
    if (m_isSocket)
        return *rest == ':' || *rest == '/';  // the host must end where the directory does
    // Servers that take '\' as a separator, or overlong and %u forms of
    // dots, would serve a path that climbs out of the directory from outside
    // it; such a target is not covered.
    const std::string path(rest, std::strcspn(rest, "?#"));
    return !urlPathClimbsAboveRoot(path.c_str(), false);
}

// ---- Free functions

ZinthString policyFileLocation(const char* url, int form)
{
    if (!url)
        return ZinthString("");
    const char* scheme = std::strstr(url, "://");
    if (form != 0 || !scheme)
        return ZinthString(url);
    const char* slash = std::strchr(scheme + 3, '/');
    ZinthString location;
    location.assign(url, slash ? static_cast<int>(slash - url) : -1);
    location.append(kMasterPolicyPath);
    return location;
}

ZinthString urlDirectory(const char* url)
{
    ZinthString decoded;
    decodeDotAndSlashEscapes(url ? url : "", decoded);
    const char* text = decoded.buffer() ? decoded.buffer() : "";
    const char* scheme = std::strstr(text, "://");
    const char* start = scheme ? scheme + 3 : text;
    const char* end = start + std::strcspn(start, "?#");
    const char* lastSlash = nullptr;
    for (const char* p = start; p < end; ++p) {
        if (*p == '/')
            lastSlash = p;
    }
    ZinthString directory;
    if (lastSlash) {
        directory.assign(text, static_cast<int>(lastSlash + 1 - text));
    } else {
        directory.assign(text, static_cast<int>(end - text));
        directory.appendChar('/');
    }
    return directory;
}

// A quick test that stops at the first tag, which must be the root name in exact case. Unlike
// parse(), it returns true when the text ends or breaks off before that tag.
bool looksLikePolicyFile(const char* text)
{
    XMLTokenizer tokenizer;
    tokenizer.init(text ? text : "", kPolicyTextVersion, false, true, true);
    XMLToken token;
    bool first = true;
    for (;;) {
        if (tokenizer.nextToken(token, kXMLNamedEntities) != 0)
            return true;  // the text may still be arriving
        const bool bomText = first && token.type() == XMLTOKEN_TEXT && isBomOnlyText(token.text());
        first = false;
        switch (token.type()) {
        case XMLTOKEN_DECLARATION:
        case XMLTOKEN_DOCTYPE:
            continue;
        case XMLTOKEN_TAG:
            return std::strcmp(token.text(), kPolicyRoot) == 0;
        default:
            if (bomText)
                continue;
            return false;
        }
    }
}

bool parseSocketPolicyUrl(const char* url, ZinthString& host, int32_t& port)
{
    const char* rest = matchPrefixNoCase(url, kSocketPolicyScheme);
    if (!rest)
        return false;
    const char* colon = std::strchr(rest, ':');
    if (!colon)
        return false;
    // The outputs are assigned only after every check has passed, so on failure the caller's host
    // and port keep their values.
    ZinthString name;
    name.assign(rest, static_cast<int>(colon - rest));
    if (!isHostName(name.buffer()) && !isIPv4Address(name.buffer()))
        return false;
    const char* digits = colon + 1;
    int32_t value = 0;
    const char* end = readSaturatedDecimal(digits, &value);
    // The three kinds of refusal are a missing number, anything after the digits, such as a path,
    // and a port outside 1 to 65535.
    if (end == digits || *end != '\0' || value < 1 || value > kHighestPort)
        return false;
    host = name;
    port = value;
    return true;
}

bool isHostName(const char* text)
{
    if (!text || !*text)
        return false;
    const size_t length = std::strlen(text);
    if (text[0] == '.' || text[length - 1] == '.' || std::strstr(text, ".."))
        return false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // One letter or hyphen is enough to tell a name from a dotted number, which is left to
        // isIPv4Address().
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')
            return true;
    }
    return false;
}

bool isIPv4Address(const char* text)
{
    if (!text)
        return false;
    int groups = 0;
    int digits = 0;
    int value = 0;
    for (const char* p = text;; ++p) {
        if (*p == '.' || *p == '\0') {
            if (digits < 1 || digits > 3 || value >= 256)
                return false;
            ++groups;
            if (*p == '\0')
                return groups == 4;
            digits = 0;
            value = 0;
        } else if (isDigit(*p)) {
            // Further digits are counted but not added, so a long run cannot overflow the value
            // and is still refused by its count.
            ++digits;
            if (digits <= 3)
                value = value * 10 + (*p - '0');
        }
    }
}

// Null and empty text compare as equal, and case is ignored.
bool policyTextEquals(const ZinthString& text, const char* other)
{
    return equalsNoCase(text.buffer() ? text.buffer() : "", other ? other : "");
}

bool isHeaderNameChar(int c)
{
    // Star, comma and colon are left out because parseHeaderNames() relies on them to end an item:
    // the comma separates, the star closes a prefix, and the colon makes the list invalid.
    return c >= 0x21 && c <= 0x7E && c != '*' && c != ',' && c != ':';
}

bool isBomOnlyText(const char* text)
{
    if (!text)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Recognises the UTF-8 mark and both UTF-16 marks. The tests run left to right and stop at the
    // first mismatch, so a shorter text is never read past its terminator.
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    else if ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))
        p += 2;
    else
        return false;
    for (; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    }
    return true;
}
