@init(classes)
script {
package zinth.events {
    @index(280) @cinit(constants)
    public class ProgressEvent extends Event {
        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      bytesLoaded:Number = 0, bytesTotal:Number = 0);
        private var m_bytesLoaded:Number;
        private var m_bytesTotal:Number;

        override public function clone():Event;
        override public function toString():String;
        public function get bytesLoaded():Number;
        public function set bytesLoaded(value:Number):void;
        public function get bytesTotal():Number;
        public function set bytesTotal(value:Number):void;

        public static const PROGRESS:String = "progress";
        public static const SOCKET_DATA:String = "socketData";
        @api(668) public static const STANDARD_OUTPUT_DATA:String = "standardOutputData";
        @api(668) public static const STANDARD_ERROR_DATA:String = "standardErrorData";
        @api(668) public static const STANDARD_INPUT_PROGRESS:String = "standardInputProgress";
    }
}
}
