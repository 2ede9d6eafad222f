@init(classes)
script {
package zinth.net {
    [API("662")]
    @api(662) @cinit(constants)
    public class NetStreamPlayTransitions {
        @storeSlots public function NetStreamPlayTransitions();
        public static const APPEND:String = "append";
        public static const RESET:String = "reset";
        public static const SWITCH:String = "switch";
        public static const SWAP:String = "swap";
        public static const STOP:String = "stop";
        [API("667")] @api(667) public static const RESUME:String = "resume";
        [API("667")] @api(667) public static const APPEND_AND_WAIT:String = "appendAndWait";
    }
}
}
