@init(classes)
script {
package zinth.events {
    [Version("10.1")]
    @cinit(constants)
    public final class GesturePhase {
        @storeSlots public function GesturePhase();
        public static const BEGIN:String = "begin";
        public static const UPDATE:String = "update";
        public static const END:String = "end";
        public static const ALL:String = "all";
    }
}
}
