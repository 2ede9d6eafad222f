@init(classes)
script {
package zinth.text {
    [ExcludeClass]
    @index(117) @cinit(constants)
    public final class TextFormatDisplay {
        @storeSlots public function TextFormatDisplay();
        public static const INLINE:String = "inline";
        public static const BLOCK:String = "block";
    }
}
}
