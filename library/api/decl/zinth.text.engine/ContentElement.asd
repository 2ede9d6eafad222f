@include("api/text/engine/ContentElementObject.h");
// The base of the text-engine elements: its constructor refuses a direct
// instance, every property but userData is native.
@init(classes)
script {
package zinth.text.engine {
    import zinth.events.EventDispatcher;

    [native(cls="ContentElementClass", instance="ContentElementObject", methods="auto")]
    @index(196) @cinit(constants)
    public class ContentElement {
        public function ContentElement(elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public static const GRAPHIC_ELEMENT:uint = 0xFDEF;
        public var userData:*;
        public native function get textBlock():TextBlock;
        public native function get textBlockBeginIndex():int;
        public native function get elementFormat():ElementFormat;
        public native function set elementFormat(value:ElementFormat):void;
        public native function get eventMirror():EventDispatcher;
        public native function set eventMirror(value:EventDispatcher):void;
        public native function get groupElement():GroupElement;
        public native function get rawText():String;
        public native function get text():String;
        public native function get textRotation():String;
        public native function set textRotation(value:String):void;
    }
}
}
