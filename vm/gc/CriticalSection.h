// The mutex wrapper of the runtime and its players.
#pragma once

#include "vm/gc/PlatformCriticalSection.h"

class CriticalSection : public PlatformCriticalSection {};
