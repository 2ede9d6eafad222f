// Icon clip S_71 (symbol 488, ten frames, one furniture variant each), placed as
// icono4 on the memory game's frame: the script of each of its frames 1, 2 stops it.
@index(9) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(13) @cinit(constants)
    public dynamic class S_71 extends MovieClip {
        @frameScripts public function S_71();
        function frame1();
        function frame2();
    }
}
}
