#include "platform/localconnection/OsXLocalConnectionManager.h"

#include "platform/localconnection/LcdClock.h"
#include "platform/localconnection/LcdSemaphore.h"
#include "platform/localconnection/LocalConnectionBlock.h"
#include "platform/localconnection/SharedMemory.h"

#include <unistd.h>

namespace {

// The calling thread's lock counts, global and per user.
thread_local int32_t t_lockCount[2] = {0, 0};

}  // namespace

OsXLocalConnectionManager::OsXLocalConnectionManager(LocalConnectionPlayerServices* player, bool perUser)
    : LocalConnectionManager(player)
    , m_block(*this)
    , m_idHolder(std::make_unique<int32_t>(0))
    , m_perUser(perUser)
{
    // The thread's count is left as it is: another manager of the kind may
    // hold the lock on this thread now, and a count set back to 0 would
    // wait on the semaphore that manager holds.
    attach();
}

OsXLocalConnectionManager::~OsXLocalConnectionManager()
{
    closeAll();
    detach();
}

int32_t OsXLocalConnectionManager::lockCount(bool perUser)
{
    return t_lockCount[perUser ? 1 : 0];
}

void OsXLocalConnectionManager::attach()
{
    m_semaphore = lcd::openSemaphore(m_perUser);
    if (!m_semaphore)
        return;
    bool segmentMade = false;
    // Made while this thread holds the kind's lock (the managers of a kind
    // share its semaphore): the set-up is inside that hold already.
    const bool nested = lockCount(m_perUser) > 0;
    if (nested || lcd::waitSemaphore(m_semaphore)) {
        const int permissions = m_perUser ? lcd::kPerUserPermissions : lcd::kGlobalPermissions;
        const int32_t key = lcd::segmentKey(m_perUser, static_cast<uint32_t>(getuid()));
        const int32_t id = lcd::getSegment(key, static_cast<int32_t>(lcd::kBlockSize), lcd::kSegmentCreate | permissions);
        if (id > 0) {
            segmentMade = true;
            *m_idHolder = id;
            SegmentStatus status;
            lcd::controlSegment(id, lcd::kSegmentStatus, &status);
            const bool held = status.attachCount > 0;
            uint8_t* block = lcd::attachSegment(id, 0);
            if (block && !held)
                CoreLcdAccessor::setUpBlock(block);
            if (block && lcd::readWord(block, lcd::kMarkerOffset) != 1) {
                lcd::detachSegment(block);
                block = nullptr;
            }
            m_block.setBlock(block);
        }
        if (!nested)
            lcd::postSemaphore(m_semaphore);
    }
    if (attached())
        return;
    if (segmentMade)
        lcd::removeSegmentIfUnused(m_idHolder.get());
    lcd::closeSemaphore(m_perUser);
    m_semaphore = nullptr;
}

void OsXLocalConnectionManager::detach()
{
    if (!m_idHolder)
        return;
    // The detach and the removal run under the semaphore, so that a manager
    // attaching on another thread finds the segment either still set up or
    // gone, never freed between its two steps.
    const bool wait = m_semaphore && lockCount(m_perUser) == 0;
    const bool held = wait && lcd::waitSemaphore(m_semaphore);
    if (uint8_t* block = m_block.block()) {
        lcd::detachSegment(block);
        m_block.setBlock(nullptr);
    }
    lcd::removeSegmentIfUnused(m_idHolder.get());
    if (held)
        lcd::postSemaphore(m_semaphore);
    if (m_semaphore) {
        lcd::closeSemaphore(m_perUser);
        m_semaphore = nullptr;
    }
    m_idHolder.reset();
}

int32_t OsXLocalConnectionManager::lock()
{
    if (!m_block.block() || !m_idHolder)
        return 0;
    int32_t& count = t_lockCount[m_perUser ? 1 : 0];
    if (count > 0)
        return ++count;
    if (m_semaphore && lcd::waitSemaphore(m_semaphore)) {
        m_lockTime = lcd::getSystemMilliseconds();
        count = 1;
    } else {
        count = 0;
    }
    return count;
}

int32_t OsXLocalConnectionManager::unlock()
{
    if (!m_idHolder)
        return 0;
    int32_t& count = t_lockCount[m_perUser ? 1 : 0];
    // An unlock without a lock posts nothing: the semaphore would let two
    // holders in.
    if (count == 0)
        return 0;
    if (count < 2) {
        if (m_semaphore)
            lcd::postSemaphore(m_semaphore);
        count = 0;
    } else {
        --count;
    }
    return count;
}

int32_t OsXLocalConnectionManager::staleMilliseconds()
{
    return lcd::kStaleMilliseconds;
}
