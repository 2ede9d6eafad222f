// A movie's script block for the button real-use test: a document class over
// MovieClip whose first frame places a button named "b11". Right after the
// base constructor it traces whether its b11 property holds the button, then
// sets the stage's alignment, scale mode and frame rate, traces them, and
// traces the classes of the button's four state objects.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.display.SimpleButton;

    public class Panel extends MovieClip {
        // The button the timeline places on frame 1.
        public var b11:SimpleButton;

        // Traces "b11 <class>", "stage <align> <scaleMode> <frameRate>" and
        // "up <class>", "over <class>", "down <class>", "hit <class>".
        @lazyString("TL") @lazyString("noScale") @multiname("b11")
        public function Panel();
    }
}
}
