"""Errors of the declaration toolchain, each naming the file and line at fault."""


class Location:
    __slots__ = ("path", "line")

    def __init__(self, path, line):
        self.path = path
        self.line = line

    def __str__(self):
        return f"{self.path}:{self.line}"


class GenerationError(Exception):
    """A declaration cannot be turned into a block.  `where` is a `Location` or None."""

    def __init__(self, message, where=None):
        super().__init__(f"{where}: {message}" if where else message)
        self.where = where
        self.detail = message


class SyntaxFault(GenerationError):
    """The text of a declaration file does not follow the declaration grammar."""


class LayoutFault(GenerationError):
    """Declarations do not fit together, or drift from a pinned fact."""
