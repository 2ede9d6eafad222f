// CoreLcdAccessor: the block operations of ILcdAccessor over one attached
// block (the registry, the message slot and its expiry). The lock and its
// time belong to the manager that owns this part: lock, unlock, lockTime
// and staleMilliseconds stay abstract here.
//
// The registry and the slot are written by other players: every walk stops
// at the end of the registry even without a terminating empty string, and a
// message length above the slot is a broken message, cleared and refused.
#pragma once

#include "platform/localconnection/ILcdAccessor.h"

class CoreLcdAccessor : public ILcdAccessor {
public:
    // The block may be null (no block attached): every operation then
    // answers as with nothing registered and an empty slot.
    explicit CoreLcdAccessor(uint8_t* block = nullptr) : m_block(block) {}

    uint8_t* block() const { return m_block; }
    void setBlock(uint8_t* block) { m_block = block; }

    int32_t findVersion(const char* name, int32_t callerType) override;
    int32_t listNames(const char* prefix, const char* suffix, std::unique_ptr<const char*[]>* names) override;
    int32_t unregisterName(const char* name, int32_t callerType) override;
    int32_t registerName(const char* name, int32_t callerType, int32_t registrantType, char versionChar) override;
    int32_t readTargetName(char* buffer, size_t size) override;
    int32_t postMessage(const uint8_t* bytes, uint32_t length, int32_t senderVersion, int32_t builtFor,
                        int32_t senderType) override;
    void clearMessage() override;
    int32_t expireMessage() override;
    int32_t peekMessage(const uint8_t** bytes, uint32_t* length) override;

    // Writes the set-up words and an empty registry.
    static void setUpBlock(uint8_t* block);

private:
    // The position (from the registry start) of the registration of the name
    // visible to the caller type, or of the terminating empty string.
    uint32_t findRegistration(const char* name, int32_t callerType) const;
    // The position of the terminating empty string (the registry size when
    // a damaged registry has none).
    uint32_t registryEnd() const;
    // The length of the string at a position, stopping at the registry's end.
    uint32_t stringLength(uint32_t position) const;
    // The slot's length; a length above the slot clears the slot and reads 0.
    uint32_t checkedMessageLength();

    uint8_t* registry() const;

    uint8_t* m_block;
};
