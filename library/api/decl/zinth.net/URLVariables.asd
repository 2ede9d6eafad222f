@include("library/api/net/NetLoadClasses.h");
// Name and value pairs as dynamic properties, to and from URL-encoded query
// text.
@init(classes)
script {
package zinth.net {
    [native(cls="URLVariablesClass", instance="ScriptObject", methods="auto")]
    @index(135) @cinit(constants)
    public dynamic class URLVariables {
        public function URLVariables(source:String = null);
        public function decode(source:String):void;
        public function toString():String;
        private function _unescape(value:String):String;
    }
}
}
