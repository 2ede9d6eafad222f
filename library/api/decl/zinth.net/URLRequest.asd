@include("api/net/URLRequestObject.h");
// The request record of every loading and sending API: its fields live in the
// native object; the compiled members check the method, filter the header
// array and the idle time-out.
@init(classes)
script {
package zinth.net {
    [native(cls="URLRequestClass", instance="URLRequestObject", methods="auto")]
    @index(131) @cinit(constants)
    public final class URLRequest {
        public function URLRequest(url:String = null);
        public native function get url():String;
        public native function set url(value:String):void;
        public native function get data():Object;
        public native function set data(value:Object):void;
        public native function get method():String;
        public function set method(value:String):void;
        private native function setMethod(value:String):void;
        public native function get contentType():String;
        public native function set contentType(value:String):void;
        public native function get requestHeaders():Array;
        public function set requestHeaders(value:Array):void;
        private native function setRequestHeaders(value:Array):void;
        private function filterRequestHeaders(item:*, index:int, array:Array):Boolean;
        public native function get digest():String;
        public native function set digest(value:String):void;
        private function shouldFilterHTTPHeader(name:String):Boolean;
        [API("661")] @api(661) public native function get followRedirects():Boolean;
        [API("661")] @api(661) public native function set followRedirects(value:Boolean):void;
        [API("661")] @api(661) public native function get userAgent():String;
        [API("661")] @api(661) public native function set userAgent(value:String):void;
        [API("661")] @api(661) public native function get manageCookies():Boolean;
        [API("661")] @api(661) public native function set manageCookies(value:Boolean):void;
        [API("661")] @api(661) public native function get useCache():Boolean;
        [API("661")] @api(661) public native function set useCache(value:Boolean):void;
        [API("661")] @api(661) public native function get cacheResponse():Boolean;
        [API("661")] @api(661) public native function set cacheResponse(value:Boolean):void;
        private native function _SetIdleTimeout(value:Number):void;
        [Version("oxu2.0")] public native function get idleTimeout():Number;
        [Version("oxu2.0")] public function set idleTimeout(value:Number):void;
        [API("661")] @api(661) public native function get authenticate():Boolean;
        [API("661")] @api(661) public native function set authenticate(value:Boolean):void;
        private static const kInvalidParamError:uint = 2004;
    }
}
}
