"""Where the virtual machine puts every slot, mirrored from its rules for this host.

The machine (vm/objects/SlotLayout.h, the Traits' instance layout and the ABC
loader's choice of native sizes) places the slots of each Traits level after
its native part, grouped by storage: 4-byte machine words (int, uint,
Boolean), then pointer-sized words (Atoms, Strings, Namespaces, objects)
aligned to a pointer, then doubles aligned to 8 bytes; dynamic classes get
their property table after the slots.  A native class keeps the slots it
declares inside its native object, in a generated slot structure that the
C++ class embeds as its last member.

Sizes and offsets are written as C++ expressions: a base that only the
compiler knows (`sizeof` of a native class, the object-model constants of
ObjectLayout.h) plus the bytes this mirror adds.  The mirror assumes 64-bit
words; every assumption it makes about a base (its alignment, which of two
native sizes is larger) is emitted as a static_assert beside the constants, and
the layout cross-check compares the result with the machine's own Traits.
"""

from dataclasses import dataclass, field

from ..errors import LayoutFault
from ..model import STORAGE_NUMBER, STORAGE_INT, STORAGE_UINT, STORAGE_BOOLEAN
from . import cpp

MACHINE_WIDTH, POINTER_WIDTH, DOUBLE_WIDTH = 4, 8, 8
POINTER_ALIGN, DOUBLE_ALIGN = 8, 8
DYNAMIC_TABLE_SIZE, DYNAMIC_TABLE_ALIGN = 16, 8
LAYOUT = f"{cpp.VM}::ObjectLayout"
PLAIN_OBJECT_SIZE = f"{LAYOUT}::kScriptObjectSize"
PLAIN_CLASS_SIZE = f"{LAYOUT}::kClassClosureSize"

_MACHINE_KINDS = {STORAGE_INT, STORAGE_UINT, STORAGE_BOOLEAN}


def region_of(storage):
    if storage == STORAGE_NUMBER:
        return 2
    return 0 if storage in _MACHINE_KINDS else 1


_REGION_WIDTH = (MACHINE_WIDTH, POINTER_WIDTH, DOUBLE_WIDTH)


def _align(value, align):
    return (value + align - 1) & ~(align - 1)


@dataclass(frozen=True)
class Size:
    """A byte count: `base` (a C++ expression known to be a multiple of `align`, "" for 0) plus `delta`."""
    base: str
    delta: int = 0
    align: int = 8

    def plus(self, n):
        return Size(self.base, self.delta + n, self.align)

    def aligned(self, a):
        if a > self.align:
            raise LayoutFault(f"slots cannot be aligned to {a} bytes after {self.base}, which is only known "
                              f"to be a multiple of {self.align}")
        return Size(self.base, _align(self.delta, a), self.align)

    def text(self):
        if not self.base:
            return str(self.delta)
        return self.base if self.delta == 0 else f"{self.base} + {self.delta}"


ZERO = Size("", 0, 8)


def layout_slots(start, storages):
    """Offsets (Sizes) of slots of the given storage kinds placed from start, and the end."""
    counts = [0, 0, 0]
    for s in storages:
        counts[region_of(s)] += 1
    machine = start
    cursor = machine.plus(MACHINE_WIDTH * counts[0])
    pointer = cursor.aligned(POINTER_ALIGN) if counts[1] else cursor
    cursor = pointer.plus(POINTER_WIDTH * counts[1])
    double = cursor.aligned(DOUBLE_ALIGN) if counts[2] else cursor
    end = double.plus(DOUBLE_WIDTH * counts[2])
    nxt = [machine, pointer, double]
    offsets = []
    for s in storages:
        r = region_of(s)
        offsets.append(nxt[r])
        nxt[r] = nxt[r].plus(_REGION_WIDTH[r])
    return offsets, end


def slot_order(slots):
    """The slots of one level in the machine's order: machine words, pointers, doubles."""
    return sorted(slots, key=lambda t: region_of(t.storage))


@dataclass
class SlotStruct:
    """The generated structure that holds the slots a native class declares on one side."""
    name: str              # C++ name, in the block's namespace
    owner: str             # the C++ class that embeds it as its last member
    slots: list            # TraitModels in member order


@dataclass
class Level:
    """One Traits level (instance or class side of a class) as the machine lays it out."""
    cls: object
    side: str                       # "instance" or "class"
    traits: object                  # TraitsModel
    base: "Level" = None
    native_size: Size = None
    slots_offset: Size = None
    record_size: Size = None        # the native-class record's size field (None: no record for this side)
    record_offset: Size = None
    struct: SlotStruct = None
    own_slots: list = field(default_factory=list)
    offsets: dict = field(default_factory=dict)   # id(TraitModel) -> C++ expression text
    own_area: int = 0
    area: int = 0                   # the slot area of this level and its bases
    instance_size: Size = None
    dynamic_offset: Size = None
    dynamic: bool = False


