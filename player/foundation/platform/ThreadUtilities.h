// Small thread services: sleeping, yielding and the processor count.
#pragma once

// The longest time-out the player's waits measure on the elapsed clock
// (2^30 ms, about 12 days): deadlines further out could not be ordered
// across the clock's wrap.
constexpr int kLongestWaitMs = 1 << 30;

// Blocks the calling thread for the milliseconds (nothing for 0 or less).
// The sleep runs on the system's monotonic clock and resumes after signals.
void sleepMilliseconds(int milliseconds);

// Gives up the processor to another ready thread.
void yieldThread();

// The processors online; at least 1.
int getProcessorCount();
