@init(classes)
script {
package zinth.events {
    @index(399) @cinit(constants)
    public class DataEvent extends TextEvent {
        public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                  data:String = "");
        override public function clone():Event;
        override public function toString():String;
        public function get data():String;
        public function set data(value:String):void;

        public static const DATA:String = "data";
        public static const UPLOAD_COMPLETE_DATA:String = "uploadCompleteData";
    }
}
}
