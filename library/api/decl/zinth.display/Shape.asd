// Declared by name, base, metadata and constructor so far; its graphics getter
// comes with Graphics.
@index(394) @init(classes)
script {
package zinth.display {
    [native(cls="ShapeClass", instance="ShapeObject", methods="auto", customconstruct="true")]
    @index(410) @placeholder(bodies)
    public class Shape extends DisplayObject {
        public function Shape();
    }
}
}
