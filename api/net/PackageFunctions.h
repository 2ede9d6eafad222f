// The natives of the API's package-level functions, one "script" class per
// package: each receives the global object of the script that declares it
// and reaches its toplevel, core and player from there.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <vector>

class CorePlayer;
class SecurityCallbackData;
class SecurityContext;

namespace tolvane {

class ClassClosure;
class SenderURLStream;
class PlayerToplevel;
class ScriptObject;
class String;
class URLRequestObject;

// A request that navigateToURL or sendToURL hands to the player: recorded by
// the sink, never opened by these natives.
struct PackageUrlRequest {
    std::string url;
    // The window of a navigation; empty for a send.
    std::string target;
    std::string method;
    std::vector<uint8_t> data;
    bool hasData = false;
    // The header block: the content type on its first line, then one
    // "name: value" line per header; empty without headers.
    std::string headers;
    // The request's content type (sent with a body).
    std::string contentType;
    // 2 with post data, 1 otherwise.
    uint32_t flags = 1;
    SecurityContext* securityContext = nullptr;
    bool allowScriptCalls = false;
};

// Where navigations and sends go. The player's request queue connects here;
// false means the request could not be queued.
// A request that needs a security decision first reaches the sink only once
// the decision has allowed it.
class PackageUrlRequestSink {
public:
    virtual ~PackageUrlRequestSink() = default;
    virtual bool navigateToURL(const PackageUrlRequest& request) = 0;
    virtual bool sendToURL(const PackageUrlRequest& request) = 0;
    // The player's script-call flag, which the navigation scheme check takes.
    virtual bool scriptCallFlag() const = 0;
};

// The sink of the process (null: none, and requests cannot be queued).
void setPackageUrlRequestSink(PackageUrlRequestSink* sink);
PackageUrlRequestSink* packageUrlRequestSink();

// Raises the SecurityError of a sandbox violation kind (2 to 11) with the
// three texts; any other kind returns.
void throwSecurityViolation(PlayerToplevel* toplevel, int32_t kind, const char* first, const char* second,
                            const char* third);

// text escaped for a URL: ASCII letters and digits kept, a space as "+" when
// asked, every other byte as "%XX".
std::string urlEscapeText(const char* text, int32_t version, bool spaceAsPlus, bool useCodePage);
// escapeMultiByte's escaped text of UTF-8 bytes, by the running player's
// version and code page rule.
std::string escapeMultiByteText(ScriptObject* self, const char* utf8);
// Appends escapeMultiByte's escaped text of the string's UTF-8 bytes (up to
// its first zero character) to out, without a copy of the bytes where the
// player uses no code page and the string is 8-bit.
void appendEscapedMultiByte(ScriptObject* self, String* text, std::string& out);
// The percent escapes of text decoded as unescapeMultiByte does: a run of
// "%XX" escapes gives its bytes up to a decoded zero byte; a '%' without two
// hex digits is dropped with its one digit and the character after it.
std::string unescapeMultiByteText(const std::string& text);
// The same decoding of length bytes appended to out.
void appendUnescapedMultiByte(const char* text, size_t length, std::string& out);
// The string unescapeMultiByte makes of its decoded bytes: in the system code
// page where the player uses one, else UTF-8.
String* unescapedMultiByteString(ScriptObject* self, const std::string& decoded);
// The getTimer reading: now minus start as a wrapping 32-bit integer.
int32_t timerReading(int64_t nowMilliseconds, int64_t startMilliseconds);

struct ZinthUtilScript {
    static bool watson(ScriptObject* self, int32_t id);
    static void trace(ScriptObject* self, const Atom* rest, uint32_t count);
    static String* unescapeMultiByte(ScriptObject* self, String* value);
    static String* escapeMultiByte(ScriptObject* self, String* value);
    static int32_t getTimer(ScriptObject* self);
    static Atom getDefinitionByName(ScriptObject* self, String* name);
    static String* getAliasName(ScriptObject* self, Atom value);
};

struct ZinthNetScript {
    static void sendToURL(ScriptObject* self, URLRequestObject* request);
    static void navigateToURL(ScriptObject* self, URLRequestObject* request, String* window);
    static ClassClosure* getClassByAlias(ScriptObject* self, String* aliasName);
    static void registerClassAlias(ScriptObject* self, String* aliasName, ClassClosure* classObject);
    // The completions of the security decisions that navigations and sends
    // with headers or an upload wait for: an allowed navigation is queued
    // on the player, an allowed send is started; a refusal drops the
    // request silently (the script's call has returned long ago).
    static void navigateToURLDecided(SecurityCallbackData* data, int32_t decision);
    static void sendToURLDecided(SecurityCallbackData* data, int32_t decision);
};

struct ZinthDebuggerScript {
    static void enterDebugger(ScriptObject* self);
};

struct QuillanovaUtilScript {
    [[noreturn]] static Atom KrExecute(ScriptObject* self, String* command);
    [[noreturn]] static void KrEndCommand(ScriptObject* self, const Atom* rest, uint32_t count);
};

struct ZinthProfilerScript {
    static void showRedrawRegions(ScriptObject* self, bool on, uint32_t color);
    static void profile(ScriptObject* self, bool on);
};

// The redraw-region colour of the player's display list, and the flag that
// shows the regions (clearing it redraws everything).
void setRedrawRegionColor(CorePlayer* player, uint32_t argb);
void setShowRedrawRegions(CorePlayer* player, bool on);

}  // namespace tolvane
