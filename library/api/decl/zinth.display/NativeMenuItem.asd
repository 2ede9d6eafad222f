// Declared by name, base and metadata so far; its members come with the menus.
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [native(cls="MenuItemClass", instance="MenuItemObject", methods="auto")]
    @index(375) @placeholder(bodies)
    public class NativeMenuItem extends EventDispatcher {
        public function NativeMenuItem();
    }
}
}
