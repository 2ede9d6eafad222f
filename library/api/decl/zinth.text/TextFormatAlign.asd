@init(classes)
script {
package zinth.text {
    @index(118) @cinit(constants)
    public final class TextFormatAlign {
        @storeSlots public function TextFormatAlign();
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
        public static const JUSTIFY:String = "justify";
    }
}
}
