"""The movie's description: a TOML file read with tomllib, with the line of every fact.

tomllib gives values without positions, so the text is also scanned for its
table headers and keys: the k-th [[a.b]] header under the current [[a]]
element is element k of that array, as TOML defines it. Every value is then
reached through a Node, which knows its path and so the line it was written
on; a refusal names that line.
"""

import tomllib

from errors import DescriptionError


def _code_part(line):
    """The line without its comment, and the change of bracket depth outside strings."""
    depth = 0
    out = []
    quote = None
    i = 0
    while i < len(line):
        ch = line[i]
        if quote:
            out.append(ch)
            if quote == '"' and ch == "\\":
                if i + 1 < len(line):
                    out.append(line[i + 1])
                i += 2
                continue
            if ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
            out.append(ch)
        elif ch == "#":
            break
        else:
            if ch in "[{":
                depth += 1
            elif ch in "]}":
                depth -= 1
            out.append(ch)
        i += 1
    return "".join(out), depth


def _header_parts(name):
    return tuple(p.strip().strip('"') for p in name.split("."))


def scan_lines(text):
    """{path: line}: a path names a table (with array indices) or a key in it."""
    lines = {}
    current = {}  # resolved array path -> index of its last element
    table = ()
    depth = 0
    for number, raw in enumerate(text.splitlines(), start=1):
        code, delta = _code_part(raw)
        stripped = code.strip()
        if depth == 0 and stripped.startswith("["):
            is_array = stripped.startswith("[[")
            name = stripped[2:-2] if is_array else stripped[1:-1]
            parts = _header_parts(name)
            resolved = ()
            for i, part in enumerate(parts):
                resolved += (part,)
                if is_array and i == len(parts) - 1:
                    index = current.get(resolved, -1) + 1
                    current[resolved] = index
                    resolved += (index,)
                elif resolved in current:
                    resolved += (current[resolved],)
            table = resolved
            lines.setdefault(table, number)
            continue
        if depth == 0 and "=" in stripped:
            key = stripped.split("=", 1)[0].strip()
            path = table + _header_parts(key)
            lines.setdefault(path, number)
        depth += delta
    return lines


class Node:
    """A table or array of the description with its path; get() and items give Nodes or values."""

    def __init__(self, description, value, path):
        self.d = description
        self.value = value
        self.path = path

    def line(self, key=None):
        return self.d.line_of(self.path + ((key,) if key is not None else ()))

    def fail(self, message, key=None):
        raise DescriptionError(self.d.path, self.line(key), message)

    def has(self, key):
        return key in self.value

    def get(self, key, default=None, kind=None):
        if key not in self.value:
            return default
        v = self.value[key]
        if kind is None:
            return v
        if kind is float and isinstance(v, int) and not isinstance(v, bool):
            return float(v)
        if isinstance(v, bool) and kind is not bool or not isinstance(v, kind):
            self.fail("%s must be a %s, not %r" % (key, kind.__name__, v), key)
        return v

    def need(self, key, kind=None):
        if key not in self.value:
            self.fail("%s is missing" % key)
        return self.get(key, kind=kind)

    def number(self, key, default=None):
        v = self.value.get(key, default)
        if v is None:
            if default is None and key not in self.value:
                self.fail("%s is missing" % key)
            return v
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            self.fail("%s must be a number, not %r" % (key, v), key)
        return v

    def table(self, key):
        v = self.value.get(key)
        if v is None:
            return None
        if not isinstance(v, dict):
            self.fail("%s must be a table" % key, key)
        return Node(self.d, v, self.path + (key,))

    def tables(self, key):
        """The elements of an array of tables ([[key]]), as Nodes."""
        v = self.value.get(key, [])
        if not isinstance(v, list) or any(not isinstance(e, dict) for e in v):
            self.fail("%s must be an array of tables" % key, key)
        return [Node(self.d, e, self.path + (key, i)) for i, e in enumerate(v)]

    def check_keys(self, allowed):
        for key in self.value:
            if key not in allowed:
                self.fail("unknown key %s (known: %s)" % (key, ", ".join(sorted(allowed))), key)


class Description:
    def __init__(self, path, text):
        self.path = path
        try:
            self.data = tomllib.loads(text)
        except tomllib.TOMLDecodeError as e:
            # tomllib's message ends with "(at line N, column M)".
            raise DescriptionError(path, _decode_line(str(e)), str(e)) from None
        self.lines = scan_lines(text)
        self.root = Node(self, self.data, ())

    @staticmethod
    def load(path):
        with open(path, encoding="utf-8") as f:
            return Description(path, f.read())

    def line_of(self, path):
        """The line of a path, or of its nearest ancestor written in the text."""
        while path:
            if path in self.lines:
                return self.lines[path]
            path = path[:-1]
        return 1


def _decode_line(message):
    marker = "at line "
    at = message.rfind(marker)
    if at < 0:
        return None
    digits = ""
    for ch in message[at + len(marker):]:
        if not ch.isdigit():
            break
        digits += ch
    return int(digits) if digits else None
