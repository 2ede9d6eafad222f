// The defaults every new URLRequest copies, and the runtime-wide login
// credentials; application content only.
@init(classes)
script {
package zinth.net {
    [native(cls="URLRequestDefaultsClass", instance="ScriptObject", methods="auto")]
    @index(133)
    public class URLRequestDefaults {
        public function URLRequestDefaults();
        private static var _followRedirects:Boolean = true;
        private static var _manageCookies:Boolean = true;
        private static var _authenticate:Boolean = true;
        private static var _useCache:Boolean = true;
        private static var _cacheResponse:Boolean = true;
        private static var _idleTimeout:Number = 0;
        private static var _userAgent:String = null;
        private static var _loginCredentials:*;
        private static var _defaultUserAgent:String;
        private static const kApplicationFeatureSecurityError:uint = 3205;

        public static final function get followRedirects():Boolean;
        public static final function set followRedirects(value:Boolean):void;
        public static final function get manageCookies():Boolean;
        public static final function set manageCookies(value:Boolean):void;
        public static final function get authenticate():Boolean;
        public static final function set authenticate(value:Boolean):void;
        public static final function get useCache():Boolean;
        public static final function set useCache(value:Boolean):void;
        public static final function get cacheResponse():Boolean;
        public static final function set cacheResponse(value:Boolean):void;
        [Version("oxu2.0")] public static final function get idleTimeout():Number;
        [Version("oxu2.0")] public static final function set idleTimeout(value:Number):void;
        public static final function get userAgent():String;
        public static final function set userAgent(value:String):void;
        public static final function setLoginCredentialsForHost(hostname:String, user:String, password:String):void;
        private static native function initLoginCredentials():Object;
        private static native function initUA():String;
    }
}
}
