@init(classes)
script {
package zinth.display {
    @index(57) @cinit(constants)
    public final class CapsStyle {
        @storeSlots public function CapsStyle();
        public static const ROUND:String = "round";
        public static const NONE:String = "none";
        public static const SQUARE:String = "square";
    }
}
}
