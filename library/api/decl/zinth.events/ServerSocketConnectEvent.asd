@init(classes)
script {
package zinth.events {
    import zinth.net.Socket;

    @index(301) @cinit(constants)
    public class ServerSocketConnectEvent extends Event {
        public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                 socket:Socket = null);
        private var _socket:Socket;

        override public function clone():Event;
        override public function toString():String;
        public function get socket():Socket;
        public function set socket(value:Socket):void;

        public static const CONNECT:String = "connect";
    }
}
}
