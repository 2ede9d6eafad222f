@init(classes)
script {
package zinth.ui {
    [Version("10")]
    @cinit(constants)
    public final class MouseCursor {
        @storeSlots public function MouseCursor();
        public static const AUTO:String = "auto";
        public static const ARROW:String = "arrow";
        public static const BUTTON:String = "button";
        public static const HAND:String = "hand";
        public static const IBEAM:String = "ibeam";
    }
}
}
