// The loaded movie's script block of the child-content tests that load a
// MovieClip document: by URL from the loopback site, or from bytes.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.events.Event;

    public class UrlChildMovie extends MovieClip {
        // Runs the MovieClip constructor, traces "url child constructed" and
        // listens for its first "exitFrame".
        public function UrlChildMovie();
        // Records "child exitFrame" and stops listening.
        public function onExitFrame(event:Event):void;
    }
}
}
