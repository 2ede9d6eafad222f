// Content's own display classes extending the abstract display classes
// directly: constructing them is refused the way the API classes are.
@init(classes)
script {
package {
    import zinth.display.DisplayObject;
    import zinth.display.InteractiveObject;

    @cinit(constants)
    public class PlainDisplay extends DisplayObject {
        public function PlainDisplay();
    }

    @cinit(constants)
    public class PlainInteractive extends InteractiveObject {
        public function PlainInteractive();
    }
}
}
