@init(classes)
script {
package zinth.events {
    @index(422) @cinit(constants)
    public class AsyncErrorEvent extends ErrorEvent {
        public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        text:String = "", error:Error = null);
        public var error:Error;
        override public function clone():Event;
        override public function toString():String;

        public static const ASYNC_ERROR:String = "asyncError";
    }
}
}
