// Connections between players are not offered to this API: content can
// construct a LocalConnection, keep a client in it and call every method, but
// nothing connects, is sent or received. The class is compiled; it carries
// the native class pair only to hold the instance state; the client content
// assigns is kept in stubProperties.
@include("api/net/LocalConnectionObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [native(cls="LocalConnectionClass", instance="LocalConnectionObject", methods="auto")]
    @index(353) @cinit(constants)
    public class LocalConnection extends EventDispatcher {
        internal var stubProperties:Object;

        public function LocalConnection();
        [Version("10.1")] public static function get isSupported():Boolean;
        internal function initStubProperties():void;
        internal function setStubProperty(name:String, value:*):*;
        internal function getStubProperty(name:String):*;
        public function close():void;
        public function connect(connectionName:String):void;
        public function get domain():String;
        public function send(connectionName:String, methodName:String, ...rest):void;
        public function get client():Object;
        public function set client(client:Object):void;
        [Version("10.0.32")] public function get isPerUser():Boolean;
        [Version("10.0.32")] public function set isPerUser(newValue:Boolean):void;
        public function allowDomain(...rest):void;
        public function allowInsecureDomain(...rest):void;
    }
}
}
