// The owner of the tests' precompiled header: the test programs and test-helper
// libraries reuse the header this target precompiles.
#include "tests/support/TestPrecompiled.h"
