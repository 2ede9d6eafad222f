#include "storage/sql/SQLStatementObject.h"

#include "api.ids.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "storage/sql/SQLStatementExecution.h"
#include "storage/sql/engine/SQLDates.h"
#include "storage/sql/engine/SQLEngine.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/strings/UtfConversion.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <cmath>
#include <cstring>

namespace tolvane {

// Keeps a statement's script object alive while operations and messages
// hold it.
class SQLStatementAnchor final : public Krgc::GCRoot {
public:
    SQLStatementAnchor(Krgc::GC* gc, SQLStatementObject* statement) : Krgc::GCRoot(gc), statement(statement) {}
    Krgc::RCPtr<SQLStatementObject*> statement;
};

namespace {

std::string utf8OfString(String* text)
{
    if (!text)
        return std::string();
    if (text->is8Bit()) {
        // Latin-1: one byte below 128, two above (keys and most values).
        const uint8_t* chars = text->chars8();
        const size_t length = size_t(text->length());
        size_t high = 0;
        for (size_t i = 0; i < length; ++i)
            high += chars[i] >> 7;
        std::string out(length + high, '\0');
        if (high == 0) {
            std::memcpy(out.data(), chars, length);
            return out;
        }
        char* at = out.data();
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = chars[i];
            if (c < 0x80) {
                *at++ = char(c);
            } else {
                *at++ = char(0xC0 | (c >> 6));
                *at++ = char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// The string's UTF-16 units, as a parameter binds them, into out (whose
// room is kept); a broken surrogate becomes U+FFFD, as it does in the
// string's UTF-8 form.
void utf16OfString(String* text, std::u16string* out)
{
    if (!text) {
        out->clear();
        return;
    }
    const size_t length = size_t(text->length());
    out->resize(length);
    char16_t* to = out->data();
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        for (size_t i = 0; i < length; ++i)
            to[i] = char16_t(chars[i]);
        return;
    }
    const uint16_t* units = text->chars16();
    for (size_t i = 0; i < length; ++i) {
        const uint16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(units[i + 1])) {
            to[i] = char16_t(unit);
            to[i + 1] = char16_t(units[i + 1]);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            to[i] = u'\uFFFD';
        } else {
            to[i] = char16_t(unit);
        }
    }
}

// Decimal digits without a leading zero that fit an int: an array index.
bool isIndexText(const std::string& text)
{
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A new item's inline dynamic table sized for its columns before the first
// store (as the core sizes an object literal's), so storing a row never
// grows it: a store into a table of P pairs holding c grows it when
// 5 (c + 1) >= 4P, so n stores need more than 5n / 4 pairs.
void reserveItemProperties(ScriptObject* item, size_t count)
{
    const Traits* traits = item->traits();
    if (!traits->dynamicTableOffset() || traits->hasFlag(Traits::kHeapTable))
        return;
    auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(item) + traits->dynamicTableOffset());
    if (table->capacity())
        return;
    table->initCapacity(Krgc::GC::GetGC(item), uint32_t(5 * count / 4 + 1));
    table->setDontEnumSupport();
}

constexpr char kTextCode = 'a';
constexpr char kNumericCode = 'c';
constexpr char kDateCode = 'f';
constexpr char kBooleanCode = 'g';
constexpr char kXMLCode = 'A';
constexpr char kXMLListCode = 'B';

}  // namespace

SQLStatementObject::SQLStatementObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    m_itemClass = toplevel()->objectClass.value();
    auto* arrays = static_cast<ArrayClass*>(toplevel()->arrayClass.value());
    m_results = arrays->newArray(0);
    m_resultType = core()->internConstantCString("result");
}

SQLStatementObject::~SQLStatementObject()
{
    if (ExecuteSQLStatement* running = m_currentOperation.load()) {
        m_cancelRequested.store(true);
        std::lock_guard<std::recursive_mutex> held(running->monitor());
        running->releaseReferences();
    }
    if (SQLConnectionObject* connection = m_connection.value())
        connection->removeStatement(this);
    resetHandle();
    m_connection = nullptr;
    m_itemClass = nullptr;
    m_results = nullptr;
    m_pendingData = nullptr;
    m_rowNameHolder = nullptr;
    m_parameterKeys.entries.clear();
    m_parameterKeys.holder = nullptr;
    m_parameterKeyHolder = nullptr;
    m_resultType = nullptr;
    m_deferredResultClass = nullptr;
    m_queue.clear();
    m_currentOperation.store(nullptr);
    std::lock_guard<std::mutex> held(m_anchorLock);
    delete m_anchor;
    m_anchor = nullptr;
}

ScriptObject* SQLStatementClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<SQLStatementObject>(ivtable, prototype);
}

// ---- Holding the statement

