// TLS sockets are not supported here: isSupported is false and connect
// refuses. The name belongs to API versions 667 and 668; it is declared under
// 667, whose compatibility set holds every version 668's does.
@init(classes)
script {
package zinth.net {
    [API("667", "668")]
    @api(667) @cinit(constants)
    public class SecureSocket extends Socket {
        public function SecureSocket();
        public static function get isSupported():Boolean;
        override public function connect(host:String, port:int):void;
        public function get serverCertificateStatus():String;
    }
}
}
