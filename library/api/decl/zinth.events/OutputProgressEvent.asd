@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(296) @api(661) @cinit(constants)
    public class OutputProgressEvent extends Event {
        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            bytesPending:Number = 0, bytesTotal:Number = 0);
        private var m_bytesPending:Number;
        private var m_bytesTotal:Number;

        override public function clone():Event;
        override public function toString():String;
        public function get bytesPending():Number;
        public function set bytesPending(value:Number):void;
        public function get bytesTotal():Number;
        public function set bytesTotal(value:Number):void;

        public static const OUTPUT_PROGRESS:String = "outputProgress";
    }
}
}
