// What the classic XML socket asks of the core player, which is built in a
// higher layer and derives from this class (tests implement it with fakes).
#pragma once

#include <string>
#include <vector>

class ClassicPlayer;
class SecurityCallbackData;
class SecurityPlayerServices;
class SocketRecord;

class XmlSocketPlayerServices {
public:
    virtual ClassicPlayer& xmlSocketClassicPlayer() = 0;
    // The player's sandbox state (contexts, URL request check, domain
    // reduction); its foundation() is the player the sockets are made for.
    virtual SecurityPlayerServices& xmlSocketSecurity() = 0;
    // The head of the player's list of connect attempts awaiting a result.
    virtual SocketRecord*& socketRecordList() = 0;
    // The player's URL security evaluation: fetches and applies the socket
    // policy, then completes the request (at once or later).
    virtual void evaluateXmlSocketSecurity(SecurityCallbackData* request) = 0;
    // The administrator's "DisableSockets" and the hosts "EnableSocketsTo"
    // lists.
    virtual bool socketsDisabled() = 0;
    virtual const std::vector<std::string>& socketHostsAllowed() = 0;
    // Whether the player has classic script calls switched off.
    virtual bool classicScriptCallsOff() = 0;

protected:
    ~XmlSocketPlayerServices() = default;
};
