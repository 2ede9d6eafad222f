// Connections between players are not offered to this API: content can
// construct a LocalConnection, keep a client in it and call every method, but
// nothing connects, is sent or received. The class is compiled; it carries
// the native class pair only to hold the instance state. The compiled bodies
// other than isSupported are not written yet.
@include("api/net/LocalConnectionObject.h");
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [native(cls="LocalConnectionClass", instance="LocalConnectionObject", methods="auto")]
    @index(353) @cinit(constants)
    public class LocalConnection extends EventDispatcher {
        internal var stubProperties:Object;

        @placeholder public function LocalConnection();
        [Version("10.1")] public static function get isSupported():Boolean;
        @placeholder internal function initStubProperties():void;
        @placeholder internal function setStubProperty(name:String, value:*):*;
        @placeholder internal function getStubProperty(name:String):*;
        @placeholder public function close():void;
        @placeholder public function connect(connectionName:String):void;
        @placeholder public function get domain():String;
        @placeholder public function send(connectionName:String, methodName:String, ...rest):void;
        @placeholder public function get client():Object;
        @placeholder public function set client(client:Object):void;
        [Version("10.0.32")] @placeholder public function get isPerUser():Boolean;
        [Version("10.0.32")] @placeholder public function set isPerUser(newValue:Boolean):void;
        @placeholder public function allowDomain(...rest):void;
        @placeholder public function allowInsecureDomain(...rest):void;
    }
}
}