void SQLStatementObject::retainReceiver()
{
    if (m_references.fetch_add(1) != 0)
        return;
    std::lock_guard<std::mutex> held(m_anchorLock);
    // Made once; it points at the statement only while something holds it
    // (every synchronous execution takes and drops a hold).
    if (!m_anchor)
        m_anchor = new SQLStatementAnchor(Krgc::GC::GetGC(this), this);
    else
        m_anchor->statement = this;
}

void SQLStatementObject::releaseReceiver()
{
    if (m_references.fetch_sub(1) != 1)
        return;
    std::lock_guard<std::mutex> held(m_anchorLock);
    if (m_references.load() == 0 && m_anchor)
        m_anchor->statement = nullptr;
}

// ---- Natives

void SQLStatementObject::set_itemClass(ClassClosure* itemClass)
{
    m_itemClass = itemClass ? itemClass : toplevel()->objectClass.value();
}

bool SQLStatementObject::isSQLComplete(String* text)
{
    return text && sqlTextComplete(utf8OfString(text));
}

ScriptObject* SQLStatementObject::getResult()
{
    if (m_queue.empty())
        return nullptr;
    const QueuedResult last = m_queue.back();
    m_queue.pop_back();
    if (!last.made)
        return newResult(m_deferredResultClass.value(), nullptr, last.rowsAffected, last.complete,
                         last.lastInsertRowID);
    ArrayObject* made = m_results.value();
    const Atom value = made && made->getLength() ? made->pop() : kNullObjectAtom;
    return isNonNullObject(value) ? atomToObject(value) : nullptr;
}

void SQLStatementObject::queueResult(ScriptObject* result)
{
    Atom value = result->toAtom();
    m_results.value()->push(&value, 1);
    m_queue.push_back({0, 0, false, true});
}

bool SQLStatementObject::deferResult(ClassClosure* resultClass, double rowsAffected, bool complete,
                                     double lastInsertRowID)
{
    if (!resultClass || !resultFilledInPlace(resultClass))
        return false;
    if (m_deferredResultClass.value() != resultClass) {
        // Every deferred result is made of one class.
        if (m_deferredResultClass.value() && !m_queue.empty())
            return false;
        m_deferredResultClass = resultClass;
    }
    m_queue.push_back({rowsAffected, lastInsertRowID, complete, false});
    return true;
}

uint32_t SQLStatementObject::queuedResults()
{
    return uint32_t(m_queue.size());
}

void SQLStatementObject::internalExecute(String* sql, Atom parameters, bool finalize, int32_t prefetch,
                                         ScriptObject* responder)
{
    // The same text executed again is converted once.
    if (!sql || m_lastText.value() != sql || !m_lastTextUtf8) {
        m_lastTextUtf8 = std::make_shared<const std::string>(utf8OfString(sql));
        m_lastText = sql;
    }
    start(true, m_lastTextUtf8, parameters, finalize, prefetch, responder);
}

void SQLStatementObject::internalNext(int32_t prefetch, ScriptObject* responder)
{
    start(false, nullptr, kUndefinedAtom, false, prefetch, responder);
}

void SQLStatementObject::start(bool hasText, std::shared_ptr<const std::string> text, Atom parameters,
                               bool rePrepare, int32_t prefetch, ScriptObject* responder)
{
    SQLConnectionObject* connection = m_connection.value();
    // Without a connection nothing runs; the statement is not left executing.
    if (!connection)
        return;
    if (hasText)
        m_executing.store(true, std::memory_order_release);
    SQLDatabase* database = connection->connectionDatabase();
    SQLUpdateHook hook =
        connection->updateListenerCount() > 0 && database ? &SQLConnectionCore::onRowChanged : nullptr;
    SQLWorkResponder* carried = connection->responderFor(responder);
    if (!connection->isSynchronous()) {
        auto* operation = new ExecuteSQLStatement(connection, carried, this, hasText, std::move(text), prefetch,
                                                  rePrepare, hook);
        if (hasText) {
            try {
                captureInto(operation, parameters);
            } catch (...) {
                delete operation;
                throw;
            }
        }
        submitWork(connection, operation, connection->completionPlayerForWork());
        return;
    }
    // A synchronous execution runs and completes here: the operation is a
    // local of this frame, which holds the statement and the connection for
    // it.
    ExecuteSQLStatement operation(connection, carried, this, hasText, std::move(text), prefetch, rePrepare, hook,
                                  ExecuteSQLStatement::Holding::kCallerFrame);
    // It hands its records back when it has bound them: the next one fills
    // them again.
    if (hasText) {
        operation.parameters.swap(m_spareParameters);
        captureInto(&operation, parameters);
    }
    runWorkNow(operation, connection->completionPlayerForWork());
}

