// Result light clip S_97 (symbol 580, 60 frames), placed as semaforo on the memory game's
// frame. A red run (frames 2 to 29) counts a failure, a green run (31 to 60) starts the next
// level or, after the last one, moves the main timeline on; both reach the main timeline
// through the light's root, by name.
@index(23) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(17) @cinit(constants)
    public dynamic class S_97 extends MovieClip {
        @frameScripts public function S_97();
        // stop().
        function frame1();
        // root.bcomprobar.y = -100.
        @multiname("bcomprobar") @multiname("y")
        function frame2();
        // stop(); root.fsumafallos(); root.bcomprobar.y = 259.
        @multiname("fsumafallos") @multiname("bcomprobar") @multiname("y")
        function frame29();
        // stop().
        function frame30();
        // root.bcomprobar.y = -100.
        @multiname("bcomprobar") @multiname("y")
        function frame31();
        // stop(); root.bcomprobar.y = 259; root.nivel == 4 ? root.nextFrame() : root.fnivel().
        @multiname("bcomprobar") @multiname("y") @multiname("nivel") @multiname("nextFrame")
        @multiname("fnivel")
        function frame60();
    }
}
}
