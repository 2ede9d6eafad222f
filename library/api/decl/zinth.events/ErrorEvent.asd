@init(classes)
script {
package zinth.events {
    @index(400) @cinit(constants)
    public class ErrorEvent extends TextEvent {
        public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   text:String = "", id:int = 0);
        private var m_errorID:int;
        override public function clone():Event;
        override public function toString():String;
        [API("661", "667")] @api(661) public function get errorID():int;

        public static const ERROR:String = "error";
    }
}
}
