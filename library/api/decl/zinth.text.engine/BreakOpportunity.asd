@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(197) @cinit(constants)
    public final class BreakOpportunity {
        @storeSlots public function BreakOpportunity();
        public static const AUTO:String = "auto";
        public static const ANY:String = "any";
        public static const NONE:String = "none";
        public static const ALL:String = "all";
    }
}
}
