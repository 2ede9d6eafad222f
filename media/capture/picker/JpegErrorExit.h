// libjpeg ends a fatal error in error_exit, which must not return: the trap
// jumps back to the setjmp of the plain C-style frame that installed it
// (no C++ object with a destructor may live between the two, and no C++
// exception crosses libjpeg's frames). Messages are not printed.
//
//     JpegErrorExit trap;
//     info.err = JpegErrorExit::install(&trap);
//     if (setjmp(trap.jump)) { jpeg_destroy_...(&info); return false; }
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorExit {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;

    static jpeg_error_mgr* install(JpegErrorExit* trap)
    {
        jpeg_error_mgr* manager = jpeg_std_error(&trap->manager);
        manager->error_exit = [](j_common_ptr info) {
            std::longjmp(reinterpret_cast<JpegErrorExit*>(info->err)->jump, 1);
        };
        manager->output_message = [](j_common_ptr) {};
        return manager;
    }
};
