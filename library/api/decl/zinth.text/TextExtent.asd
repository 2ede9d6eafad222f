@init(classes)
script {
package zinth.text {
    @index(113) @cinit(constants)
    public class TextExtent {
        @storeSlots public function TextExtent(width:Number, height:Number, textFieldWidth:Number, textFieldHeight:Number, ascent:Number, descent:Number);
        public var width:Number;
        public var height:Number;
        public var textFieldWidth:Number;
        public var textFieldHeight:Number;
        public var ascent:Number;
        public var descent:Number;
    }
}
}
