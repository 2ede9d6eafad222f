@init(classes)
script {
package zinth.events {
    import zinth.utils.ByteArray;

    @index(300) @cinit(constants)
    public class DatagramSocketDataEvent extends Event {
        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                srcAddress:String = "", srcPort:int = 0, dstAddress:String = "",
                                                dstPort:int = 0, data:ByteArray = null);
        private var _srcAddress:String;
        private var _srcPort:int;
        private var _dstAddress:String;
        private var _dstPort:int;
        private var _data:ByteArray;

        override public function clone():Event;
        override public function toString():String;
        public function get srcAddress():String;
        public function set srcAddress(value:String):void;
        public function get srcPort():int;
        public function set srcPort(value:int):void;
        public function get dstAddress():String;
        public function set dstAddress(value:String):void;
        public function get dstPort():int;
        public function set dstPort(value:int):void;
        public function get data():ByteArray;
        public function set data(value:ByteArray):void;

        public static const DATA:String = "data";
    }
}
}
