// The compiled methods of the schema descriptions a schema load builds:
// SQLSchema (database, name, creating SQL), its tables and views with their
// columns, its indices and triggers with their table, and SQLColumnSchema.
// Each constructor stores its arguments (a table or view built without
// columns gets a new empty array of its own); each getter reads its slot.
#include "api.ids.h"
#include "library/api/data/SQLClassSupport.h"
#include "library/api/events/EventPattern.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// Maps a null pointer to the null object atom, since toAtom cannot be called without a string. The
// constructors below pass their string arguments through this, so an absent name or SQL text reads
// as null and not as an empty string.
Atom schemaStringAtom(String* text)
{
    return text ? text->toAtom() : kNullObjectAtom;
}

}  // namespace

// No static state to set up, as with the other class initializers below.
Atom SQLSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// The shared base step for tables, indices and triggers, and through tables for views. It is the
// one place in that chain that runs the object constructor, so the derived constructors must call
// it and not repeat that step.
Atom SQLSchema::iinit(ScriptObject* self, String* database, String* name, String* sql, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_db, schemaStringAtom(database));
    storeSlot(self, slot::_name, schemaStringAtom(name));
    storeSlot(self, slot::_sql, schemaStringAtom(sql));
    return kUndefinedAtom;
}

// Each line generates one getter from the class, receiver type, return type, public name and slot.
// The public name and the slot may differ: database reads _db.
ZINTH_EVENT_SLOT_GETTER(SQLSchema, ScriptObject, String*, database, _db)
ZINTH_EVENT_SLOT_GETTER(SQLSchema, ScriptObject, String*, name, _name)
ZINTH_EVENT_SLOT_GETTER(SQLSchema, ScriptObject, String*, sql, _sql)

Atom SQLTableSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom SQLTableSchema::iinit(ScriptObject* self, String* database, String* name, String* sql, ArrayObject* columns,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The base constructor gets the environment of its own method, not this one's. It runs before
    // the slot this class adds is written.
    SQLSchema::iinit(self, database, name, sql, apiDirectEnv(SQLSchema::kIinit));
    // A null columns argument is replaced here, so views get the same treatment by passing through
    // this constructor.
    storeSlot(self, slot::_columns, ::tolvane::sql_classes::arrayOrEmpty(env, columns));
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_GETTER(SQLTableSchema, ScriptObject, ArrayObject*, columns, _columns)

Atom SQLViewSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// A view adds no slot of its own. The call runs through SQLTableSchema to SQLSchema, which store
// the columns and the three strings.
Atom SQLViewSchema::iinit(ScriptObject* self, String* database, String* name, String* sql, ArrayObject* columns,
                          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    SQLTableSchema::iinit(self, database, name, sql, columns, apiDirectEnv(SQLTableSchema::kIinit));
    return kUndefinedAtom;
}

Atom SQLIndexSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// An index extends SQLSchema directly and has no columns. Its table is kept as a string, not as a
// link to a SQLTableSchema object.
Atom SQLIndexSchema::iinit(ScriptObject* self, String* database, String* name, String* sql, String* table,
                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    SQLSchema::iinit(self, database, name, sql, apiDirectEnv(SQLSchema::kIinit));
    // Unlike a table's columns, a null table gets no substitute and stays null.
    storeSlot(self, slot::_table, schemaStringAtom(table));
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_GETTER(SQLIndexSchema, ScriptObject, String*, table, _table)

Atom SQLTriggerSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// Built in the same way as an index: the three common strings through SQLSchema, then the table
// string in this class's own step.
Atom SQLTriggerSchema::iinit(ScriptObject* self, String* database, String* name, String* sql, String* table,
                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    SQLSchema::iinit(self, database, name, sql, apiDirectEnv(SQLSchema::kIinit));
    storeSlot(self, slot::_table, schemaStringAtom(table));
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_GETTER(SQLTriggerSchema, ScriptObject, String*, table, _table)

Atom SQLColumnSchema::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// A column does not go through SQLSchema, having no database or SQL text, so it runs the object
// constructor itself. The three flags are adjacent and share a type, so a caller that swaps them
// still compiles; the order is primaryKey, allowNull, autoIncrement.
Atom SQLColumnSchema::iinit(ScriptObject* self, String* name, bool primaryKey, bool allowNull, bool autoIncrement,
                            String* dataType, String* defaultCollationType, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::_name, schemaStringAtom(name));
    // The flags are converted with slotAtomOf and have no null case, while the strings around them
    // go through schemaStringAtom to cover null.
    storeSlot(self, slot::_primaryKey, slotAtomOf(env, primaryKey));
    storeSlot(self, slot::_allowNull, slotAtomOf(env, allowNull));
    storeSlot(self, slot::_autoInc, slotAtomOf(env, autoIncrement));
    storeSlot(self, slot::_dataType, schemaStringAtom(dataType));
    storeSlot(self, slot::_collSeq, schemaStringAtom(defaultCollationType));
    return kUndefinedAtom;
}

// Two public names differ from their slots: autoIncrement reads _autoInc and defaultCollationType
// reads _collSeq. The return type given here must match what the constructor stored in that slot.
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, String*, name, _name)
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, bool, primaryKey, _primaryKey)
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, bool, allowNull, _allowNull)
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, bool, autoIncrement, _autoInc)
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, String*, dataType, _dataType)
ZINTH_EVENT_SLOT_GETTER(SQLColumnSchema, ScriptObject, String*, defaultCollationType, _collSeq)

}  // namespace tolvane::aot::api
