@init(classes)
script {
package zinth.events {
    @index(419) @cinit(constants)
    public class IOErrorEvent extends ErrorEvent {
        public function IOErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     text:String = "", id:int = 0);
        override public function clone():Event;
        override public function toString():String;

        public static const IO_ERROR:String = "ioError";
        public static const NETWORK_ERROR:String = "networkError";
        public static const DISK_ERROR:String = "diskError";
        public static const VERIFY_ERROR:String = "verifyError";
        @api(668) public static const STANDARD_INPUT_IO_ERROR:String = "standardInputIoError";
        @api(668) public static const STANDARD_OUTPUT_IO_ERROR:String = "standardOutputIoError";
        @api(668) public static const STANDARD_ERROR_IO_ERROR:String = "standardErrorIoError";
    }
}
}
