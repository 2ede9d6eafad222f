/*
 * Points libjpeg's error hooks at a JpegErrorTrap, which keeps the message text, counts messages
 * of negative level, drops the other levels, and leaves a fatal error through the caller's setjmp.
 */
#include "tests/support/media/JpegErrorTrap.h"

#include <cstring>

namespace mediatest {

namespace {

extern "C" void trapErrorExit(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

extern "C" void trapOutputMessage(j_common_ptr cinfo)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
}

extern "C" void trapEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++reinterpret_cast<JpegErrorTrap*>(cinfo->err)->warnings;
}

}  // namespace

jpeg_error_mgr* installJpegErrorTrap(JpegErrorTrap* trap)
{
    // This fills in the default hooks, format_message among them, which the traps call, so the
    // overrides must come after it.
    jpeg_std_error(&trap->manager);
    trap->manager.error_exit = trapErrorExit;
    trap->manager.output_message = trapOutputMessage;
    trap->manager.emit_message = trapEmitMessage;
    trap->warnings = 0;
    std::memset(trap->message, 0, sizeof trap->message);
    return &trap->manager;
}

}  // namespace mediatest
