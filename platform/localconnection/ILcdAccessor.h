// The operations on a local connection block, in the order of their slots.
// Every operation from findVersion on runs with the lock held; the caller
// takes and releases it (LocalConnectionManager).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ILcdAccessor {
public:
    // postMessage's answers.
    static constexpr int32_t kSlotBusy = 0;
    static constexpr int32_t kPostAccepted = 1;
    static constexpr int32_t kPostRefused = 2;

    virtual ~ILcdAccessor() = default;

    // The lock count after the call; 0: the lock is not held.
    virtual int32_t lock() = 0;
    virtual int32_t unlock() = 0;
    // The millisecond time the outermost lock was taken at.
    virtual uint32_t lockTime() = 0;
    // 0 without a visible registration; else its version (1 for a bare name).
    virtual int32_t findVersion(const char* name, int32_t callerType) = 0;
    // The number of names with the prefix and suffix (either may be null,
    // case ignored) and, in registry order, pointers to them in the block.
    virtual int32_t listNames(const char* prefix, const char* suffix, std::unique_ptr<const char*[]>* names) = 0;
    // 1 when a visible registration was removed, else 0.
    virtual int32_t unregisterName(const char* name, int32_t callerType) = 0;
    // 1 registered, 0 refused (visible already, or no room).
    virtual int32_t registerName(const char* name, int32_t callerType, int32_t registrantType, char versionChar) = 0;
    // 1 and the NUL-terminated target of the message in the slot, else 0.
    virtual int32_t readTargetName(char* buffer, size_t size) = 0;
    // kSlotBusy, kPostAccepted or kPostRefused.
    virtual int32_t postMessage(const uint8_t* bytes, uint32_t length, int32_t senderVersion, int32_t builtFor,
                                int32_t senderType) = 0;
    virtual void clearMessage() = 0;
    // 1 when a stale message was removed.
    virtual int32_t expireMessage() = 0;
    virtual int32_t staleMilliseconds() = 0;
    // 1 with the message bytes in the block and their length; else 0, null
    // and 0.
    virtual int32_t peekMessage(const uint8_t** bytes, uint32_t* length) = 0;
};
