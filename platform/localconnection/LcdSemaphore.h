// The named semaphore of each block kind. The block is a buffer of this
// process, so the semaphore only has to serialise the managers of this
// process: the first manager of a kind unlinks whatever semaphore of that
// name is left (one a crashed process left at 0 would block every lock
// forever) and creates it at 1; later managers of the kind share that
// handle; the last one closes and unlinks it. Any thread.
#pragma once

#include <semaphore.h>

namespace lcd {

// The kind's semaphore, opened for one more manager; null when it cannot be
// opened.
sem_t* openSemaphore(bool perUser);
// One manager fewer; the last closes and unlinks the semaphore.
void closeSemaphore(bool perUser);
// Waits (again after a signal); false when the wait failed.
bool waitSemaphore(sem_t* semaphore);
void postSemaphore(sem_t* semaphore);

// Replaces the name of a kind for the managers opened from now on (null:
// the kind's own name). Tests give a name sem_open refuses to see a manager
// that cannot attach.
void setSemaphoreNameForTesting(bool perUser, const char* name);

}  // namespace lcd
