@init(classes)
script {
package zinth.display {
    @index(56) @cinit(constants)
    public final class LineScaleMode {
        @storeSlots public function LineScaleMode();
        public static const NORMAL:String = "normal";
        public static const VERTICAL:String = "vertical";
        public static const HORIZONTAL:String = "horizontal";
        public static const NONE:String = "none";
    }
}
}
