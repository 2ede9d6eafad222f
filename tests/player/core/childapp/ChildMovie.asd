// The loaded movie's script block of the child-content test: its document
// class, whose first-frame child is a named sprite.
@init(classes)
script {
package {
    import zinth.display.Sprite;

    public class ChildMovie extends Sprite {
        // The sprite placed as "inner" on the movie's first frame.
        public var inner:Sprite;
        // Runs the Sprite constructor and traces "child constructed".
        public function ChildMovie();
    }
}
}
