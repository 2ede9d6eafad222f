// Forwarding header: the player foundation's UTF-16 strings on this branch
// still name the virtual machine's string helpers by their paths before the
// values folder was split. Remove with this folder once they use the new ones.
#pragma once
#include "vm/values/strings/StringUtf16Buffer.h"
