@include("library/api/net/SharedObjectClass.h");
// Local and remote shared objects: the factories and accessors are native,
// every instance operation goes through the numbered bridge operations.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Event(name="sync", type="zinth.events.SyncEvent")]
    [Event(name="netStatus", type="zinth.events.NetStatusEvent")]
    [Event(name="asyncError", type="zinth.events.AsyncErrorEvent")]
    [native(cls="SharedObjectClass", instance="SharedObjectObject", methods="auto")]
    @index(362) @cinit(constants)
    public class SharedObject extends EventDispatcher {
        internal static const kConnect:uint = 0;
        internal static const kSend:uint = 1;
        internal static const kFlush:uint = 2;
        internal static const kClose:uint = 3;
        internal static const kGetSize:uint = 4;
        internal static const kSetFps:uint = 5;
        internal static const kClear:uint = 6;

        public function SharedObject();
        public static native function getLocal(name:String, localPath:String = null, secure:Boolean = false):SharedObject;
        public static native function getRemote(name:String, remotePath:String = null, persistence:Object = false,
                                                secure:Boolean = false):SharedObject;
        public static native function deleteAll(url:String):int;
        public static native function getDiskUsage(url:String):int;
        public static native function get defaultObjectEncoding():uint;
        public static native function set defaultObjectEncoding(version:uint):void;
        @handler("SharedObjectNatives::get_data") public native function get data():Object;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get client():Object;
        public native function set client(object:Object):void;
        public native function setDirty(propertyName:String):void;
        internal native function invoke(index:uint, ...rest):*;
        internal native function invokeWithArgsArray(index:uint, args:Array):*;
        public function connect(myConnection:NetConnection, params:String = null):void;
        public function close():void;
        public function flush(minDiskSpace:int = 0):String;
        public function get size():uint;
        public function set fps(updatesPerSecond:Number):void;
        public function send(...rest):void;
        public function clear():void;
        public function setProperty(propertyName:String, value:Object = null):void;
    }
}
}
