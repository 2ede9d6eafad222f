@init(classes)
script {
package zinth.events {
    @index(421) @cinit(constants)
    public class SecurityErrorEvent extends ErrorEvent {
        public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                           text:String = "", id:int = 0);
        override public function clone():Event;
        override public function toString():String;

        public static const SECURITY_ERROR:String = "securityError";
    }
}
}
