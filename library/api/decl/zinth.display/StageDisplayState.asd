@init(classes)
script {
package zinth.display {
    @index(104) @cinit(constants)
    public final class StageDisplayState {
        @storeSlots public function StageDisplayState();
        public static const FULL_SCREEN:String = "fullScreen";
        public static const FULL_SCREEN_INTERACTIVE:String = "fullScreenInteractive";
        public static const NORMAL:String = "normal";
    }
}
}
