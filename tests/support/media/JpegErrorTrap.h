#pragma once

// libjpeg reports a fatal error by calling error_exit, which must not return.
// The trap turns it into a longjmp back to the setjmp of a C-style wrapper
// whose frames hold no object with a destructor (no C++ exception crosses
// libjpeg's frames). Warnings are counted, not printed.
//
//     JpegErrorTrap trap;
//     cinfo.err = installJpegErrorTrap(&trap);
//     if (setjmp(trap.jump)) { ...clean up with jpeg_destroy, report trap.message... }

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace mediatest {

struct JpegErrorTrap {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    int warnings;
    char message[JMSG_LENGTH_MAX];
};

jpeg_error_mgr* installJpegErrorTrap(JpegErrorTrap* trap);

}  // namespace mediatest
