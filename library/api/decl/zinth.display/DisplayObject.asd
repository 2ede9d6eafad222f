// Declared by name, base, interfaces and metadata so far; its members come with
// the display natives.
@index(333) @init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [native(cls="DisplayObjectClass", instance="DisplayObject", methods="auto", customconstruct="true")]
    @index(345) @placeholder(bodies)
    public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
        public function DisplayObject();
    }
}
}
