"""Names visible to declarations: package-level classes and namespaces of all loaded blocks."""

from .errors import LayoutFault


class Symbol:
    __slots__ = ("kind", "package", "name", "visibility", "block", "target", "where")

    def __init__(self, kind, package, name, visibility, block, target, where):
        self.kind = kind              # "class" or "namespace"
        self.package = package
        self.name = name
        self.visibility = visibility  # public, internal or private (block-private)
        self.block = block
        self.target = target          # ClassModel or model.Namespace
        self.where = where

    def qualified(self):
        return f"{self.package}.{self.name}" if self.package else self.name


class Context:
    """Where a name is written: the block, the package and its imports."""

    def __init__(self, block, package, imports):
        self.block = block
        self.package = package
        self.imports = imports


class SymbolTable:
    def __init__(self):
        self._by_name = {}   # (kind, name) -> [Symbol]

    def add(self, symbol):
        entries = self._by_name.setdefault((symbol.kind, symbol.name), [])
        for other in entries:
            if other.package == symbol.package and other.block is symbol.block:
                raise LayoutFault(f"{symbol.kind} {symbol.qualified()} is declared twice "
                                  f"(first at {other.where})", symbol.where)
        entries.append(symbol)

    @staticmethod
    def visible(symbol, ctx):
        if symbol.visibility == "public":
            return True
        if symbol.block is not ctx.block:
            return False
        return symbol.visibility == "private" or symbol.package == ctx.package

    def resolve(self, kind, dotted, ctx, where):
        """The symbol a written name stands for, by the lookup order of the language.

        A qualified name is looked up in its package.  A simple name is looked
        up in the current package, then in the imported names, then in the
        top-level package; failing all of these, a name that exactly one
        loaded block defines publicly is taken, so that declarations can be
        written with the short names that the class documentation uses.
        """
        if "." in dotted:
            package, name = dotted.rsplit(".", 1)
            found = [s for s in self._by_name.get((kind, name), ())
                     if s.package == package and self.visible(s, ctx)]
            return self._one(found, kind, dotted, where)
        name = dotted
        candidates = [s for s in self._by_name.get((kind, name), ()) if self.visible(s, ctx)]
        for step in (
            lambda s: s.package == ctx.package,
            lambda s: f"{s.package}.{name}" in ctx.imports or f"{s.package}.*" in ctx.imports,
            lambda s: s.package == "",
        ):
            found = [s for s in candidates if step(s)]
            if found:
                return self._one(found, kind, dotted, where)
        return self._one(candidates, kind, dotted, where)

    @staticmethod
    def _one(found, kind, dotted, where):
        if not found:
            raise LayoutFault(f"unknown {kind} {dotted}", where)
        if len(found) > 1:
            names = ", ".join(sorted(f"{s.qualified()} ({s.where})" for s in found))
            raise LayoutFault(f"{kind} name {dotted} is ambiguous: {names}", where)
        return found[0]

    def find_public(self, kind, package, name):
        for s in self._by_name.get((kind, name), ()):
            if s.package == package and s.visibility == "public":
                return s
        return None
