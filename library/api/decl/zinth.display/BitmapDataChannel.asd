@init(classes)
script {
package zinth.display {
    @index(59) @cinit(constants)
    public final class BitmapDataChannel {
        @storeSlots public function BitmapDataChannel();
        public static const RED:uint = 1;
        public static const GREEN:uint = 2;
        public static const BLUE:uint = 4;
        public static const ALPHA:uint = 8;
    }
}
}
