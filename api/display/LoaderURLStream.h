// The URL transfer behind Loader.load. Its notifications go to two owners:
// the movie that receives the bytes and the Loader that turns the outcome
// into events on its LoaderInfo. It decides whether a security decision
// must be taken before the transfer starts, and maps every end of the
// transfer (finished, failed, refused, cancelled) to at most one report.
//
// The loader is held by one counted reference (the stream is a collector
// root over itself) that detach clears: every ending goes through detach or
// the closed flag, so no path can leak the loader or release it twice.
#pragma once

#include "player/core/loading/URLStreamBase.h"
#include "vm/gc/RCPtr.h"

namespace tolvane {

class LoaderObject;

class LoaderURLStream final : public URLStreamBase {
public:
    // openState values.
    static constexpr int32_t kNotOpened = 0;
    static constexpr int32_t kOpened = 1;
    static constexpr int32_t kFinished = 2;

    LoaderURLStream(Krgc::GC* gc, URLTransport* transport, ScriptPlayer* movie, LoaderObject* loader);
    ~LoaderURLStream() noexcept(false) override;

    int32_t startTransfer() override;
    void reportPolicyRefusal(const char* name) override;
    int32_t onOpen() override;
    void onData(const uint8_t* data, int32_t length) override;
    void finishLoad(intptr_t x, intptr_t y) override;
    void failLoad(intptr_t x, intptr_t y) override;
    void onResponse(int32_t length, intptr_t x) override;
    void onSecurityDecision(SecurityCallbackData* decision, bool granted) override;

    // The loader forgets the stream (keeping its HTTP status), the counted
    // reference is dropped, the stream is closed and its transfer cancelled.
    void detach();

    LoaderObject* loader() const { return m_loader.value(); }
    LoaderObject* ownerLoader() const override { return loader(); }
    int32_t openState() const { return m_openState; }

private:
    Krgc::RCPtr<LoaderObject*> m_loader;
    int32_t m_openState = kNotOpened;
    // What the pending decision was asked for: a flagged request body, a
    // load into the caller's security domain.
    static constexpr uint32_t kBodyFlagged = 1;
    static constexpr uint32_t kPolicyRequired = 2;
    uint32_t m_decisionFlags = 0;
};

}  // namespace tolvane
