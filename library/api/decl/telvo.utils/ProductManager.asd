// Product downloads and launches: the natives answer at once here, so download
// returns false after its argument checks.
@include("api/utils/ProductManagerObject.h");
@init(classes)
script {
package telvo.utils {
    import zinth.events.EventDispatcher;

    [Event(name="error", type="zinth.events.ErrorEvent")]
    [Event(name="verifyError", type="zinth.events.IOErrorEvent")]
    [Event(name="diskError", type="zinth.events.IOErrorEvent")]
    [Event(name="networkError", type="zinth.events.IOErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="cancel", type="zinth.events.Event")]
    [ExcludeClass]
    [native(cls="ProductManagerClass", instance="ProductManagerObject", methods="auto")]
    @index(359)
    public final class ProductManager extends EventDispatcher {
        public function ProductManager(name:String = null, shared:Boolean = false);
        private native function ctor(name:String, shared:Boolean):void;
        public native function get running():Boolean;
        public native function get installed():Boolean;
        public native function launch(arguments:String = null):Boolean;
        public native function get installedVersion():String;
        public function download(caption:String = null, fileName:String = null, pathElements:Array = null):Boolean;
        private function validate(text:String):String;
        private native function doDownload(caption:String, path:String):Boolean;
        public native function doSelfUpgrade(os:String):Boolean;
    }
}
}
