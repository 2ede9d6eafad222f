// Forwarding header: see StringUtf16Buffer.h beside it.
#pragma once
#include "vm/values/strings/UnicodeCase.h"
