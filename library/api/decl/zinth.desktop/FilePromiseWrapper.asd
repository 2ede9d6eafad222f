// Wraps a file promise for the native side: forwards its calls and relays the
// events of its data source to the natives.
@include("api/desktop/FilePromiseWrapperObject.h");
@init(classes)
script {
package zinth.desktop {
    import zinth.events.Event;
    import zinth.events.HTTPStatusEvent;
    import zinth.events.IEventDispatcher;
    import zinth.events.IOErrorEvent;
    import zinth.events.ErrorEvent;
    import zinth.events.ProgressEvent;
    import zinth.events.SecurityErrorEvent;
    import zinth.utils.IDataInput;

    [native(cls="FilePromiseWrapperClass", instance="FilePromiseWrapperObject", methods="auto")]
    @index(252) @cinit(constants)
    internal class FilePromiseWrapper {
        private var _filePromise:IFilePromise;
        private var _dataSource:IDataInput;

        public function FilePromiseWrapper(promise:IFilePromise);
        public function get filePromise():IFilePromise;
        private native function nativeInitMethodClosures(open:Function, close:Function, reportError:Function,
                                                         relativePath:Function, isAsync:Function):void;
        private native function nativeOnDataSourceEvent(type:String):void;
        private native function nativeOnDataSourceProgress(bytesLoaded:int, bytesTotal:int):void;
        private native function nativeOnDataSourceIOError(text:String, errorID:int, event:Event):void;
        private native function nativeOnDataSourceSecurityError(text:String, errorID:int, event:Event):void;
        private native function nativeOnHTTPStatus(status:int, event:Event):void;
        private function registerEventHandlers(source:IEventDispatcher):void;
        private function unregisterEventHandlers(source:IEventDispatcher):void;
        private function onDataSourceEvent(event:Event):void;
        private function onDataSourceProgress(event:ProgressEvent):void;
        private function onDataSourceIOError(event:IOErrorEvent):void;
        private function onDataSourceSecurityError(event:SecurityErrorEvent):void;
        private function onHTTPStatus(event:HTTPStatusEvent):void;
        private function open():IDataInput;
        private function close():void;
        private function reportError(e:ErrorEvent):void;
        private function relativePath():String;
        private function isAsync():Boolean;
    }
}
}
