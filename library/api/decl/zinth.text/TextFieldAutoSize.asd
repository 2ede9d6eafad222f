@init(classes)
script {
package zinth.text {
    @index(114) @cinit(constants)
    public final class TextFieldAutoSize {
        @storeSlots public function TextFieldAutoSize();
        public static const NONE:String = "none";
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
    }
}
}
