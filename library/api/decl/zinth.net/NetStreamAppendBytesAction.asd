@init(classes)
script {
package zinth.net {
    [Version("10.1")]
    @cinit(constants)
    public final class NetStreamAppendBytesAction {
        @storeSlots public function NetStreamAppendBytesAction();
        public static const RESET_BEGIN:String = "resetBegin";
        public static const RESET_SEEK:String = "resetSeek";
        public static const END_SEQUENCE:String = "endSequence";
    }
}
}
