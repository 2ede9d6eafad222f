// Intro text clip S_22 (symbol 299, 125 frames), placed unnamed on the main timeline from its
// frame 138: the script of its last frame goes back to frame 76, so after its first pass it
// repeats frames 76 to 125.
@index(2) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(24) @cinit(constants)
    public dynamic class S_22 extends MovieClip {
        @frameScripts public function S_22();
        // gotoAndPlay(76).
        function frame125();
    }
}
}
