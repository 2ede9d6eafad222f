@init(classes)
script {
package zinth.filters {
    @cinit(constants)
    public final class BitmapFilterType {
        @storeSlots public function BitmapFilterType();
        public static const INNER:String = "inner";
        public static const OUTER:String = "outer";
        public static const FULL:String = "full";
    }
}
}
