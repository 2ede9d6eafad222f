@include("api/display/ShapeObject.h");
// A shape tween placed by a timeline; script cannot construct it.
@index(393) @init(classes)
script {
package zinth.display {
    [native(cls="MorphShapeClass", instance="MorphShapeObject", methods="auto", customconstruct="true")]
    @index(409)
    public final class MorphShape extends DisplayObject {
        public function MorphShape();
    }
}
}
