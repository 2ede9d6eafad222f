// OsXLocalConnectionManager: a manager attached to the block of its kind
// through the process's segment registry, guarded by the kind's named
// semaphore. The lock is recursive per thread and per kind: nested locks
// only count, the outermost unlock posts the semaphore and the lock time is
// taken by the outermost lock. A manager that could not attach keeps no
// block for good: its lock then fails and local connections are
// unavailable to it.
#pragma once

#include "platform/localconnection/CoreLcdAccessor.h"
#include "platform/localconnection/LocalConnectionManager.h"

#include <memory>
#include <semaphore.h>

class OsXLocalConnectionManager final : public LocalConnectionManager {
public:
    OsXLocalConnectionManager(LocalConnectionPlayerServices* player, bool perUser);
    // Closes every connection under the lock, then detaches the block,
    // removes the segment when it is unused and closes the semaphore.
    ~OsXLocalConnectionManager() override;

    bool attached() const { return m_block.block() != nullptr; }
    bool perUser() const { return m_perUser; }
    // The calling thread's lock count of a kind.
    static int32_t lockCount(bool perUser);

    int32_t lock() override;
    int32_t unlock() override;
    uint32_t lockTime() override { return m_lockTime; }
    int32_t staleMilliseconds() override;

    int32_t findVersion(const char* name, int32_t callerType) override { return m_block.findVersion(name, callerType); }
    int32_t listNames(const char* prefix, const char* suffix, std::unique_ptr<const char*[]>* names) override
    {
        return m_block.listNames(prefix, suffix, names);
    }
    int32_t unregisterName(const char* name, int32_t callerType) override
    {
        return m_block.unregisterName(name, callerType);
    }
    int32_t registerName(const char* name, int32_t callerType, int32_t registrantType, char versionChar) override
    {
        return m_block.registerName(name, callerType, registrantType, versionChar);
    }
    int32_t readTargetName(char* buffer, size_t size) override { return m_block.readTargetName(buffer, size); }
    int32_t postMessage(const uint8_t* bytes, uint32_t length, int32_t senderVersion, int32_t builtFor,
                        int32_t senderType) override
    {
        return m_block.postMessage(bytes, length, senderVersion, builtFor, senderType);
    }
    void clearMessage() override { m_block.clearMessage(); }
    int32_t expireMessage() override { return m_block.expireMessage(); }
    int32_t peekMessage(const uint8_t** bytes, uint32_t* length) override { return m_block.peekMessage(bytes, length); }

private:
    // The block part: its lock time and staleness are the manager's.
    class BlockPart final : public CoreLcdAccessor {
    public:
        explicit BlockPart(OsXLocalConnectionManager& owner) : m_owner(owner) {}
        int32_t lock() override { return m_owner.lock(); }
        int32_t unlock() override { return m_owner.unlock(); }
        uint32_t lockTime() override { return m_owner.lockTime(); }
        int32_t staleMilliseconds() override { return m_owner.staleMilliseconds(); }

    private:
        OsXLocalConnectionManager& m_owner;
    };

    void attach();
    void detach();

    BlockPart m_block;
    uint32_t m_lockTime = 0;
    sem_t* m_semaphore = nullptr;
    std::unique_ptr<int32_t> m_idHolder;
    bool m_perUser;
};