void SQLStatementObject::captureInto(ExecuteSQLStatement* operation, Atom parameters)
{
    try {
        if (!m_parameterKeyHolder.value())
            m_parameterKeyHolder = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
        m_parameterKeys.holder = m_parameterKeyHolder.value();
        operation->hasParameters = captureParameters(toplevel(), parameters, &operation->parameters, &m_parameterKeys);
    } catch (...) {
        m_executing.store(false);
        throw;
    }
}

void SQLStatementObject::keepParameterPositions(const SQLCompiledStatement* compiled,
                                                const std::vector<SQLParameterRecord>& records)
{
    SQLParameterKeyCache::Layout& layout = m_parameterKeys.layout;
    if (!m_parameterKeys.recordsFollowLayout || !compiled || compiled != m_handle ||
        records.size() != layout.keys.size())
        return;
    for (size_t i = 0; i < records.size(); ++i)
        layout.keys[i].matched = records[i].index;
    layout.matchedStatement = compiled;
    layout.matchedGeneration = m_handleGeneration.load();
}

void SQLStatementObject::keepSpareParameters(std::vector<SQLParameterRecord>* records)
{
    if (m_spareParameters.empty())
        m_spareParameters.swap(*records);
}

void SQLStatementObject::internalCancel()
{
    SQLConnectionObject* connection = m_connection.value();
    if ((connection && connection->isSynchronous()) || !m_currentOperation.load())
        resetHandle();
    if (isExecuting())
        m_cancelRequested.store(true);
}

// ---- SQLConnectionStatement

void SQLStatementObject::resetHandle()
{
    if (m_handle)
        m_handle->finalize();
    m_handle = nullptr;
    ++m_handleGeneration;
    m_cancelRequested.store(false);
    m_complete.store(true);
    m_kind = -1;
}

void SQLStatementObject::setConnection(SQLConnectionObject* connection)
{
    SQLConnectionObject* current = m_connection.value();
    if (current == connection)
        return;
    if (current)
        current->removeStatement(this);
    m_connection = connection;
    if (connection)
        connection->addStatement(this);
}

void SQLStatementObject::flagForFinalize()
{
    storeSlotFromAtom(aot::api::SQLStatement::slot::_finalize - 1, kTrueAtom);
}

// ---- The end of an execution

void SQLStatementObject::dispatchResult(int resultCode, double rowsAffected, double lastInsertRowID,
                                        SQLWorkResponder* responder)
{
    m_complete.store(resultCode == kSQLOk || resultCode == kSQLDone, std::memory_order_release);
    PlayerAvmCore* c = playerCore();
    SQLConnectionObject* connection = m_connection.value();
    ArrayObject* data = m_pendingData.value();
    if (data)
        m_pendingData = nullptr;
    if (!c || !connection)
        return;
    // A queued result without rows is kept as its values until getResult
    // takes it: the instance it makes then is the one made here otherwise,
    // and one never taken is never made.
    const bool deferred = !responder && !data &&
                          deferResult(connection->apiClassNamed("zinth.data.SQLResult"), rowsAffected,
                                      m_complete.load(), lastInsertRowID);
    if (deferred && !resultListened(c))
        return;
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            PlayerToplevel* tl = playerToplevel();
            if (!deferred) {
                ScriptObject* result = newResult(connection->apiClassNamed("zinth.data.SQLResult"), data,
                                                 rowsAffected, m_complete.load(), lastInsertRowID);
                if (!result)
                    return;
                if (responder) {
                    connection->callResponder(responder, false, result->toAtom());
                    return;
                }
                queueResult(result);
                if (!resultListened(c))
                    return;
            }
            ScriptObject* event =
                tl->constructWithSignature(connection->apiClassNamed("zinth.events.SQLEvent"), "sbb", "result", 0, 0);
            if (event)
                dispatchEventFunction(static_cast<EventObject*>(event));
        },
        [&](Exception* thrown) { c->reportUncaughtError(thrown, toplevel(), getCreatorSecurityContext()); });
}

bool SQLStatementObject::resultListened(PlayerAvmCore* c)
{
    // An event nobody listens for has no effect: it is not made. The
    // statement's own listeners are looked at first (the player's state
    // only when there are some).
    return hasListenersForType(m_resultType.value()->toAtom(), false) && c->isEventDispatchAllowed();
}

bool SQLStatementObject::resultFilledInPlace(ClassClosure* resultClass)
{
    // A class's constructor never changes: asked once for the class the
    // connection resolves (the player's own, alive as long as the player).
    if (resultClass != m_resultClass) {
        m_resultClass = resultClass;
        m_resultClassFilledInPlace = playerToplevel()->hasBlockConstructor(resultClass, aot::api::SQLResult::kIinit);
    }
    return m_resultClassFilledInPlace;
}

