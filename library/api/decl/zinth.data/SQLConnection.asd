@include("storage/sql/SQLConnectionObject.h");
@include("library/api/data/SQLConnectionReferences.h");
// One connection to a database of the storage engine: the compiled half checks
// arguments and connection state and builds the transaction and savepoint
// texts; every operation then runs in a native of the connection object.
@init(classes)
script {
package zinth.data {
    import zinth.events.EventDispatcher;
    import zinth.net.Responder;
    import zinth.utils.ByteArray;

    [Event(name="open", type="zinth.events.SQLEvent")]
    [Event(name="close", type="zinth.events.SQLEvent")]
    [Event(name="begin", type="zinth.events.SQLEvent")]
    [Event(name="commit", type="zinth.events.SQLEvent")]
    [Event(name="rollback", type="zinth.events.SQLEvent")]
    [Event(name="setSavepoint", type="zinth.events.SQLEvent")]
    [Event(name="releaseSavepoint", type="zinth.events.SQLEvent")]
    [Event(name="rollbackToSavepoint", type="zinth.events.SQLEvent")]
    [Event(name="attach", type="zinth.events.SQLEvent")]
    [Event(name="detach", type="zinth.events.SQLEvent")]
    [Event(name="compact", type="zinth.events.SQLEvent")]
    [Event(name="analyze", type="zinth.events.SQLEvent")]
    [Event(name="deanalyze", type="zinth.events.SQLEvent")]
    [Event(name="cancel", type="zinth.events.SQLEvent")]
    [Event(name="schema", type="zinth.events.SQLEvent")]
    [Event(name="reencrypt", type="zinth.events.SQLEvent")]
    [Event(name="insert", type="zinth.events.SQLUpdateEvent")]
    [Event(name="update", type="zinth.events.SQLUpdateEvent")]
    [Event(name="delete", type="zinth.events.SQLUpdateEvent")]
    [Event(name="error", type="zinth.events.SQLErrorEvent")]
    [native(cls="SQLConnectionClass", instance="SQLConnectionObject", methods="auto")]
    [API("661")]
    @index(378) @api(661) @cinit(constants)
    public class SQLConnection extends EventDispatcher {
        private static const SAVEPOINT_PREFIX:String = "$oxu_sp$";
        private var _allowCommitRollback:Boolean = false;
        private var _savepoints:Array = null;

        public function SQLConnection();
        public native function get autoCompact():Boolean;
        public native function get connected():Boolean;
        public native function get cacheSize():uint;
        public function set cacheSize(value:uint):void;
        public function get columnNameStyle():String;
        public function set columnNameStyle(value:String):void;
        public native function get inTransaction():Boolean;
        public function get lastInsertRowID():Number;
        public native function get pageSize():uint;
        public native function get totalChanges():Number;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        public function open(reference:Object = null, openMode:String = "create", autoCompact:Boolean = false,
                             pageSize:int = 1024, encryptionKey:ByteArray = null):void;
        public function openAsync(reference:Object = null, openMode:String = "create", responder:Responder = null,
                                  autoCompact:Boolean = false, pageSize:int = 1024, encryptionKey:ByteArray = null):void;
        public function close(responder:Responder = null):void;
        public function begin(option:String = null, responder:Responder = null):void;
        public function commit(responder:Responder = null):void;
        public function rollback(responder:Responder = null):void;
        [Version("oxu2.0")] public function setSavepoint(name:String = null, responder:Responder = null):void;
        [Version("oxu2.0")] public function releaseSavepoint(name:String = null, responder:Responder = null):void;
        [Version("oxu2.0")] public function rollbackToSavepoint(name:String = null, responder:Responder = null):void;
        public function attach(name:String, reference:Object = null, responder:Responder = null,
                               encryptionKey:ByteArray = null):void;
        public function detach(name:String, responder:Responder = null):void;
        public function analyze(resourceName:String = null, responder:Responder = null):void;
        public function deanalyze(responder:Responder = null):void;
        public function compact(responder:Responder = null):void;
        public function cancel(responder:Responder = null):void;
        public function loadSchema(type:Class = null, name:String = null, database:String = "main",
                                   includeColumnSchema:Boolean = true, responder:Responder = null):void;
        public native function getSchemaResult():SQLSchemaResult;
        [API("663")] @api(663) public function reencrypt(newEncryptionKey:ByteArray, responder:Responder = null):void;
        private function checkConnected():void;
        private function checkNotInTransaction():void;
        private function checkTransactionActive():void;
        private function checkKey(encryptionKey:ByteArray, reference:Object):void;
        private function getSavepointName(name:String, create:Boolean = true):String;
        @handler("SQLConnectionReferences::internalOpen")
        private native function internalOpen(reference:Object, openMode:String, autoCompact:Boolean, pageSize:int,
                                             encryptionKey:ByteArray):void;
        @handler("SQLConnectionReferences::internalOpenAsync")
        private native function internalOpenAsync(reference:Object, openMode:String, responder:Responder,
                                                  autoCompact:Boolean, pageSize:int, encryptionKey:ByteArray):void;
        private native function internalClose(responder:Responder):void;
        private native function internalBegin(sql:String, responder:Responder):void;
        private native function internalCommit(responder:Responder):void;
        private native function internalRollback(responder:Responder):void;
        private native function internalSetSavepoint(sql:String, responder:Responder):void;
        private native function internalReleaseSavepoint(sql:String, responder:Responder):void;
        private native function internalRollbackSavepoint(sql:String, responder:Responder):void;
        @handler("SQLConnectionReferences::internalAttach")
        private native function internalAttach(name:String, reference:Object, responder:Responder,
                                               encryptionKey:ByteArray):void;
        private native function internalDetach(name:String, responder:Responder):void;
        private native function internalAnalyze(resourceName:String, responder:Responder):void;
        private native function internalDeanalyze(responder:Responder):void;
        private native function internalClean(responder:Responder):void;
        private native function internalCancel(responder:Responder):void;
        private native function internalLoadSchema(type:String, name:String, database:String,
                                                   includeColumnSchema:Boolean, responder:Responder):void;
        private native function internalRekey(newEncryptionKey:ByteArray, responder:Responder):void;
        private native function internalSetCacheSize(size:uint):void;
        private native function internalGetColumnNameStyle():String;
        private native function internalSetColumnNameStyle(style:String):void;
        private native function internalGetLastInsertRowID():Number;
        private native function registerUpdateNotification():void;
        private native function unregisterUpdateNotification():void;
    }
}
}
