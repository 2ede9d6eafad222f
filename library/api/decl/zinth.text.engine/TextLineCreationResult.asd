@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(209) @cinit(constants)
    public final class TextLineCreationResult {
        @storeSlots public function TextLineCreationResult();
        public static const SUCCESS:String = "success";
        public static const EMERGENCY:String = "emergency";
        public static const COMPLETE:String = "complete";
        public static const INSUFFICIENT_WIDTH:String = "insufficientWidth";
    }
}
}
