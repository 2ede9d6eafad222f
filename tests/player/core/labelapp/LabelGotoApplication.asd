// A movie's script block for the label-navigation test: a document class
// over MovieClip that traces, on each "enterFrame", the frame and label it
// stands on, and whose frame script on frame 2 calls gotoAndStop("b") and
// traces the frame and label before and after the call.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.events.Event;

    public class Game extends MovieClip {
        // The timeline's named child, bound by the base constructor.
        public var kid:MovieClip;

        // Listens for "enterFrame", adds the script of frame 2 and traces
        // "constructed <frame> <label> <child name>" (the child named "kid").
        @lazyString("enterFrame") @lazyString("kid") @multiname("onEnterFrame") @multiname("frame2")
        public function Game();
        // Traces "enterFrame <frame> <label>".
        public function onEnterFrame(event:Event):void;
        // Traces "frame2 <frame> <label>", calls gotoAndStop("b") and traces
        // "after <frame> <label>".
        @lazyString("b")
        public function frame2():void;
    }
}
}
