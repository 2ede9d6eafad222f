/*
 * Shares one named semaphore per block kind among the managers of this process by counting its
 * users. The first open creates it and the last close removes it, both under one mutex, so each
 * successful open needs exactly one close. Waiting and posting use the handle without that mutex.
 */
#include "platform/localconnection/LcdSemaphore.h"

#include "platform/localconnection/LocalConnectionBlock.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace lcd {
namespace {

struct KindSemaphore {
    sem_t* handle = nullptr;
    int users = 0;
    std::string name;
    std::string nameOverride;
};

struct Semaphores {
    std::mutex mutex;
    KindSemaphore kinds[2];
};

Semaphores& semaphores()
{
    // Never deleted, so managers closed during static destruction still find the mutex and the
    // counts.
    static Semaphores* instance = new Semaphores;
    return *instance;
}

}  // namespace

sem_t* openSemaphore(bool perUser)
{
    Semaphores& all = semaphores();
    std::lock_guard<std::mutex> hold(all.mutex);
    KindSemaphore& kind = all.kinds[perUser ? 1 : 0];
    if (kind.users > 0) {
        ++kind.users;
        return kind.handle;
    }
    char name[kSemaphoreNameSize];
    semaphoreName(perUser, static_cast<uint32_t>(getuid()), name);
    // The chosen name is stored so that the last close unlinks the name that was opened, even if
    // the override has changed since.
    kind.name = kind.nameOverride.empty() ? std::string(name) : kind.nameOverride;
    const mode_t mode = perUser ? kPerUserPermissions : kGlobalPermissions;
    // A semaphore of the name left by another process is not ours: this
    // process's blocks are its own, and a count left at 0 would never rise.
    sem_t* handle = SEM_FAILED;
    // Another process can create the name between the unlink and the exclusive open; that gives
    // EEXIST and up to three attempts, while any other error ends the loop.
    for (int attempt = 0; attempt < 3 && handle == SEM_FAILED; ++attempt) {
        sem_unlink(kind.name.c_str());
        handle = sem_open(kind.name.c_str(), O_CREAT | O_EXCL, mode, 1u);
        if (handle == SEM_FAILED && errno != EEXIST)
            break;
    }
    // The user count is still 0 here, so the next open starts afresh.
    if (handle == SEM_FAILED)
        return nullptr;
    kind.handle = handle;
    kind.users = 1;
    return handle;
}

void closeSemaphore(bool perUser)
{
    Semaphores& all = semaphores();
    std::lock_guard<std::mutex> hold(all.mutex);
    KindSemaphore& kind = all.kinds[perUser ? 1 : 0];
    if (kind.users == 0 || --kind.users > 0)
        return;
    sem_close(kind.handle);
    sem_unlink(kind.name.c_str());
    kind.handle = nullptr;
}

bool waitSemaphore(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void postSemaphore(sem_t* semaphore)
{
    sem_post(semaphore);
}

void setSemaphoreNameForTesting(bool perUser, const char* name)
{
    Semaphores& all = semaphores();
    std::lock_guard<std::mutex> hold(all.mutex);
    all.kinds[perUser ? 1 : 0].nameOverride = name ? name : "";
}

}  // namespace lcd
