// UDP datagrams are not supported here: isSupported is false, every
// operation refuses and every property reads as unbound.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;
    import zinth.utils.ByteArray;

    [Version("oxu2.0")]
    @cinit(constants)
    public class DatagramSocket extends EventDispatcher {
        public function DatagramSocket();
        public static function get isSupported():Boolean;
        public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public function connect(remoteAddress:String, remotePort:int):void;
        public function receive():void;
        public function close():void;
        public function send(bytes:ByteArray, offset:uint = 0, length:uint = 0, address:String = null, port:int = 0):void;
        public function get connected():Boolean;
        public function get bound():Boolean;
        public function get localAddress():String;
        public function get localPort():int;
        public function get remoteAddress():String;
        public function get remotePort():int;
    }
}
}
