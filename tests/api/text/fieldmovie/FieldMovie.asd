// The script block of the text-field real-use movie: a MovieClip document
// class with the four fields of the application's timeline in typed slots.
// Frame 1's script writes the level counter and the closing line through
// `text`, and makes a field of its own in the embedded digits font.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.text.TextField;
    import zinth.text.TextFormat;

    public class MainTimeline extends MovieClip {
        // The fields the timeline places, by their instance names.
        public var caja_nivel:TextField;
        public var caja_reinicios:TextField;
        public var caja_fallos:TextField;
        public var caja_testofinal:TextField;
        // The field frame 1 makes.
        public var marcador:TextField;
        @frameScripts public function MainTimeline();
        // Sets the level to String(1) when the field shows something else,
        // the closing line, and a script-made field (embedded "Digits", 20
        // pixels, red) showing "0" at (10, 200); traces
        // "<caja_nivel is TextField> <caja_nivel.text> <textWidth > 0> <numLines>"
        // of the script-made field.
        @lazyString("Trata de hacerlo sin fallos ni reinicios.") @lazyString("Digits") @lazyString("0")
        @lazyName("zinth.text.TextField") @lazyName("zinth.text.TextFormat")
        @multiname("zinth.text.TextField") @multiname("zinth.text.TextFormat")
        @multiname("caja_nivel") @multiname("caja_testofinal") @multiname("text") @multiname("embedFonts")
        @multiname("defaultTextFormat") @multiname("x") @multiname("y") @multiname("addChild") @multiname("marcador")
        @multiname("textWidth") @multiname("numLines")
        function frame1():void;
    }
}
}
