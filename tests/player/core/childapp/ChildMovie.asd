// The loaded movie's script block of the child-content test: its document
// class, whose first frame places a sprite.
@init(classes)
script {
package {
    import zinth.display.Sprite;

    public class ChildMovie extends Sprite {
        // Runs the Sprite constructor and traces "child constructed".
        public function ChildMovie();
    }
}
}
