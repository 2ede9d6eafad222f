@init(classes)
script {
package zinth.display {
    @index(54) @cinit(constants)
    public final class SpreadMethod {
        @storeSlots public function SpreadMethod();
        public static const PAD:String = "pad";
        public static const REFLECT:String = "reflect";
        public static const REPEAT:String = "repeat";
    }
}
}
