@include("library/api/net/NetLoadClasses.h");
// Loads a whole response over an internal URLStream, forwards its events and
// converts the bytes by dataFormat at the end.
@init(classes)
script {
package zinth.net {
    import zinth.events.Event;
    import zinth.events.EventDispatcher;
    import zinth.events.ProgressEvent;

    [Event(name="httpResponseStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="open", type="zinth.events.Event")]
    [native(cls="URLLoaderClass", instance="URLLoaderObject", methods="auto")]
    @index(369) @cinit(constants)
    public class URLLoader extends EventDispatcher {
        public function URLLoader(request:URLRequest = null);
        public var data:*;
        public var dataFormat:String;
        internal var stream:URLStream;
        public var bytesLoaded:uint;
        public var bytesTotal:uint;

        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void;
        public function load(request:URLRequest):void;
        public function close():void;
        internal function redirectEvent(event:Event):void;
        internal function onComplete(event:Event):void;
        internal function onProgress(event:ProgressEvent):void;
    }
}
}