ScriptObject* SQLStatementObject::newResult(ClassClosure* resultClass, ArrayObject* data, double rowsAffected,
                                            bool complete, double lastInsertRowID)
{
    PlayerToplevel* tl = playerToplevel();
    if (!resultClass)
        return nullptr;
    if (!resultFilledInPlace(resultClass))
        return tl->constructWithSignature(resultClass, "anbn", data ? data->toAtom() : kNullObjectAtom, rowsAffected,
                                          int(complete), lastInsertRowID);
    VTable* instances = resultClass->ivtable();
    ScriptObject* made = instances->createInstanceHook(resultClass, instances);
    if (!made)
        return nullptr;
    // Stored as the constructor's slot stores convert them: the count as a
    // uint (a whole number below 2^63, taken modulo 2^32), the flag as 0 or
    // 1, the row id as a Number; the rows array through its barrier (a new
    // instance's slots are zero, which is null).
    namespace slot = aot::api::SQLResult::slot;
    namespace offset = aot::api::SQLResult::offset;
    char* base = reinterpret_cast<char*>(made);
    const bool countable = rowsAffected >= 0 && rowsAffected < 9.0e18;
    *reinterpret_cast<uint32_t*>(base + offset::_rowsAffected) =
        countable ? uint32_t(uint64_t(rowsAffected)) : 0;
    *reinterpret_cast<int32_t*>(base + offset::_complete) = complete ? 1 : 0;
    *reinterpret_cast<double*>(base + offset::_rowID) = lastInsertRowID;
    if (data)
        made->storeSlotFromAtom(slot::_data - 1, data->toAtom());
    return made;
}

void SQLStatementObject::raiseError(const SQLOperationFailure& failure, SQLWorkResponder* responder)
{
    m_complete.store(true);
    m_pendingData = nullptr;
    SQLConnectionObject* connection = m_connection.value();
    if (!connection)
        return;
    connection->raiseErrorOn(this, failure, connection->isSynchronous(), responder);
}

// ---- Rows

void SQLStatementObject::receiveRows(SQLResultBatch& batch)
{
    ++m_receivedBatches;
    appendResultRows(batch);
}

ArrayObject* SQLStatementObject::pendingDataArray(size_t expectedRows)
{
    // Made with room for the rows expected (a bounded guess), so that a page
    // of rows does not grow it step by step.
    constexpr size_t kMostReserved = 16384;
    if (!m_pendingData.value())
        m_pendingData = static_cast<ArrayClass*>(toplevel()->arrayClass.value())
                            ->newArray(uint32_t(std::min(expectedRows, kMostReserved)));
    return m_pendingData.value();
}

void SQLStatementObject::expectRows(int32_t rowLimit)
{
    m_expectedRows = rowLimit > 0 ? size_t(rowLimit) : 0;
}

void SQLStatementObject::appendResultRows(SQLResultBatch& batch)
{
    if (!batch.columns || batch.rows.empty())
        return;
    ArrayObject* data = pendingDataArray(batch.rows.size());
    const uint32_t base = data->getLength();
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        data->setUintProperty(base + uint32_t(i), newItemFromRow(batch.columns, batch.rows[i]));
        batch.rows[i].values.clear();
    }
    batch.rows.clear();
    batch.byteSize = 0;
}

void SQLStatementObject::appendResultRow(const std::shared_ptr<const SQLColumnInfo>& columns, const SQLResultRow& row)
{
    ArrayObject* data = pendingDataArray(m_expectedRows);
    // Appended at the end of the dense part, which doubles when full (a
    // store past the length grows it by a quarter: every row of a query
    // without a row limit would copy the items over and over).
    const Atom item = newItemFromRow(columns, row);
    data->push(&item, 1);
}

Atom SQLStatementObject::newItemFromRow(const std::shared_ptr<const SQLColumnInfo>& columns, const SQLResultRow& row)
{
    ClassClosure* itemClass = m_itemClass.value() ? m_itemClass.value() : toplevel()->objectClass.value();
    // Constructed with no arguments (argv[0] receives the new object).
    Atom argv[1] = {kNullObjectAtom};
    const Atom made = itemClass->construct(0, argv);
    ScriptObject* item = made > kUndefinedAtom && isNonNullObject(made) ? atomToObject(made) : nullptr;
    if (!item)
        return kNullObjectAtom;
    reserveItemProperties(item, columns->count());
    if (item->vtable == itemClass->ivtable()) {
        fillItemFromRow(*columns, rowNames(columns, itemClass, item), row, item);
    } else {
        // A class that makes objects of another class: their names are made
        // for each, kept alive by a root over the array that holds them.
        RowNames own;
        ArrayObject* kept = makeRowNames(*columns, item, &own);
        Krgc::GCRoot keeping(Krgc::GC::GetGC(this), &kept, sizeof kept);
        fillItemFromRow(*columns, own, row, item);
    }
    return item->toAtom();
}

