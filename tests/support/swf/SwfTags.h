#pragma once

// Every tag helper, one function per tag, each with defaults.

#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTagCodes.h"
#include "tests/support/swf/SwfTextTags.h"
