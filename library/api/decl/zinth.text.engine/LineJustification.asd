@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(210) @cinit(constants)
    public final class LineJustification {
        @storeSlots public function LineJustification();
        public static const UNJUSTIFIED:String = "unjustified";
        public static const ALL_BUT_LAST:String = "allButLast";
        public static const ALL_INCLUDING_LAST:String = "allIncludingLast";
    }
}
}
