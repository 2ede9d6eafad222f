// ExternalScriptHost: what the player asks of the page or application that
// hosts it for ExternalInterface. A host bridge implements it; this
// platform's host (nullHost) answers nothing.
#pragma once

class ExternalScriptHost {
public:
    virtual ~ExternalScriptHost() = default;

    // The host's answer to a call-out request, or to a script it evaluated,
    // as a new text (Krgc::systemAlloc) the caller frees; null for none.
    virtual char* hostCallOut(const char* request) = 0;
    virtual char* hostEvaluate(const char* script) = 0;
    // A callback of that name was registered.
    virtual void hostAddCallback(const char* name) = 0;
    // The id of the player's object in the host as a new text, or null.
    virtual char* objectID() = 0;
    // Whether a container with a script engine answers: none does here.
    virtual bool isAvailable() { return false; }

    // The host of this platform: no answer, no object id.
    static ExternalScriptHost* nullHost();
};
