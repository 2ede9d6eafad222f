"""The run-time values a block's compiled code uses: lazy values and pre-parsed multinames.

Each use gets its own record (records are never shared): a lazily resolved
string or script global is entry k of the descriptor's lazy-value table, a
multiname is record k of its multiname cells.  Hand-written bodies name their
uses with tags (@lazyString, @lazyName, @multiname); generated bodies make
theirs while they are written.  Ids follow the method index, then the order of
the uses within a method.
"""

from dataclasses import dataclass, field


@dataclass
class MethodUses:
    lazy: list = field(default_factory=list)        # ids into BlockUses.lazies
    multiname: list = field(default_factory=list)   # ids into BlockUses.multinames
    declared: list = field(default_factory=list)    # (Use, id) of the tags, in order
    generated: list = field(default_factory=list)   # ids of the uses of a generated body, in order


@dataclass
class BlockUses:
    lazies: list = field(default_factory=list)      # (MethodModel, Use)
    multinames: list = field(default_factory=list)  # (MethodModel, Use)
    by_method: dict = field(default_factory=dict)   # id(MethodModel) -> MethodUses

    def method(self, m):
        return self.by_method.setdefault(id(m), MethodUses())

    def add(self, m, use):
        mu = self.method(m)
        if use.kind == "multiname":
            self.multinames.append((m, use))
            mu.multiname.append(len(self.multinames) - 1)
            return len(self.multinames) - 1
        self.lazies.append((m, use))
        mu.lazy.append(len(self.lazies) - 1)
        return len(self.lazies) - 1


def block_uses(block):
    """The uses of every method of a block, computed once per block model."""
    cached = getattr(block, "_uses", None)
    if cached is not None:
        return cached
    uses = BlockUses()
    block._uses = uses
    for m in block.methods:
        mu = uses.method(m)
        for use in m.declared_uses:
            mu.declared.append((use, uses.add(m, use)))
        for use in generated_uses(m):
            mu.generated.append(uses.add(m, use))
    return uses


def generated_uses(m):
    """The multiname records of a generated body. A script initialiser (`@init(classes)`): for
    each class of the script in class-index order, the names of its base classes (outermost
    first), then its own name; the class of the `then=` method; the class of each `@template`
    constant that is built. A frame-script registering constructor (`@frameScripts`): the
    name of each frame method, in ascending frame order."""
    from ..model import Use
    if m.pattern == "frameScripts":
        from ..framescripts import frame_methods
        return [Use("multiname", t.name, m.where) for _, t in frame_methods(m.owner)]
    if m.pattern != "classes":
        return []
    from .abc import ancestors, script_classes
    out = []
    classes = script_classes(m.owner)
    for cls in classes:
        out += [Use("multiname", c.name, m.where) for c in ancestors(cls) + [cls]]
    if m.then:
        from .patterns import then_method
        out.append(Use("multiname", then_method(m, classes)[0].name, m.where))
    for t in m.owner.traits.traits:
        if t.kind == "const" and t.template is not None and not t.type.cls.placeholder:
            out.append(Use("multiname", t.type.cls.name, m.where))
    return out
