@init(classes)
script {
package zinth.display {
    @index(177) @cinit(constants)
    public final class GraphicsPathWinding {
        @storeSlots public function GraphicsPathWinding();
        public static const EVEN_ODD:String = "evenOdd";
        public static const NON_ZERO:String = "nonZero";
    }
}
}
