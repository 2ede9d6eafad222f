@init(classes)
script {
package zinth.events {
    import zinth.utils.ByteArray;

    [Version("10")]
    @index(298) @cinit(constants)
    public class SampleDataEvent extends Event {
        public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        position:Number = 0, data:ByteArray = null);
        private var m_position:Number;
        private var m_data:ByteArray;

        override public function clone():Event;
        override public function toString():String;
        public function get position():Number;
        public function set position(value:Number):*;
        public function get data():ByteArray;
        public function set data(value:ByteArray):*;

        public static const SAMPLE_DATA:String = "sampleData";
    }
}
}
