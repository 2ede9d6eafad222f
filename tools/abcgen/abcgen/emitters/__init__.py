"""Emitters: each turns a laid-out block model into one output file.

An emitter is a class with a `name`, a `binary` flag and `emit(block) ->
bytes or str`.  The ABC emitter comes first; the C++ glue (ids header, slot
structures, descriptor, entry adapters, native table and thunks, interface
functions, class creators, pattern bodies) are further emitters over the same model.
"""

from .abc import AbcEmitter, StubEmitter
from .classes import ClassesEmitter
from .descriptor import DescriptorEmitter
from .entries import EntriesEmitter
from .handlers import NativesEmitter, ThunksEmitter
from .ids import IdsEmitter
from .ifaces import IfacesEmitter
from .listing import ListingEmitter
from .manifest import ManifestEmitter
from .patterns import PatternsEmitter
from .slots import SlotsEmitter

EMITTERS = {e.name: e for e in (AbcEmitter, StubEmitter, ListingEmitter, IdsEmitter, SlotsEmitter,
                                DescriptorEmitter, EntriesEmitter, NativesEmitter, ThunksEmitter,
                                IfacesEmitter, ManifestEmitter, ClassesEmitter, PatternsEmitter)}
