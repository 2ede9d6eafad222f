"""The project's ABC toolchain.

Declarations (`*.asd`) are parsed into a declaration tree, laid out into a
block model with every index resolved, and written out by emitters (the ABC
bytes first; descriptor and native-binding emitters plug in over the same
model).  A reader and dumper turn any ABC 46.16 block back into text.
"""