const SQLStatementObject::RowNames& SQLStatementObject::rowNames(const std::shared_ptr<const SQLColumnInfo>& columns,
                                                                 ClassClosure* itemClass, ScriptObject* item)
{
    // The public namespace of an item's properties depends on its class,
    // on whether content code is running and on the API version in force;
    // the bindings of the names on the class.
    PlayerAvmCore* c = playerCore();
    const bool contentRunning = c->runningContentPool() != nullptr;
    const uint32_t apiVersion = c->apiVersionOf(nullptr);
    RowNames& cached = m_rowNames;
    if (m_rowNameHolder.value() && cached.columns == columns && cached.itemClass == itemClass &&
        cached.contentRunning == contentRunning && cached.apiVersion == apiVersion)
        return cached;
    ++m_rowNamesBuild;
    ArrayObject* holder = makeRowNames(*columns, item, &cached);
    // The item class is kept with the names: its instances' bindings are
    // cached.
    Atom kept = itemClass->toAtom();
    holder->push(&kept, 1);
    m_rowNameHolder = holder;
    cached.columns = columns;
    cached.itemClass = itemClass;
    cached.contentRunning = contentRunning;
    cached.apiVersion = apiVersion;
    return cached;
}

ArrayObject* SQLStatementObject::makeRowNames(const SQLColumnInfo& columns, ScriptObject* item, RowNames* out)
{
    // The column names are UTF-8. The array returned keeps the interned
    // names and their namespace alive (the intern table holds names
    // weakly).
    PlayerAvmCore* c = playerCore();
    PlayerToplevel* tl = playerToplevel();
    ArrayObject* holder = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    Namespace* ns = tl->publicNameOn(item, "").getNamespace();
    Atom kept = ns->toAtom();
    holder->push(&kept, 1);
    out->names.assign(columns.count(), Multiname());
    out->bindings.assign(columns.count(), 0);
    out->keys.assign(columns.count(), kNullObjectAtom);
    out->dynamicNames = true;
    for (size_t i = 0; i < columns.count(); ++i) {
        const std::string& name = columns.names[i];
        String* interned =
            c->internUtf8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()), false, false);
        Atom held = interned->toAtom();
        holder->push(&held, 1);
        out->names[i] = Multiname(ns, interned);
        out->bindings[i] = tl->getBinding(item->vtable->traits, &out->names[i]);
        out->keys[i] = held;
        if (bindingKind(out->bindings[i]) != kBindNone || !out->names[i].isValidDynamicName())
            out->dynamicNames = false;
    }
    return holder;
}

void SQLStatementObject::fillItemFromRow(const SQLColumnInfo& columns, const RowNames& names,
                                         const SQLResultRow& row, ScriptObject* item)
{
    PlayerAvmCore* c = playerCore();
    PlayerToplevel* tl = playerToplevel();
    const size_t count = row.direct ? names.names.size() : std::min(names.names.size(), row.values.size());
    // One frame for the row: a column whose conversion or store raises is
    // reported and left unset, and the frame is entered again for the
    // columns after it.
    size_t next = 0;
    // Script code a store runs may execute this statement again with other
    // columns or another item class, which makes the cached names again:
    // the row's names are gone then, and so is the rest of the row.
    const bool cachedNames = &names == &m_rowNames;
    const uint32_t build = m_rowNamesBuild;
    // The row is read at once when it can be stored without script code
    // (which could step or reset the statement between reads, or fill
    // another row into the same views).
    if (row.direct && m_rowViews.size() < count)
        m_rowViews.resize(count);
    SQLValueView* views = m_rowViews.data();
    const bool plain = plainRow(columns, names, row, item, count, views);
    while (next < count) {
        ExceptionFrame frame;
        frame.run(
            c,
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                for (; next < count; ++next) {
                    // What converted the columns before may have taken the
                    // compiled statement away: the rest of the row is gone
                    // with it.
                    if ((row.direct && (m_handle != row.statement || m_handleGeneration.load() != row.generation)) ||
                        (cachedNames && m_rowNamesBuild != build)) {
                        next = count;
                        return;
                    }
                    const SQLValueView value = plain && row.direct ? views[next] : row.value(next);
                    const char code = columns.typeCodes[next];
                    Atom converted = kNullObjectAtom;
                    switch (value.kind) {
                    case SQLValue::Text:
                        converted = convertTextValue(code, value);
                        break;
                    case SQLValue::Blob:
                        converted = convertBlob(value.bytes, value.size);
                        break;
                    case SQLValue::Integer:
                    case SQLValue::Real:
                        converted = convertNumber(code, value.number);
                        break;
                    case SQLValue::Null:
                        break;
                    }
                    if (plain) {
                        // What the public store of a dynamic name does on a
                        // plain Object.
                        item->setAtomProperty(names.keys[next], converted);
                        continue;
                    }
                    // Copied: the store may make the cached names again.
                    const Multiname name = names.names[next];
                    tl->setPropertyWithBinding(item->toAtom(), &name, converted, item->vtable, names.bindings[next]);
                }
            },
            [&](Exception* thrown) {
                c->reportUncaughtError(thrown, toplevel(), getCreatorSecurityContext());
                ++next;
            });
    }
}

