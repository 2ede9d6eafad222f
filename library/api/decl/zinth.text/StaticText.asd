// Static text placed by a timeline; script cannot construct it. Declared by
// name, base, metadata and constructor so far; its text getter comes with the
// text natives.
@index(395) @init(classes)
script {
package zinth.text {
    import zinth.display.DisplayObject;

    [native(cls="StaticTextClass", instance="StaticTextObject", methods="auto", customconstruct="true")]
    @index(411) @placeholder(bodies)
    public final class StaticText extends DisplayObject {
        public function StaticText();
    }
}
}
