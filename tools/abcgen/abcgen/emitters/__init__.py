"""Emitters: each turns a laid-out block model into one output file.

An emitter is a class with a `name`, a `binary` flag and `emit(block) ->
bytes or str`.  The ABC emitter comes first; the compiled-code descriptor,
native tables, class creators, slot structures and entry adapters are further
emitters over the same model, registered here when they exist.
"""

from .abc import AbcEmitter, StubEmitter
from .listing import ListingEmitter

EMITTERS = {e.name: e for e in (AbcEmitter, StubEmitter, ListingEmitter)}
