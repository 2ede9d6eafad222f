// Which core's values a compiled block holds.
//
// A compiled block keeps the values its code reads at run time in writable
// arrays of the executable: the script and activation Traits, the lazily
// resolved values, the block's bound environment and its multiname records.
// They are per core (Traits, Strings and objects of one collector), but there
// is one set of arrays per block, so one core's values are in them at a
// time: the block's active core.
//
// Every core that loads the block keeps a saved copy of its own values while
// another core is active. A core is made active for all its blocks when it is
// entered (AvmCoreAutoEnter): the active core's values are saved, the entered
// core's are put back, and the collectors' roots over the lazy values follow
// the values (the active core's roots cover the block's arrays, the others'
// their saved copies). A core that loads a block another core holds saves
// that core's values and starts from empty arrays.
//
// With one core in the process (the product) nothing is ever saved: the
// check on entry is one comparison. Two cores must not run compiled code at
// the same time on two threads; entries are serialised by the process's
// entry lock.
#pragma once

namespace tolvane {

class AbcEnv;
class AvmCore;
class PoolObject;

// The pool uses a compiled block (its descriptor is set): the pool's core
// becomes the block's active core, saving the previous active core's values.
void claimCompiledBlock(PoolObject* pool);
// The pool goes: it no longer holds the block. The core's saved values go
// with its last pool of the block.
void releaseCompiledBlock(PoolObject* pool);
// The environment goes: no saved copy names it any more (the block's own
// cell is cleared by the environment itself).
void forgetCompiledEnvironment(AbcEnv* env);
// Makes the core active for every block it holds.
void activateCompiledBlocks(AvmCore* core);
// The core whose values were last made active (null at first and after that
// core goes).
AvmCore* activeCompiledCore();
// The core goes: it is forgotten as the active one.
void forgetCompiledCore(AvmCore* core);

}  // namespace tolvane
