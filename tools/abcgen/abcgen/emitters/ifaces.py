"""The interface binding functions of a block (NAME.ifaces.cpp).

One function per class that implements an interface method (a subclass gets
its own copy even when it maps as its base does), stored in the descriptor's
class hooks: interface-method number -> dispatch id of the trait of the same
name and kind in the class or its nearest base, the number compared as
unsigned, -1 for every other number.
"""

from .cppfile import CppFile, block_file

_PURPOSE = """The interface binding functions of the block's classes: interface-method number
to dispatch id, -1 for a number the class does not implement."""


def _runs(pairs):
    """Consecutive numbers that map to consecutive ids, as (first number, last number, first id)."""
    runs = []
    for number, disp in pairs:
        if runs and runs[-1][1] + 1 == number and runs[-1][2] + (number - runs[-1][0]) == disp:
            runs[-1][1] = number
        else:
            runs.append([number, number, disp])
    return runs


def binding_function(cls, pairs):
    lines = [f"// {cls.name}", f"int32_t generated::interfaces{cls.index}(int32_t number)", "{",
             "    const uint32_t n = static_cast<uint32_t>(number);"]
    for first, last, disp in _runs(pairs):
        if first == last:
            lines.append(f"    if (n == {first}u) {{")
            lines.append(f"        return {disp};")
        else:
            lower = f"n >= {first}u && " if first else ""
            lines.append(f"    if ({lower}n <= {last}u) {{")
            offset = f" - {first}u" if first else ""
            lines.append(f"        return static_cast<int32_t>(n{offset}) + {disp};")
        lines.append("    }")
    lines += ["    return -1;", "}"]
    return "\n".join(lines)


class IfacesEmitter:
    name = "ifaces"
    binary = False
    suffix = "ifaces.cpp"

    @staticmethod
    def emit(block):
        f = CppFile(block, _PURPOSE)
        f.include(block_file(block, "ids.h"))
        f.system("cstdint")
        for cls in block.classes:
            pairs = block.interface_bindings(cls) if not cls.interface else []
            if pairs:
                f.add(binding_function(cls, pairs))
                f.add()
        return f.render()
