// A movie's script block for the core player's script-made button test: a
// document class over Sprite whose constructor draws the same square in
// three colours into three Shapes and adds a SimpleButton made of them (up,
// over and down; the up square is its hit area too).
@init(classes)
script {
package {
    import zinth.display.Shape;
    import zinth.display.SimpleButton;
    import zinth.display.Sprite;

    public class ButtonMaker extends Sprite {
        // Makes the three squares and the button, and adds the button.
        @lazyName("zinth.display.Shape") @lazyName("zinth.display.SimpleButton")
        @multiname("zinth.display.Shape") @multiname("zinth.display.SimpleButton") @multiname("graphics")
        @multiname("beginFill") @multiname("drawRect") @multiname("endFill") @multiname("addChild")
        public function ButtonMaker();
    }
}
}
