// A movie's script block for the core player's drawn-shape test: a document
// class over Sprite whose constructor draws with a Shape's graphics (a
// filled rectangle, then a stroked and filled circle), adds the shape, and
// adds a moved Sprite that holds a child Shape with a filled square.
@init(classes)
script {
package {
    import zinth.display.Shape;
    import zinth.display.Sprite;

    public class Drawing extends Sprite {
        // Builds and adds the two display objects.
        @lazyName("zinth.display.Shape") @lazyName("zinth.display.Sprite")
        @multiname("zinth.display.Shape") @multiname("zinth.display.Sprite") @multiname("graphics")
        @multiname("beginFill") @multiname("drawRect") @multiname("endFill") @multiname("lineStyle")
        @multiname("drawCircle") @multiname("addChild") @multiname("x") @multiname("y")
        public function Drawing();
    }
}
}
