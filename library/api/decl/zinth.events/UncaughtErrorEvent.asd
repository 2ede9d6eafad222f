@init(classes)
script {
package zinth.events {
    [Version("10.1")]
    @index(420) @cinit(constants)
    public class UncaughtErrorEvent extends ErrorEvent {
        public function UncaughtErrorEvent(type:String = "uncaughtError", bubbles:Boolean = true,
                                           cancelable:Boolean = true, error:* = null);
        private var _error:*;
        public function get error():*;
        override public function clone():Event;
        override public function toString():String;

        public static const UNCAUGHT_ERROR:String = "uncaughtError";
    }
}
}
