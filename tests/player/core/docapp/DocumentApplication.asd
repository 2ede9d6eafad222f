// A movie's script block for the core player's real-use test: a document
// class over the API's Sprite whose constructor traces and then fails, and
// the script initialiser that creates the class and constructs it.
@init(classes, then="Main.start")
script {
package {
    import zinth.display.Sprite;

    public class Main extends Sprite {
        // Traces, then reads a property of null (TypeError 1009) before the
        // Sprite's own constructor runs.
        @lazyString("Main constructed") @multiname("length")
        public function Main();
        // Constructs a Main.
        public static function start():void;
    }
}
}
