@init(classes)
script {
package zinth.text {
    @index(123) @cinit(constants)
    public final class GridFitType {
        @storeSlots public function GridFitType();
        public static const NONE:String = "none";
        public static const PIXEL:String = "pixel";
        public static const SUBPIXEL:String = "subpixel";
    }
}
}
