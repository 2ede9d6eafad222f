@init(classes)
script {
package zinth.printing {
    [Version("oxu2.0")]
    @cinit(constants)
    public final class PrintMethod {
        @storeSlots public function PrintMethod();
        public static const AUTO:String = "auto";
        public static const VECTOR:String = "vector";
        public static const BITMAP:String = "bitmap";
    }
}
}
