// What happens around a refused access: violation reports to the debugger,
// and the local-security dialog offered (once per player) when local content
// is refused.
#pragma once

#include <cstdint>

class SecurityContext;
class SecurityContextTable;

// Two trace records to the debugger, only while the player's violation
// report flag is set and a debugger is connected (never on this platform).
void reportSecurityViolation(SecurityContextTable* table, int code, const char* accessorUrl, const char* targetUrl);

// Offers the local-security dialog for an accessor refused by a target.
void notifyLocalAccessDenied(SecurityContextTable* table, SecurityContext* accessor, SecurityContext* target);
void showLocalSecurityDialog(SecurityContextTable* table, const char* accessorUrl, const char* target,
                             bool targetIsLocal, int32_t accessorVersion, int32_t targetVersion);
// Stores the path and the time under "localSecPath" and "localSecPathTime"
// and opens the settings page (when the player has a settings address).
void openLocalSecuritySettings(SecurityContextTable* table, const char* localPath);

// The page of the local-security settings and the target text passed as it
// is.
inline constexpr const char* kLocalSecuritySettingsPage = "local_security_";
inline constexpr const char* kUnknownTarget = "<unknown>";
