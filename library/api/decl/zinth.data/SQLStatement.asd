@include("storage/sql/SQLStatementObject.h");
// One SQL statement run on an open connection: the compiled half keeps the
// text, the parameters and the re-preparation flag and checks the statement's
// state; the native half prepares, binds, runs and pages the rows.
@init(classes)
script {
package zinth.data {
    import zinth.events.EventDispatcher;
    import zinth.net.Responder;

    [Event(name="result", type="zinth.events.SQLEvent")]
    [Event(name="error", type="zinth.events.SQLErrorEvent")]
    [native(cls="SQLStatementClass", instance="SQLStatementObject", methods="auto")]
    [API("661")]
    @index(379) @api(661)
    public class SQLStatement extends EventDispatcher {
        private var _sql:String = "";
        private var _params:Object;
        private var _finalize:Boolean = false;

        public function SQLStatement();
        public function get executing():Boolean;
        public native function get sqlConnection():SQLConnection;
        public native function set sqlConnection(value:SQLConnection):void;
        public native function get itemClass():Class;
        public native function set itemClass(value:Class):void;
        public function get parameters():Object;
        public function get text():String;
        public function set text(value:String):void;
        public function cancel():void;
        public function clearParameters():void;
        public function execute(prefetch:int = -1, responder:Responder = null):void;
        public native function getResult():SQLResult;
        public function next(prefetch:int = -1, responder:Responder = null):void;
        private function checkAllowed():void;
        private function checkComplete():void;
        private function checkReady():void;
        private native function get prepared():Boolean;
        private native function isExecuting():Boolean;
        private native function isSQLComplete(sql:String):Boolean;
        private native function internalExecute(sql:String, parameters:Object, finalize:Boolean, prefetch:int,
                                                responder:Responder):void;
        private native function internalNext(prefetch:int, responder:Responder):void;
        private native function internalCancel():void;
    }
}
}
