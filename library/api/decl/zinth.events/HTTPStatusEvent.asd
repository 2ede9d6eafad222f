@init(classes)
script {
package zinth.events {
    @index(273) @cinit(constants)
    public class HTTPStatusEvent extends Event {
        public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        status:int = 0);
        private var m_status:int;
        private var m_responseHeaders:Array;
        private var m_responseUrl:String;

        override public function clone():Event;
        override public function toString():String;
        public function get status():int;
        @api(661) public function get responseURL():String;
        @api(661) public function set responseURL(value:String):void;
        @api(661) public function get responseHeaders():Array;
        @api(661) public function set responseHeaders(value:Array):void;

        public static const HTTP_STATUS:String = "httpStatus";
        @api(661) public static const HTTP_RESPONSE_STATUS:String = "httpResponseStatus";
    }
}
}
