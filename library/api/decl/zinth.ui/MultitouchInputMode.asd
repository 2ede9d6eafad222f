@init(classes)
script {
package zinth.ui {
    [Version("10.1")]
    @cinit(constants)
    public final class MultitouchInputMode {
        @storeSlots public function MultitouchInputMode();
        public static const NONE:String = "none";
        public static const GESTURE:String = "gesture";
        public static const TOUCH_POINT:String = "touchPoint";
    }
}
}
