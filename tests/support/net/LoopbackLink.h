// The loopback link of the calling thread's network namespace, for tests
// that make network changes in a namespace of their own (unshare).
#pragma once

// Sets the link up or down; false with errno set when that is refused.
bool setLoopbackLinkUp(bool up);
