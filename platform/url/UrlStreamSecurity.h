// The security identity a URL stream carries: the context of the content
// that asked for the load and what the load is, as far as the checks care
// (1 a script data load, 2 a movie load, 3 and 4 other classic loads). The
// record is a root over itself, so the context stays alive while the stream
// holds it; the stream owns the record and deletes it when it is released.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstdint>

class SecurityContext;

class UrlStreamSecurity : public Krgc::GCRoot {
public:
    static constexpr int32_t kKindScriptData = 1;
    static constexpr int32_t kKindMovie = 2;
    static constexpr int32_t kKindClassic = 3;
    static constexpr int32_t kKindClassicDecided = 4;

    UrlStreamSecurity(Krgc::GC* gc, SecurityContext* context, int32_t kind)
        : Krgc::GCRoot(gc), m_context(context), m_kind(kind)
    {
    }
    ~UrlStreamSecurity() override = default;

    SecurityContext* m_context;
    int32_t m_kind;
};
