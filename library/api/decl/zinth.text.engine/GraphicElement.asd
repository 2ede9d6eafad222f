@include("api/text/engine/GraphicElementObject.h");
// An element that places one display object in a line as one character.
@init(classes)
script {
package zinth.text.engine {
    import zinth.display.DisplayObject;
    import zinth.events.EventDispatcher;

    [native(cls="GraphicElementClass", instance="GraphicElementObject", methods="auto")]
    @index(318) @cinit(constants)
    public final class GraphicElement extends ContentElement {
        public function GraphicElement(graphic:DisplayObject = null, elementWidth:Number = 15.0, elementHeight:Number = 15.0, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public native function get graphic():DisplayObject;
        public native function set graphic(value:DisplayObject):void;
        public native function get elementWidth():Number;
        public native function set elementWidth(value:Number):void;
        public native function get elementHeight():Number;
        public native function set elementHeight(value:Number):void;
    }
}
}
