// The real core with the operations its embedder must supply: the API
// version of the running content is whatever the test sets, and interrupts
// and stack overflows are counted instead of raised.
#pragma once

#include "vm/core/AvmCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

class TestAvmCore final : public AvmCore {
public:
    explicit TestAvmCore(Krgc::GC* gc) : AvmCore(gc) {}

    uint32_t getApiVersionBits() override { return apiVersionBits; }
    // The debugger and profiler a start (initBuiltinPool) makes: those the
    // test set (the core deletes the profiler), and the flags it was given.
    Debugger* createDebugger(int32_t flags) override
    {
        debuggerFlags = flags;
        return debuggerToCreate;
    }
    Profiler* createProfiler() override { return profilerToCreate; }
    void handleInterrupt(Toplevel*, int32_t) override { ++interrupts; }
    void stackOverflow(Toplevel*) override { ++stackOverflows; }
    void setStackLimit() override
    {
        if (stackLimitCalls)
            ++*stackLimitCalls;
    }

    // Records the API configuration the player records.
    void configurePlayerApiVersions();

    using AvmCore::internLatin1;
    String* internLatin1(std::string_view text)
    {
        return internLatin1(text.data(), static_cast<int32_t>(text.size()));
    }

    // The table's message of id, or the one a test set for it (nullopt: no
    // message at all).
    String* getErrorMessage(int32_t id) override
    {
        const auto set = errorMessages.find(id);
        if (set == errorMessages.end())
            return AvmCore::getErrorMessage(id);
        return set->second ? internLatin1(*set->second) : nullptr;
    }

    uint32_t apiVersionBits = 0;
    Debugger* debuggerToCreate = nullptr;
    Profiler* profilerToCreate = nullptr;
    std::optional<int32_t> debuggerFlags;
    // Messages that stand in for the table's, by id.
    std::map<int32_t, std::optional<std::string>> errorMessages;
    int interrupts = 0;
    int stackOverflows = 0;
    // Counts the calls of setStackLimit while set.
    int* stackLimitCalls = nullptr;
};

}  // namespace tolvane
