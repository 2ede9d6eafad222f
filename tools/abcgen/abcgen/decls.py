"""The declaration tree: what a `*.asd` file says, before any resolution."""

from dataclasses import dataclass, field

MODIFIERS = ("public", "internal", "private", "protected", "final", "dynamic", "static",
             "override", "native")


@dataclass
class Tag:
    """A project tag `@name(args) { activation traits }`; never written into the block."""
    name: str
    args: list
    kwargs: dict
    block: list          # VarDecls of an activation, or None
    where: object

    def flag(self, word):
        return word in self.args


@dataclass
class Metadata:
    name: str
    items: list          # (key or None, value)
    where: object


@dataclass
class TypeExpr:
    name: str            # dotted name, "*" or "void"
    param: object        # TypeExpr of Vector.<T>, else None
    where: object

    def __str__(self):
        return f"{self.name}.<{self.param}>" if self.param else self.name


@dataclass
class Literal:
    kind: str            # int, number, string, true, false, null, undefined, name
    value: object
    where: object


@dataclass
class Param:
    name: str
    type: object         # TypeExpr or None (untyped)
    default: object      # Literal or None
    rest: bool
    where: object


def last_tag(tags, name):
    """The last tag of that name (a later tag overrides an earlier one), or None."""
    found = [t for t in tags if t.name == name]
    return found[-1] if found else None


@dataclass
class Definition:
    name: str
    modifiers: set
    namespace: str       # user namespace attribute (AS3 ...), or None
    tags: list
    metadata: list
    where: object

    def tag(self, name):
        return last_tag(self.tags, name)

    def has(self, modifier):
        return modifier in self.modifiers


@dataclass
class FunctionDecl(Definition):
    accessor: str = None          # None, "get" or "set"
    params: list = field(default_factory=list)
    return_type: object = None    # TypeExpr or None (untyped)


@dataclass
class VarDecl(Definition):
    const: bool = False
    type: object = None
    value: object = None          # Literal or None


@dataclass
class NamespaceDecl(Definition):
    uri: str = None


@dataclass
class ClassDecl(Definition):
    interface: bool = False
    extends: list = field(default_factory=list)      # TypeExprs (interfaces: super-interfaces)
    implements: list = field(default_factory=list)
    members: list = field(default_factory=list)
    constructor: object = None                       # FunctionDecl or None


@dataclass
class PackageDecl:
    name: str
    imports: list
    definitions: list
    where: object


@dataclass
class ScriptDecl:
    packages: list
    tags: list
    where: object

    def tag(self, name):
        return last_tag(self.tags, name)


@dataclass
class FileDecl:
    path: str
    scripts: list
    block_tags: list
