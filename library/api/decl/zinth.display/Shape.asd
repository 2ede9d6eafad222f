@include("api/display/ShapeObject.h");
// Vector shapes placed by a timeline, and the shape script draws on through
// graphics.
@index(394) @init(classes)
script {
package zinth.display {
    [native(cls="ShapeClass", instance="ShapeObject", methods="auto", customconstruct="true")]
    @index(410)
    public class Shape extends DisplayObject {
        public function Shape();
        public native function get graphics():Graphics;
    }
}
}
