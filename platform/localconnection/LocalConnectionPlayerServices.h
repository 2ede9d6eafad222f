// What local connections ask of the core player, which is built in a
// higher layer and derives from this class (tests implement it with fakes).
#pragma once

#include <cstdint>

namespace Krgc {
class GC;
}

class ClassicPlayer;
class LocalConnectionManager;
class SecurityPlayerServices;

class LocalConnectionPlayerServices {
public:
    // The player's manager of a kind (global, per user), null until made.
    virtual LocalConnectionManager*& localConnectionManagerSlot(bool perUser) = 0;
    // The player's collector: a registration that does not fit is tried
    // again after the collector has freed dead listeners.
    virtual Krgc::GC* localConnectionCollector() = 0;
    // The player's sandbox state (active context, domain reduction, file
    // manager).
    virtual SecurityPlayerServices& localConnectionSecurity() = 0;
    // The time of the last local connection activity (elapsed milliseconds).
    virtual void setLastLocalConnectionTime(double milliseconds) = 0;
    // Files a local-with-file access notice of a delivered message with the
    // security context table.
    virtual void reportLocalConnectionAccess(const char* localPath, const char* remotePath, int32_t receiverType,
                                             int32_t localVersion, int32_t remoteVersion) = 0;

    // ---- What classic LocalConnection objects read of the player
    virtual ClassicPlayer& localConnectionClassicPlayer() = 0;
    // The networking permission (2: none).
    virtual int32_t localConnectionNetworking() = 0;
    // Writes a message of the player's diagnostic log at the error level.
    virtual void logLocalConnectionDiagnostic(int32_t messageId) = 0;

protected:
    ~LocalConnectionPlayerServices() = default;
};
