@init(classes)
script {
package zinth.display {
    @index(102) @cinit(constants)
    public final class StageQuality {
        @storeSlots public function StageQuality();
        public static const LOW:String = "low";
        public static const MEDIUM:String = "medium";
        public static const HIGH:String = "high";
        public static const BEST:String = "best";
    }
}
}