bool SQLStatementObject::plainRow(const SQLColumnInfo& columns, const RowNames& names, const SQLResultRow& row,
                                  ScriptObject* item, size_t count, SQLValueView* views)
{
    if (!names.dynamicNames || names.keys.size() < count || item->vtable != toplevel()->objectClass->ivtable())
        return false;
    if (row.direct) {
        if (m_handle != row.statement || m_handleGeneration.load() != row.generation)
            return false;
        row.statement->columnViews(int(count), views);
    }
    for (size_t i = 0; i < count; ++i) {
        const SQLValueView value = row.direct ? views[i] : row.value(i);
        const char code = columns.typeCodes[i];
        if (value.kind == SQLValue::Blob)
            return false;
        if (value.kind != SQLValue::Null && (code == kDateCode || code == kXMLCode || code == kXMLListCode))
            return false;
    }
    return true;
}

Atom SQLStatementObject::convertNumber(char typeCode, double value)
{
    AvmCore* c = core();
    switch (typeCode) {
    case kDateCode: {
        double year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
        julianDayFields(value, &year, &month, &day, &hours, &minutes, &seconds, &milliseconds);
        double time = 0;
        composeDateTime(&time, year, month - 1, day, hours, minutes, seconds, milliseconds, false);
        ScriptObject* date = playerToplevel()->constructWithSignature(toplevel()->dateClass(), "");
        if (auto* made = dynamic_cast<DateObject*>(date))
            made->_setTime(time);
        return date ? date->toAtom() : kNullObjectAtom;
    }
    case kBooleanCode:
        return value != 0 ? kTrueAtom : kFalseAtom;
    case kTextCode:
        return c->doubleToString(value)->toAtom();
    default:
        return c->doubleToAtom(value);
    }
}

Atom SQLStatementObject::convertTextValue(char typeCode, const SQLValueView& text)
{
    AvmCore* c = core();
    String* string = text.units ? c->newStringFromUtf16(text.units, int32_t(text.unitCount))
                                : c->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.bytes),
                                                       int32_t(text.size), false);
    PlayerToplevel* tl = playerToplevel();
    switch (typeCode) {
    case kXMLCode:
    case kXMLListCode: {
        ClassClosure* cls = typeCode == kXMLCode ? toplevel()->xmlClass() : toplevel()->xmlListClass();
        Atom made = string->toAtom();
        ExceptionFrame frame;
        frame.run(
            c,
            [&] {
                frame.catchAction = ExceptionFrame::kCatchAndDrop;
                ScriptObject* markup = tl->constructWithSignature(cls, "S", string);
                if (markup)
                    made = markup->toAtom();
            },
            [&](Exception*) {});
        return made;
    }
    case kNumericCode: {
        const double number = c->atomToNumber(string->toAtom());
        if (std::isnan(number))
            return string->toAtom();
        return c->doubleToAtom(number);
    }
    case kDateCode: {
        ScriptObject* date = tl->constructWithSignature(toplevel()->dateClass(), "S", string);
        return date ? date->toAtom() : kNullObjectAtom;
    }
    case kBooleanCode:
        return text.emptyText() ? kFalseAtom : kTrueAtom;
    default:
        return string->toAtom();
    }
}

Atom SQLStatementObject::convertBlob(const char* bytes, size_t length)
{
    auto* arrays = static_cast<ByteArrayClass*>(toplevel()->byteArrayClass());
    ByteArrayObject* array = arrays->newByteArray();
    if (length)
        array->byteArray().write(bytes, uint32_t(length));
    array->byteArray().setPosition(0);
    return array->readObject();
}

// ---- Parameters

