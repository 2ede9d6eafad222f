@include("api/text/engine/TextElementObject.h");
// The element that carries text; its text getter is ContentElement's.
@init(classes)
script {
package zinth.text.engine {
    import zinth.events.EventDispatcher;

    [native(cls="TextElementClass", instance="TextElementObject", methods="auto")]
    @index(331) @cinit(constants)
    public final class TextElement extends ContentElement {
        public function TextElement(text:String = null, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public native function set text(value:String):void;
        public native function replaceText(beginIndex:int, endIndex:int, newText:String):void;
    }
}
}
