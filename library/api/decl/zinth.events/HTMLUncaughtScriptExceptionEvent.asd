@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(272) @api(661) @cinit(constants)
    public class HTMLUncaughtScriptExceptionEvent extends Event {
        public function HTMLUncaughtScriptExceptionEvent(exceptionValue:*);
        public var exceptionValue:*;
        private var m_stackTraceToCopy:Array;
        private var m_stackTrace:Array;

        override public function clone():Event;
        public function get stackTrace():Array;
        public function set stackTrace(value:Array):void;

        public static const UNCAUGHT_SCRIPT_EXCEPTION:* = "uncaughtScriptException";
    }
}
}
