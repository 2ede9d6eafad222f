@init(classes)
script {
package zinth.text {
    @index(66) @cinit(constants)
    public class TextLineMetrics {
        @storeSlots public function TextLineMetrics(x:Number, width:Number, height:Number, ascent:Number, descent:Number, leading:Number);
        public var x:Number;
        public var width:Number;
        public var height:Number;
        public var ascent:Number;
        public var descent:Number;
        public var leading:Number;
    }
}
}
