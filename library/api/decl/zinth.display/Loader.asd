@include("api/display/LoaderObject.h");
// Script 416: the loader. Loading, its content and the events of its
// contentLoaderInfo are native; the compiled members normalise the loading
// context, feed a file promise's stream to the native load and refuse the
// container's child-list changes.
@index(416) @init(classes)
script {
package zinth.display {
    import zinth.desktop.IFilePromise;
    import zinth.events.Event;
    import zinth.events.IEventDispatcher;
    import zinth.events.IOErrorEvent;
    import zinth.events.UncaughtErrorEvents;
    import zinth.net.URLRequest;
    import zinth.system.ApplicationDomain;
    import zinth.system.LoaderContext;
    import zinth.system.SecurityDomain;
    import zinth.utils.ByteArray;
    import zinth.utils.IDataInput;

    [native(cls="LoaderClass", instance="LoaderObject", methods="auto")]
    @index(432)
    public class Loader extends DisplayObjectContainer {
        private static const kStreamError:uint = 2032;
        private static const kNullPointerError:uint = 2007;
        private var _stream:IDataInput;
        private var _iED:IEventDispatcher;
        private var _ba:ByteArray;
        private var _isPromiseLoading:Boolean;

        public function Loader();
        public native function close():void;
        public native function get content():DisplayObject;
        public native function get contentLoaderInfo():LoaderInfo;
        private native function _getJPEGLoaderContextdeblockingfilter(context:Object):Number;
        private native function _load(request:URLRequest, checkPolicyFile:Boolean, applicationDomain:ApplicationDomain,
                                      securityDomain:SecurityDomain, requestedContentParent:DisplayObjectContainer,
                                      parameters:Object, deblockingFilter:Number, allowCodeImport:Boolean,
                                      imageDecodingPolicy:String):void;
        private native function _loadBytes(bytes:ByteArray, checkPolicyFile:Boolean, applicationDomain:ApplicationDomain,
                                           securityDomain:SecurityDomain, requestedContentParent:DisplayObjectContainer,
                                           parameters:Object, deblockingFilter:Number, allowCodeImport:Boolean,
                                           imageDecodingPolicy:String):void;
        private native function _loadFilePromiseStart(checkPolicyFile:Boolean, applicationDomain:ApplicationDomain,
                                                      securityDomain:SecurityDomain,
                                                      requestedContentParent:DisplayObjectContainer,
                                                      parameters:Object, deblockingFilter:Number,
                                                      allowCodeImport:Boolean):void;
        private native function _promiseLoadProgress(bytes:ByteArray):void;
        private native function _promiseLoadCompleted():void;
        private native function _promiseLoadClose():void;
        private native function _dispatchIOErrorEvent(errorID:int):void;
        private native function _unload(stop:Boolean, gc:Boolean):void;
        private native function _getUncaughtErrorEvents():UncaughtErrorEvents;
        private native function _setUncaughtErrorEvents(value:UncaughtErrorEvents):void;

        public function load(request:URLRequest, context:LoaderContext = null):void;
        public function loadBytes(bytes:ByteArray, context:LoaderContext = null):void;
        @api(669) public function loadFilePromise(promise:IFilePromise, context:LoaderContext = null):void;
        public function unload():void;
        @api(662) public function unloadAndStop(gc:Boolean = true):void;
        @api(667) public function get uncaughtErrorEvents():UncaughtErrorEvents;
        override public function addChild(child:DisplayObject):DisplayObject;
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject;
        override public function removeChild(child:DisplayObject):DisplayObject;
        override public function removeChildAt(index:int):DisplayObject;
        override public function setChildIndex(child:DisplayObject, index:int):void;

        private static final function cloneParams(context:LoaderContext):void;
        private function _buildLoaderContext(context:LoaderContext):LoaderContext;
        private function promiseReadBytes():void;
        private function unregisterPromiseStreamListeners():void;
        private function onPromiseComplete(event:Event):void;
        private function onPromiseProgress(event:Event):void;
        private function onPromiseClose(event:Event):void;
        private function onPromiseIOError(event:IOErrorEvent):void;
    }
}
}
