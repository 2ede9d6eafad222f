// Declared by name, base and metadata so far; its members come with the window
// natives.
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [native(cls="WindowClass", instance="WindowObject", methods="auto")]
    @index(372) @placeholder(bodies)
    public class NativeWindow extends EventDispatcher {
    }
}
}
