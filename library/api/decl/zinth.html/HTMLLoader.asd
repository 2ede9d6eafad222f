// No HTML engine stands behind the loader: every member returns at once with
// its type's default or a fixed status, nothing is loaded or dispatched.
@init(classes)
script {
package zinth.html {
    import zinth.display.NativeWindowInitOptions;
    import zinth.display.Sprite;
    import zinth.geom.Rectangle;
    import zinth.net.URLRequest;
    import zinth.system.ApplicationDomain;

    @cinit(constants)
    public class HTMLLoader extends Sprite {
        public function HTMLLoader();
        public static final function createRootWindow(visible:Boolean = true, windowInitOptions:NativeWindowInitOptions = null, scrollBarsVisible:Boolean = true, bounds:Rectangle = null):HTMLLoader;
        public static final function get pdfCapability():int;
        [Version("oxu2.0")]
        public static final function get swfCapability():int;
        public function loadString(htmlContent:String):void;
        public function load(urlRequestToLoad:URLRequest):void;
        public function reload():void;
        public function cancelLoad():void;
        public function historyBack():void;
        public function historyForward():void;
        public function historyGo(steps:int):void;
        public function getHistoryAt(position:uint):HTMLHistoryItem;
        public function get loaded():Boolean;
        public function get location():String;
        public function get contentWidth():Number;
        public function get contentHeight():Number;
        override public function get width():Number;
        override public function set width(value:Number):void;
        override public function get height():Number;
        override public function set height(value:Number):void;
        public function get scrollH():Number;
        public function set scrollH(value:Number):void;
        public function get scrollV():Number;
        public function set scrollV(value:Number):void;
        public function get window():Object;
        public function get runtimeApplicationDomain():ApplicationDomain;
        public function set runtimeApplicationDomain(value:ApplicationDomain):void;
        public function get userAgent():String;
        public function set userAgent(value:String):void;
        public function get manageCookies():Boolean;
        public function set manageCookies(value:Boolean):void;
        public function get useCache():Boolean;
        public function set useCache(value:Boolean):void;
        public function get cacheResponse():Boolean;
        public function set cacheResponse(value:Boolean):void;
        public function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void;
        public function get authenticate():Boolean;
        public function set authenticate(value:Boolean):void;
        public function get placeLoadStringContentInApplicationSandbox():Boolean;
        public function set placeLoadStringContentInApplicationSandbox(value:Boolean):void;
        public function get paintsDefaultBackground():Boolean;
        public function set paintsDefaultBackground(value:Boolean):void;
        public function get textEncodingOverride():String;
        public function set textEncodingOverride(value:String):void;
        public function get textEncodingFallback():String;
        public function set textEncodingFallback(value:String):void;
        public function get hasFocusableContent():Boolean;
        public function get htmlHost():HTMLHost;
        public function set htmlHost(value:HTMLHost):void;
        public function get navigateInSystemBrowser():Boolean;
        public function set navigateInSystemBrowser(value:Boolean):void;
        public function get historyLength():uint;
        public function get historyPosition():uint;
        public function set historyPosition(value:uint):void;
    }
}
}