class ProgramLayout:
    """The levels of every class of a block and of the blocks it refers to."""

    def __init__(self, block):
        self.block = block
        self.levels = {}            # (id(ClassModel), side) -> Level
        self.asserts = []           # static_assert texts, in order of first need
        self.structs = []           # SlotStructs of this block's classes
        self.first_block = cpp.program_blocks(block)[0]
        for b in cpp.program_blocks(block):
            for c in b.classes:
                if not c.interface:
                    self.level(c, "instance")
                    self.level(c, "class")

    def require(self, text):
        if text not in self.asserts:
            self.asserts.append(text)

    # ---- native sizes ---------------------------------------------------------------
    def class_size(self, cpp_name):
        """The size of a class of the object model: a multiple of 8, asserted."""
        text = f"sizeof({cpp_name})"
        self.require(f'static_assert({text} % 8 == 0, "{_unqualified(cpp_name)} is a multiple of 8 bytes");')
        return Size(text, 0, 8)

    def plain(self, which):
        text = PLAIN_OBJECT_SIZE if which == cpp.PLAIN_OBJECT else PLAIN_CLASS_SIZE
        self.require(f'static_assert({text} % 8 == 0, "the object model\'s records are multiples of 8 bytes");')
        return Size(text, 0, 8)

    def exceeds_plain(self, size):
        """Whether a native size exceeds the plain script object (the loader's test for bases)."""
        if size.base == PLAIN_OBJECT_SIZE and size.delta == 0:
            return False
        if size.align < 8:
            return False            # bool, int32_t, uint32_t, double instances
        self.require(f'static_assert({size.text()} > {PLAIN_OBJECT_SIZE}, "a native instance class is '
                     f'larger than a plain script object");')
        return True

    def _slots_behind(self, lv):
        """The bytes of slots that lie behind lv's native part. When the answer is the same
        whether the sizes only the compiler can compare are equal or not, nothing is asserted
        (a native class that adds no member to its base's, as the generated error pairs)."""
        extra = _extra(lv, self._walk(lv, False))
        if extra == _extra(lv, self._walk(lv, True)):
            return extra
        level = lv
        while level.base is not None and self.same_size(level.base.native_size, lv.native_size):
            level = level.base
        return _extra(lv, level)

    def _walk(self, lv, assume_same):
        """The farthest base whose native part has lv's size; sizes only the compiler can
        compare are taken as equal or as distinct, as asked (equal ones never across a pair
        already asserted distinct)."""
        level = lv
        while level.base is not None:
            a, b = level.base.native_size, level.native_size
            if a != b and not (assume_same and _maybe_same(a, b) and not self._asserted_distinct(a, b)):
                break
            level = level.base
        return level

    def _asserted_distinct(self, a, b):
        return any(f'static_assert({x.text()} != {y.text()}, "distinct native sizes");' in self.asserts
                   for x, y in ((a, b), (b, a)))

    def same_size(self, a, b):
        """Whether two native sizes are equal; the answer is asserted when both are class sizes."""
        if a == b:
            return True
        if a.base and b.base and a.base != b.base:
            self.require(f'static_assert({a.text()} != {b.text()}, "distinct native sizes");')
        return False

    # ---- levels ---------------------------------------------------------------------
    def level(self, cls, side):
        key = (id(cls), side)
        found = self.levels.get(key)
        if found is not None:
            return found
        traits = cls.instance if side == "instance" else cls.statics
        lv = Level(cls=cls, side=side, traits=traits)
        self.levels[key] = lv
        if side == "instance":
            lv.base = self.level(cls.base, "instance") if cls.base is not None else None
            self._native_instance(lv)
            lv.dynamic = not cls.sealed and not self._is_xml(cls)
        else:
            class_class = cpp.find_public_class(self.block, "", "Class")
            if class_class is None:
                raise LayoutFault("the class Class must be declared to lay out class objects", cls.where)
            lv.base = self.level(class_class, "instance")
            self._native_class(lv)
            lv.dynamic = True
        self._place(lv)
        return lv

    def _is_xml(self, cls):
        return cls.block is self.first_block and cls.name.ns.kind == "package" and not cls.name.ns.uri \
            and cls.name.name in ("XML", "XMLList")

    def _is_class_class(self, cls):
        return cls.block is self.first_block and cls.name.ns.kind == "package" and not cls.name.ns.uri \
            and cls.name.name == "Class"

    def _own_slots(self, lv):
        return [t for t in lv.traits.traits if t.is_slot]

    def _struct(self, lv, owner, owner_name):
        own = self._own_slots(lv)
        if not own:
            return None
        name = f"{cpp.ident(owner_name)}Slots"
        struct = SlotStruct(name=name, owner=owner, slots=slot_order(own))
        if lv.cls.block is self.block:
            self.structs.append(struct)
        return struct

    def _struct_offset(self, owner, struct, block):
        text = f"(sizeof({owner}) - sizeof(::{cpp.block_namespace(block)}::{struct.name}))"
        self.require(f'static_assert(alignof({owner}) <= 8, "{_unqualified(owner)} ends with its slots");')
        return Size(text, 0, 8)

    def _native_instance(self, lv):
        cls = lv.cls
        native = cls.native()
        name = native.get("instance") if native else None
        if cls.placeholder:
            name = None             # its instances are plain until the owner exists
        if name:
            if name in cpp.PRIMITIVE_INSTANCES:
                size = Size(f"sizeof({name})", 0, 1)
                lv.record_size, lv.record_offset = size, ZERO
            elif name in (cpp.PLAIN_OBJECT, cpp.PLAIN_CLASS):
                lv.record_size, lv.record_offset = self.plain(name), ZERO
            else:
                owner = cpp.vm_class(name)
                lv.record_size = self.class_size(owner)
                lv.struct = self._struct(lv, owner, name)
                lv.record_offset = self._struct_offset(owner, lv.struct, cls.block) if lv.struct else ZERO
            lv.native_size, lv.slots_offset = lv.record_size, lv.record_offset
            return
        if self._is_class_class(cls):
            # Instances of Class are class objects, whatever the metadata says.
            lv.native_size = lv.slots_offset = self.plain(cpp.PLAIN_CLASS)
            return
        size = self.plain(cpp.PLAIN_OBJECT)
        b = lv.base
        while b is not None:
            if self.exceeds_plain(b.native_size):
                size = b.native_size
                break
            b = b.base
        lv.native_size = lv.slots_offset = size

    def _native_class(self, lv):
        cls = lv.cls
        native = cls.native()
        name = native.get("cls") if native else None
        if cls.placeholder:
            name = cpp.placeholder_class_name(cls)
        if name:
            if name == cpp.PLAIN_CLASS:
                lv.record_size, lv.record_offset = self.plain(name), ZERO
            else:
                owner = cpp.class_object_pointer(cls)[:-1]
                lv.record_size = self.class_size(owner)
                lv.struct = self._struct(lv, owner, name)
                lv.record_offset = self._struct_offset(owner, lv.struct, cls.block) if lv.struct else ZERO
                if cls.placeholder and lv.struct is None:
                    # A generated class object without slots adds no member: it is a plain one in size.
                    plain = self.plain(cpp.PLAIN_CLASS)
                    self.require(f'static_assert(sizeof({owner}) == {plain.text()}, '
                                 f'"{_unqualified(owner)} adds no member to a class object");')
                    lv.record_size = plain
            lv.native_size, lv.slots_offset = lv.record_size, lv.record_offset
            return
        lv.native_size = lv.slots_offset = self.plain(cpp.PLAIN_CLASS)

    def _place(self, lv):
        own = self._own_slots(lv)
        lv.own_slots = own
        base = lv.base
        start = lv.native_size
        inside = False
        if base is not None and own:
            if self.same_size(lv.native_size, base.native_size):
                start = base.dynamic_offset if base.dynamic_offset is not None else base.instance_size
            else:
                start = lv.slots_offset
                inside = True
        if inside and lv.struct is None:
            raise LayoutFault(f"the slots that {lv.cls.name} declares on its {lv.side} side would lie inside "
                              f"its native object, which has no slot structure for them", lv.cls.where)
        order = slot_order(own)
        offsets, end = layout_slots(start, [t.storage for t in order])
        if lv.struct is not None and inside:
            struct_name = f"::{cpp.block_namespace(lv.cls.block)}::{lv.struct.name}"
            for t in order:
                lv.offsets[id(t)] = f"{lv.slots_offset.text()} + offsetof({struct_name}, {member_name(t)})"
        else:
            for t, off in zip(order, offsets):
                lv.offsets[id(t)] = off.text()
        lv.own_area = end.delta - start.delta if own else 0
        lv.area = lv.own_area + (base.area if base is not None else 0)
        # The instance size: the native part plus the slots that lie behind it.
        size = lv.native_size.plus(self._slots_behind(lv))
        inherits = base is not None and base.base is not None and base.dynamic_offset is not None \
            and not (lv.side == "instance" and self._is_xml(lv.cls))
        if lv.dynamic or inherits:
            lv.dynamic_offset = size.aligned(DYNAMIC_TABLE_ALIGN)
            size = lv.dynamic_offset.plus(DYNAMIC_TABLE_SIZE)
        lv.instance_size = size


def _maybe_same(a, b):
    """Two native sizes of different classes, equal or not: only the compiler knows."""
    return a != b and a.base and b.base and a.base != b.base


def _extra(lv, level):
    if level.base is None:
        return lv.area
    return lv.area - level.area if level is not lv else 0


def member_name(trait):
    return cpp.ident(trait.name.name)


def _unqualified(text):
    return text.rsplit("::", 1)[-1]


def program_layout(block):
    """The layout of a block's program, computed once per block model."""
    cached = getattr(block, "_cpp_layout", None)
    if cached is None:
        cached = ProgramLayout(block)
        block._cpp_layout = cached
    return cached
