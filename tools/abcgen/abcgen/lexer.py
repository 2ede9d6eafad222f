"""Tokens of the declaration language.

Identifiers, numbers (decimal, hexadecimal, with fraction and exponent),
quoted strings with the usual escapes, and the punctuation of ActionScript
declarations; `.<` opens a type parameter, `...` marks a rest parameter and
`@` a project tag.  Comments are `// ...` and `/* ... */`.
"""

from dataclasses import dataclass

from .errors import Location, SyntaxFault

PUNCTUATION = ("...", ".<", "{", "}", "(", ")", "[", "]", ";", ":", ",", "=", ".", ">", "*", "@", "-")
_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "b": "\b", "f": "\f"}


@dataclass
class Token:
    kind: str      # "ident", "number", "string", "punct", "eof"
    value: object
    line: int
    text: str = ""


def _ident_start(ch):
    return ch.isalpha() or ch in "_$"


def _ident_part(ch):
    return ch.isalnum() or ch in "_$"


def tokenize(text, path):
    tokens = []
    i, line, n = 0, 1, len(text)

    def fail(message):
        raise SyntaxFault(message, Location(path, line))

    while i < n:
        ch = text[i]
        if ch == "\n":
            line += 1
            i += 1
        elif ch.isspace():
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                fail("unterminated comment")
            line += text.count("\n", i, end)
            i = end + 2
        elif _ident_start(ch):
            j = i
            while j < n and _ident_part(text[j]):
                j += 1
            tokens.append(Token("ident", text[i:j], line, text[i:j]))
            i = j
        elif ch.isdigit() or (ch == "." and i + 1 < n and text[i + 1].isdigit()):
            j = i
            if text.startswith(("0x", "0X"), i):
                j += 2
                while j < n and text[j] in "0123456789abcdefABCDEF":
                    j += 1
                if j == i + 2:
                    fail("hexadecimal number without digits")
                value = int(text[i:j], 16)
            else:
                while j < n and text[j].isdigit():
                    j += 1
                is_float = False
                if j < n and text[j] == "." and j + 1 < n and text[j + 1].isdigit():
                    is_float = True
                    j += 1
                    while j < n and text[j].isdigit():
                        j += 1
                if j < n and text[j] in "eE":
                    k = j + 1
                    if k < n and text[k] in "+-":
                        k += 1
                    if k < n and text[k].isdigit():
                        is_float = True
                        j = k
                        while j < n and text[j].isdigit():
                            j += 1
                value = float(text[i:j]) if is_float else int(text[i:j])
            if j < n and _ident_part(text[j]):
                fail(f"malformed number {text[i:j + 1]!r}")
            tokens.append(Token("number", value, line, text[i:j]))
            i = j
        elif ch in "\"'":
            quote, j, out = ch, i + 1, []
            while True:
                if j >= n or text[j] == "\n":
                    fail("unterminated string")
                c = text[j]
                if c == quote:
                    j += 1
                    break
                if c == "\\":
                    if j + 1 >= n:
                        fail("unterminated string")
                    e = text[j + 1]
                    if e in _ESCAPES:
                        out.append(_ESCAPES[e])
                        j += 2
                    elif e in "ux":
                        width = 4 if e == "u" else 2
                        digits = text[j + 2:j + 2 + width]
                        if len(digits) != width or any(d not in "0123456789abcdefABCDEF" for d in digits):
                            fail(f"bad \\{e} escape")
                        out.append(chr(int(digits, 16)))
                        j += 2 + width
                    else:
                        fail(f"unknown escape \\{e}")
                else:
                    out.append(c)
                    j += 1
            tokens.append(Token("string", "".join(out), line, text[i:j]))
            i = j
        else:
            for p in PUNCTUATION:
                if text.startswith(p, i):
                    tokens.append(Token("punct", p, line, p))
                    i += len(p)
                    break
            else:
                fail(f"unexpected character {ch!r}")
    tokens.append(Token("eof", None, line, "end of file"))
    return tokens
