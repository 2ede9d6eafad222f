@init(classes)
script {
package zinth.text {
    @index(126) @cinit(constants)
    public final class FontStyle {
        @storeSlots public function FontStyle();
        public static const REGULAR:String = "regular";
        public static const BOLD:String = "bold";
        public static const ITALIC:String = "italic";
        public static const BOLD_ITALIC:String = "boldItalic";
    }
}
}
