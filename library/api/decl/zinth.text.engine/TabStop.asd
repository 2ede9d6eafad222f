@include("api/text/engine/TabStopObject.h");
@init(classes)
script {
package zinth.text.engine {
    [native(cls="TabStopClass", instance="TabStopObject", methods="auto")]
    @index(212) @cinit(constants)
    public final class TabStop {
        public function TabStop(alignment:String = "start", position:Number = 0.0, decimalAlignmentToken:String = "");
        public native function get alignment():String;
        public native function set alignment(value:String):void;
        public native function get position():Number;
        public native function set position(value:Number):void;
        public native function get decimalAlignmentToken():String;
        public native function set decimalAlignmentToken(value:String):void;
    }
}
}
