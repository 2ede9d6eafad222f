"""The errors of the movie builder.

SwfError: a value the SWF format cannot carry (a field too narrow, a body
too long). DescriptionError: a fact of the movie's description that is wrong
or contradicts the application block; it names the file and line where the
fact is written, so the build log points at it.
"""


class MovieError(Exception):
    """Any failure of the movie builder."""


class SwfError(MovieError):
    pass


class DescriptionError(MovieError):
    def __init__(self, path, line, message):
        self.path = path
        self.line = line
        self.message = message
        super().__init__("%s:%s: %s" % (path, line if line else "?", message))
