@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(274) @api(661) @cinit(constants)
    public class BrowserInvokeEvent extends Event {
        public function BrowserInvokeEvent(type:String, bubbles:Boolean, cancelable:Boolean, arguments:Array,
                                           sandboxType:String, securityDomain:String, isHTTPS:Boolean,
                                           isUserEvent:Boolean);
        private var m_arguments:Array;
        private var m_sandboxType:String;
        private var m_securityDomain:String;
        private var m_isHTTPS:Boolean;
        private var m_isUserEvent:Boolean;

        override public function clone():Event;
        public function get arguments():Array;
        public function get sandboxType():String;
        public function get securityDomain():String;
        public function get isHTTPS():Boolean;
        public function get isUserEvent():Boolean;

        public static const BROWSER_INVOKE:String = "browserInvoke";
    }
}
}