namespace {

// The key's UTF-8 text, from the cache when it has the key (looked for first
// at the key's place in the last enumeration) or put there while it has
// room.
std::string keyTextOf(String* key, size_t ordinal, SQLParameterKeyCache* keys)
{
    if (!keys || !keys->holder)
        return utf8OfString(key);
    std::vector<SQLParameterKeyCache::Entry>& entries = keys->entries;
    if (ordinal < entries.size() && entries[ordinal].key == key)
        return entries[ordinal].text;
    for (const SQLParameterKeyCache::Entry& entry : entries) {
        if (entry.key == key)
            return entry.text;
    }
    std::string text = utf8OfString(key);
    if (entries.size() < SQLParameterKeyCache::kKeys) {
        Atom kept = key->toAtom();
        keys->holder->push(&kept, 1);
        entries.push_back({key, text});
    }
    return text;
}

}  // namespace

namespace {

// The value's kind and copy in the record.
void captureValue(Toplevel* toplevel, AvmCore* c, Atom value, SQLParameterRecord& record)
{
    if (isIntegerAtom(value)) {
        // 29 bits: always a 32-bit integer.
        record.type = SQLParameterType::kInt;
        record.intValue = integerAtomValue(value);
        return;
    }
    ScriptObject* valueObject = isNonNullObject(value) ? atomToObject(value) : nullptr;
    if (isDoubleAtom(value)) {
        const double number = c->atomToNumber(value);
        if (number >= -2147483648.0 && number <= 2147483647.0 && double(int32_t(number)) == number) {
            record.type = SQLParameterType::kInt;
            record.intValue = int32_t(number);
        } else {
            record.type = SQLParameterType::kNumber;
            record.number = number;
        }
    } else if (isStringAtom(value) && atomPointer(value)) {
        record.type = SQLParameterType::kString;
        utf16OfString(static_cast<String*>(atomPointer(value)), &record.text);
    } else if (isBooleanAtom(value)) {
        record.type = SQLParameterType::kBoolean;
        record.intValue = value == kTrueAtom ? 1 : 0;
    } else if (auto* date = valueObject ? dynamic_cast<DateObject*>(valueObject) : nullptr) {
        record.type = SQLParameterType::kDate;
        record.number = date->valueOf();
    } else if (auto* xml = valueObject ? dynamic_cast<XMLObject*>(valueObject) : nullptr) {
        record.type = SQLParameterType::kXML;
        utf16OfString(xml->toXMLString(), &record.text);
    } else if (auto* list = valueObject ? dynamic_cast<XMLListObject*>(valueObject) : nullptr) {
        record.type = SQLParameterType::kXMLList;
        utf16OfString(list->toXMLString(), &record.text);
    } else if (valueObject) {
        auto* arrays = static_cast<ByteArrayClass*>(toplevel->byteArrayClass());
        ByteArrayObject* bytes = arrays->newByteArray();
        bytes->writeObject(value);
        ByteArray& array = bytes->byteArray();
        record.type = SQLParameterType::kBlob;
        const uint32_t length = array.length();
        if (length) {
            const uint8_t* data = array.writableBuffer();
            record.blob.data.assign(data, data + length);
        }
    } else {
        record.type = SQLParameterType::kNull;
    }
}

using ParameterLayout = SQLParameterKeyCache::Layout;

// The next record of a list being filled again: one left from an earlier
// execution is reused (its texts keep their room), else a new one.
SQLParameterRecord& nextRecord(std::vector<SQLParameterRecord>* records, size_t* used)
{
    if (*used == records->size())
        records->emplace_back();
    SQLParameterRecord& record = (*records)[(*used)++];
    record.named = false;
    record.name.clear();
    record.nameStamp = 0;
    record.index = -1;
    record.type = SQLParameterType::kNull;
    record.intValue = 0;
    record.number = 0;
    record.text.clear();
    record.blob.data.clear();
    return record;
}

bool isPlainObject(Toplevel* toplevel, ScriptObject* object)
{
    return object->vtable == toplevel->objectClass->ivtable() && object->isDynamic();
}

bool keyIsHeld(const SQLParameterKeyCache& keys, Atom key)
{
    if (!isStringAtom(key))
        return isIntegerAtom(key);
    for (const SQLParameterKeyCache::Entry& entry : keys.entries) {
        if (entry.key == atomPointer(key))
            return true;
    }
    return false;
}

// The records again from the values at the places of the last layout, when
// the object's table still has it.
bool captureByLayout(Toplevel* toplevel, ScriptObject* object, std::vector<SQLParameterRecord>* records,
                     SQLParameterKeyCache& keys)
{
    const ParameterLayout& layout = keys.layout;
    size_t used = 0;
    if (layout.keys.empty() || !isPlainObject(toplevel, object))
        return false;
    AtomHashtable* table = object->dynamicTable();
    const Atom* atoms = table->atoms();
    if (atoms != layout.atoms || table->capacity() != layout.capacity || table->count() != layout.count)
        return false;
    for (const ParameterLayout::Key& key : layout.keys) {
        if (atoms[key.position] != key.word)
            return false;
    }
    AvmCore* c = toplevel->core();
    for (const ParameterLayout::Key& key : layout.keys) {
        const Atom value = atoms[key.position + 1];
        if (isNamespaceAtom(value)) {
            keys.recordsFollowLayout = false;
            continue;
        }
        // The records usually come back from the last execution with these
        // keys: a name is only copied when it differs.
        if (used == records->size())
            records->emplace_back();
        SQLParameterRecord& record = (*records)[used++];
        if (record.nameStamp != layout.stamp) {
            record.named = key.named;
            if (record.name != key.name)
                record.name = key.name;
            record.nameStamp = layout.stamp;
        }
        record.index = key.index;
        record.intValue = 0;
        record.number = 0;
        record.text.clear();
        record.blob.data.clear();
        captureValue(toplevel, c, value, record);
    }
    if (used != records->size())
        records->resize(used);
    return true;
}

// Whether the object's table still has the last layout: then its records are
// read from the layout's places (each key one record, in order, unless a
// value is a namespace).
bool captureWithLayout(Toplevel* toplevel, ScriptObject* object, std::vector<SQLParameterRecord>* records,
                       SQLParameterKeyCache& keys)
{
    keys.recordsFollowLayout = true;
    if (captureByLayout(toplevel, object, records, keys))
        return true;
    keys.recordsFollowLayout = false;
    return false;
}

// The layout of a plain Object whose every enumerable key made a record (in
// order) and is held; none otherwise.
void recordLayout(Toplevel* toplevel, ScriptObject* object, const std::vector<Atom>& walked,
                  const std::vector<SQLParameterRecord>& records, SQLParameterKeyCache* keys)
{
    ParameterLayout& layout = keys->layout;
    layout.keys.clear();
    layout.atoms = nullptr;
    layout.matchedStatement = nullptr;
    if (walked.empty() || walked.size() != records.size() || !isPlainObject(toplevel, object))
        return;
    AtomHashtable* table = object->dynamicTable();
    if (!table->hasArray() || table->count() != walked.size())
        return;
    const Atom* atoms = table->atoms();
    layout.keys.reserve(walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        const Atom key = walked[i];
        if (!keyIsHeld(*keys, key))
            break;
        const uint32_t position = table->find(key);
        // An enumerable key sits unmarked where the probe finds it.
        if (atoms[position] != key)
            break;
        ParameterLayout::Key& made = layout.keys.emplace_back();
        made.position = position;
        made.word = key;
        made.named = records[i].named;
        made.name = records[i].name;
        made.index = records[i].index;
    }
    if (layout.keys.size() != walked.size()) {
        layout.keys.clear();
        return;
    }
    layout.atoms = atoms;
    layout.capacity = table->capacity();
    layout.count = table->count();
    layout.stamp = ++keys->stamps;
    keys->recordsFollowLayout = true;
}

}  // namespace

