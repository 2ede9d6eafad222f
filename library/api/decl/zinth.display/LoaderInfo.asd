@include("api/display/LoaderInfoObject.h");
// What a loaded movie or image is: facts of the movie and of its loading, read
// through natives; parameters and the uncaught-error dispatcher are compiled
// over private natives, and dispatchEvent is refused.
@index(340) @init(classes)
script {
package zinth.display {
    import zinth.events.Event;
    import zinth.events.EventDispatcher;
    import zinth.events.UncaughtErrorEvents;
    import zinth.system.ApplicationDomain;
    import zinth.utils.ByteArray;

    [Event(name="httpStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="unload", type="zinth.events.Event")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="open", type="zinth.events.Event")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="init", type="zinth.events.Event")]
    [Event(name="complete", type="zinth.events.Event")]
    [Exclude(name="dispatchEvent", kind="method")]
    [native(cls="LoaderInfoClass", instance="LoaderInfoObject", methods="auto")]
    @index(352)
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo();
        public static native function getLoaderInfoByDefinition(object:Object):LoaderInfo;
        public native function get loaderURL():String;
        public native function get url():String;
        public native function get isURLInaccessible():Boolean;
        public native function get bytesLoaded():uint;
        public native function get bytesTotal():uint;
        public native function get applicationDomain():ApplicationDomain;
        public native function get swfVersion():uint;
        public native function get actionScriptVersion():uint;
        public native function get frameRate():Number;
        public function get parameters():Object;
        public native function get width():int;
        public native function get height():int;
        public native function get contentType():String;
        public native function get sharedEvents():EventDispatcher;
        public native function get parentSandboxBridge():Object;
        public native function set parentSandboxBridge(door:Object):void;
        public native function get childSandboxBridge():Object;
        public native function set childSandboxBridge(door:Object):void;
        override public function dispatchEvent(event:Event):Boolean;
        public native function get sameDomain():Boolean;
        public native function get childAllowsParent():Boolean;
        public native function get parentAllowsChild():Boolean;
        public native function get loader():Loader;
        public native function get content():DisplayObject;
        public native function get bytes():ByteArray;
        @api(667) public function get uncaughtErrorEvents():UncaughtErrorEvents;
        private native function _getArgs():Object;
        private native function _getUncaughtErrorEvents():UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value:UncaughtErrorEvents):void;
    }
}
}
