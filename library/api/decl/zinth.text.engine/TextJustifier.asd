@include("api/text/engine/TextJustifierObject.h");
@init(classes)
script {
package zinth.text.engine {
    [native(cls="TextJustifierClass", instance="TextJustifierObject", methods="auto")]
    @index(215) @cinit(constants)
    public class TextJustifier {
        public function TextJustifier(locale:String, lineJustification:String);
        public static final function getJustifierForLocale(locale:String):TextJustifier;
        public native function get locale():String;
        private native function setLocale(locale:String):void;
        public native function get lineJustification():String;
        public native function set lineJustification(value:String):void;
        public function clone():TextJustifier;
    }
}
}
