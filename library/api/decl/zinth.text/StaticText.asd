@include("api/display/ShapeObject.h");
// Static text placed by a timeline; script cannot construct it. Its one
// native reads the characters of the placed text.
@index(395) @init(classes)
script {
package zinth.text {
    import zinth.display.DisplayObject;

    [native(cls="StaticTextClass", instance="StaticTextObject", methods="auto", customconstruct="true")]
    @index(411)
    public final class StaticText extends DisplayObject {
        public function StaticText();
        public native function get text():String;
    }
}
}
