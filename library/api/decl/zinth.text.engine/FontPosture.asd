@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(203) @cinit(constants)
    public final class FontPosture {
        @storeSlots public function FontPosture();
        public static const NORMAL:String = "normal";
        public static const ITALIC:String = "italic";
    }
}
}
