// An authoring-tool dialog host's script interface: without such a host every
// static native refuses, and the class cannot be instantiated.
@include("api/utils/XMLUIClass.h");
@init(classes)
script {
package telvo.utils {
    [native(cls="XMLUIClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(142)
    public final class XMLUI {
        public function XMLUI();
        public static native function getProperty(name:String):String;
        public static native function setProperty(name:String, value:String):void;
        public static native function accept():void;
        public static native function cancel():void;
    }
}
}
