// ExternalCallback: a function a movie registered by name for its host to
// call through ExternalInterface. Each callback is a root of the collector
// over itself (it lives in the fixed-size heap, zero-filled) and counts its
// function while it holds it.
//
// ExternalCallbackAS2 is the classic form: it remembers the timeline that
// registered it and calls the function for that timeline. The ActionScript
// 3 form belongs to the ExternalInterface class.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstddef>

class ClassicPlayer;
class ScriptThread;
class SecurityContext;

namespace Krgc {
class RCObject;
}

class ExternalCallback : public Krgc::GCRoot {
public:
    // Copies name; counts function (when there is one).
    ExternalCallback(ClassicPlayer* player, const char* name, SecurityContext* context, Krgc::RCObject* function);
    ~ExternalCallback() override;
    ExternalCallback(const ExternalCallback&) = delete;
    ExternalCallback& operator=(const ExternalCallback&) = delete;

    // Zero-filled memory of the fixed-size heap, given back by delete.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // Runs the function with the host's request (a text in the value
    // format); its answer as a new text (Krgc::systemAlloc) the caller
    // frees.
    virtual char* call(const char* request) = 0;
    virtual bool isAS3() const { return false; }

    ClassicPlayer* player;
    // Owned (Krgc::systemAlloc).
    char* name;
    SecurityContext* securityContext;
    Krgc::RCObject* function;
    ExternalCallback* next = nullptr;
};

class ExternalCallbackAS2 final : public ExternalCallback {
public:
    ExternalCallbackAS2(ClassicPlayer* player, const char* name, SecurityContext* context, Krgc::RCObject* function,
                        ScriptThread* timeline)
        : ExternalCallback(player, name, context, function), timeline(timeline) {}

    // The request as the one argument, no this object, for the registering
    // timeline; queued actions run; the result as text.
    char* call(const char* request) override;

    // The calling timeline of the registering call.
    ScriptThread* timeline;
};
