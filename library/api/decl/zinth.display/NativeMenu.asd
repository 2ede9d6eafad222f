// Declared by name, base and metadata so far; its members come with the menus.
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [native(cls="MenuClass", instance="MenuObject", methods="auto")]
    @index(350) @placeholder(bodies)
    public class NativeMenu extends EventDispatcher {
        public function NativeMenu();
    }
}
}
