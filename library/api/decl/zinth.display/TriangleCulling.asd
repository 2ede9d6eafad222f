@init(classes)
script {
package zinth.display {
    [Version("10")]
    @index(195) @cinit(constants)
    public final class TriangleCulling {
        @storeSlots public function TriangleCulling();
        public static const NONE:String = "none";
        public static const POSITIVE:String = "positive";
        public static const NEGATIVE:String = "negative";
    }
}
}
