// The leak checker of the sanitizer build skips what fontconfig keeps for
// the process: the library loads its configuration once (on the first
// device-font lookup) and holds it until exit, and a movie's input field
// with a device font reaches it. The recorded stacks of those allocations
// end inside the library, so the library is named as a whole; the text
// services' own patterns and font sets are checked by their own programs.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
