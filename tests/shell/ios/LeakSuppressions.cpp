// The leak checker of the sanitizer build skips what fontconfig loses for
// the process: the library loads the system's configuration once (on the
// first device-font lookup, which a movie's input field with a device font
// reaches), and its configuration parser drops a block with no pointer left
// to it (a direct leak; FcFini at exit cannot give back what the library
// lost itself). The recorded stacks of those allocations end at the
// library's first frame (it is built without frame pointers, which the
// fast unwinder needs), so no function of it can be named without slow
// unwinding for the whole program: the library is named as a whole. The
// text services' own patterns and font sets are checked by their own
// programs.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
