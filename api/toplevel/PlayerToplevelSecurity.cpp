// The one raiser of the sandbox SecurityErrors: a violation kind, as the
// core player's and the security contexts' decisions give it, becomes the
// error of that kind with its arguments picked from three texts.
#include "api/toplevel/PlayerToplevel.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/UrlResolution.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace tolvane {

namespace {

const char* networkingPermissionName(int32_t permission)
{
    switch (permission) {
    case CorePlayer::kNetworkingAll: return "all";
    case CorePlayer::kNetworkingInternal: return "internal";
    default: return "none";
    }
}

[[noreturn]] void throwSandboxError(PlayerToplevel* toplevel, int32_t id, std::initializer_list<std::string> args)
{
    AvmCore* core = toplevel->core();
    String* texts[3] = {nullptr, nullptr, nullptr};
    size_t i = 0;
    for (const std::string& arg : args) {
        if (i < 3) {
            texts[i++] = core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(arg.data()),
                                                 static_cast<int32_t>(arg.size()), false);
        }
    }
    ErrorClass::throwError(toplevel->securityErrorClass(), id, texts[0], texts[1], texts[2]);
}

}  // namespace

const char* PlayerToplevel::violationSchemeName(const char* url)
{
    static constexpr struct {
        const char* prefix;
        const char* name;
    } kSchemes[] = {{"http:", "http"}, {"https:", "https"}, {"ftp:", "ftp"}};
    if (url) {
        for (const auto& scheme : kSchemes) {
            if (strncasecmp(url, scheme.prefix, std::strlen(scheme.prefix)) == 0)
                return scheme.name;
        }
    }
    return "<unknown>";
}

void PlayerToplevel::throwSecurityViolation(int32_t kind, const char* first, const char* second, const char* third)
{
    const std::string a = first ? first : "";
    const std::string b = second ? second : "";
    const std::string c = third ? third : "";
    switch (kind) {
    case 2: throwSandboxError(this, 2193, {a, b, c});
    case 3: throwSandboxError(this, 2122, {a, b, c});
    case 4: throwSandboxError(this, 2123, {a, b, c});
    case 5: throwSandboxError(this, 2148, {b, c});
    case 6: throwSandboxError(this, 2028, {b, c});
    case 7: throwSandboxError(this, 2147, {c});
    case 8: {
        CorePlayer* player = playerCore()->corePlayer();
        throwSandboxError(this, 2146, {b, a, networkingPermissionName(player ? player->getAllowNetworking() : 0)});
    }
    case 9: {
        // The record is a local: it is released before the error unwinds.
        std::string port;
        {
            UrlResolution record;
            record.set(c.c_str(), nullptr, false);
            port = std::to_string(record.m_port);
        }
        throwSandboxError(this, 2156, {port, violationSchemeName(c.c_str()), b});
    }
    case 10: throwSandboxError(this, 2169, {a, c, b});
    case 11: throwSandboxError(this, 2176, {});
    default: return;
    }
}

}  // namespace tolvane
