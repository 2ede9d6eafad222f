@init(classes)
script {
package zinth.events {
    import zinth.display.BitmapData;
    import zinth.utils.ByteArray;

    [Version("10")]
    @index(297) @cinit(constants)
    public class ShaderEvent extends Event {
        public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    bitmap:BitmapData = null, array:ByteArray = null,
                                    vector:Vector.<Number> = null);
        private var m_bitmapData:BitmapData;
        private var m_byteArray:ByteArray;
        private var m_vector:Vector.<Number>;

        override public function clone():Event;
        override public function toString():String;
        public function get bitmapData():BitmapData;
        public function set bitmapData(bmpData:BitmapData):*;
        public function get byteArray():ByteArray;
        public function set byteArray(bArray:ByteArray):*;
        public function get vector():Vector.<Number>;
        public function set vector(v:Vector.<Number>):*;

        public static const COMPLETE:String = "complete";
    }
}
}
