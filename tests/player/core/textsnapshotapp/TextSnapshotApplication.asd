// A movie's script block for the text-snapshot test: a document class over
// MovieClip whose constructor reads its static text through its
// textSnapshot, selects the first character in green and traces what the
// snapshot answers.
@init(classes)
script {
package {
    import zinth.display.MovieClip;

    public class Reader extends MovieClip {
        // Traces "count", "text", "find", "selected" and "runs" lines.
        @lazyString("BA") @lazyString("font")
        public function Reader();
    }
}
}
