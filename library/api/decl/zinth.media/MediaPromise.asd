@include("api/media/MediaPromiseObjects.h");
// A photo or video the device delivered: where it lives is native state; open
// and close handle its stream in script. The members come in the order that
// gives the file-promise map its dispatch ids.
@init(classes)
script {
package zinth.media {
    import zinth.desktop.IFilePromise;
    import zinth.events.ErrorEvent;
    import zinth.events.Event;
    import zinth.events.EventDispatcher;
    import zinth.filesystem.File;
    import zinth.utils.IDataInput;

    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="close", type="zinth.events.Event")]
    [native(cls="MediaPromiseClass", instance="MediaPromiseObject", methods="auto")]
    [API("669")]
    @index(394) @api(669)
    public class MediaPromise extends EventDispatcher implements IFilePromise {
        private var _stream:IDataInput;

        public function MediaPromise();
        public function get isAsync():Boolean;
        public function open():IDataInput;
        public function close():void;
        public function reportError(e:ErrorEvent):void;
        public function get file():File;
        public native function get mediaType():String;
        private native function getURI():String;
        private native function getMediaStreamObject():InputMediaStream;
        private function registerEventHandlers():void;
        private function unregisterEventHandlers():void;
        public native function get relativePath():String;
        private function reflectURLStreamEvent(event:Event):void;
    }
}
}
