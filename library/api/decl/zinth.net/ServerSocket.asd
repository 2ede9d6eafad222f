// Listening sockets are not supported here: isSupported is false, every
// operation refuses and every property reads as unbound.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Version("oxu2.0")]
    @cinit(constants)
    public class ServerSocket extends EventDispatcher {
        public function ServerSocket();
        public static function get isSupported():Boolean;
        public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void;
        public function listen(backlog:int = 0):void;
        public function close():void;
        public function get localAddress():String;
        public function get localPort():int;
        public function get listening():Boolean;
        public function get bound():Boolean;
    }
}
}
