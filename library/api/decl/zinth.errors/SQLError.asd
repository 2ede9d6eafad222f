// The error a database operation raises or reports: the failed operation, a
// numeric and a textual detail and the detail's arguments, kept in private
// fields behind read-only accessors.
@init(classes)
script {
package zinth.errors {
    public class SQLError extends Error {
        public function SQLError(operation:String, details:String = "", message:String = "", id:int = 0,
                                 detailID:int = -1, detailArgs:Array = null);
        private var _detailID:int;
        private var _details:String;
        private var _detailArgs:Array;
        private var _operation:String;
        public function get details():String;
        public function get detailID():int;
        public function get detailArguments():Array;
        public function get operation():String;
        public function toString():String;
    }
}
}
