// The script block of the inline-image movie: a MovieClip document class
// holding the field its timeline places, the class an html image names,
// whose constructor may give a field a new htmlText, and a class that is no
// display object.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.display.Sprite;
    import zinth.text.TextField;

    public class ImageTimeline extends MovieClip {
        // The field the timeline places, by its instance name.
        public var field:TextField;
        public function ImageTimeline();
    }

    public class Gadget extends Sprite {
        // The field a constructor writes, the htmlText it gives it (once:
        // the constructor clears it), and the count of constructions.
        public static var target:TextField;
        public static var replacement:String;
        public static var made:int;
        // Draws a red square of 10 by 10 pixels; counts itself; gives target
        // the replacement as its htmlText when both are set.
        @lazyName("Gadget") @multiname("Gadget") @multiname("target") @multiname("replacement") @multiname("made")
        @multiname("htmlText")
        public function Gadget();
    }

    public class Plain {
        public function Plain();
    }
}
}
