// A movie's script block for the core player's script-timeout test: a
// Sprite subclass that the movie's SymbolClass tag binds to a sprite of its
// library, and a script initialiser that creates the class and then runs a
// loop that never ends.
@init(classes, then="Spinner.spin")
script {
package {
    import zinth.display.Sprite;

    public class Spinner extends Sprite {
        // Runs the Sprite's constructor.
        public function Spinner();
        // Loops for ever.
        public static function spin():void;
    }
}
}
