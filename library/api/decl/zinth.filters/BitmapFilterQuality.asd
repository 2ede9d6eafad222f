@init(classes)
script {
package zinth.filters {
    @cinit(constants)
    public final class BitmapFilterQuality {
        @storeSlots public function BitmapFilterQuality();
        public static const LOW:int = 1;
        public static const MEDIUM:int = 2;
        public static const HIGH:int = 3;
    }
}
}
