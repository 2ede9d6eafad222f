#include "tests/support/shaders/IrProgram.h"