bool captureParameters(Toplevel* toplevel, Atom parameters, std::vector<SQLParameterRecord>* records,
                       SQLParameterKeyCache* keys)
{
    if (keys)
        keys->recordsFollowLayout = false;
    if (!isNonNullObject(parameters)) {
        records->clear();
        return false;
    }
    ScriptObject* object = atomToObject(parameters);
    // A statement rarely has more parameters: one allocation.
    records->reserve(4);
    if (keys && keys->holder && captureWithLayout(toplevel, object, records, *keys))
        return true;
    AvmCore* c = toplevel->core();
    size_t used = 0;
    bool any = false;
    bool withNamespace = false;
    std::vector<Atom> walked;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        any = true;
        const Atom key = object->nextName(index);
        const Atom value = object->nextValue(index);
        if (isNamespaceAtom(value)) {
            withNamespace = true;
            continue;
        }
        const size_t ordinal = used;
        SQLParameterRecord& record = nextRecord(records, &used);
        std::string keyText;
        if (isStringAtom(key) && atomPointer(key))
            keyText = keyTextOf(static_cast<String*>(atomPointer(key)), ordinal, keys);
        if (isStringAtom(key) && !isIndexText(keyText)) {
            record.named = true;
            record.name = std::move(keyText);
            record.index = -1;
        } else if (isStringAtom(key)) {
            // A dynamic property stored under its decimal text: parameter
            // names always carry a prefix, so digits alone are an index.
            record.named = false;
            record.index = std::stoi(keyText);
        } else {
            record.named = false;
            record.index = int(c->atomToNumber(key));
        }
        if (keys)
            walked.push_back(key);
        captureValue(toplevel, c, value, record);
    }
    records->resize(used);
    if (keys && keys->holder && !withNamespace)
        recordLayout(toplevel, object, walked, *records, keys);
    return any;
}

}  // namespace tolvane
