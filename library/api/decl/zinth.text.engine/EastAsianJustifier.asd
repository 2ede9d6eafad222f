@include("api/text/engine/TextJustifierObject.h");
// Justification by the East Asian rules, in one of three styles.
@init(classes)
script {
package zinth.text.engine {
    [native(cls="EastAsianJustifierClass", instance="EastAsianJustifierObject", methods="auto")]
    @index(333) @cinit(constants)
    public final class EastAsianJustifier extends TextJustifier {
        public function EastAsianJustifier(locale:String = "ja", lineJustification:String = "allButLast", justificationStyle:String = "pushInKinsoku");
        public native function get justificationStyle():String;
        public native function set justificationStyle(value:String):void;
        override public function clone():TextJustifier;
    }
}
}
