@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(206) @cinit(constants)
    public final class JustificationStyle {
        @storeSlots public function JustificationStyle();
        public static const PUSH_IN_KINSOKU:String = "pushInKinsoku";
        public static const PUSH_OUT_ONLY:String = "pushOutOnly";
        public static const PRIORITIZE_LEAST_ADJUSTMENT:String = "prioritizeLeastAdjustment";
    }
}
}
