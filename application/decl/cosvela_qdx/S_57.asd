// Icon clip S_57 (symbol 441, ten frames, one furniture variant each), placed as
// icono8 on the memory game's frame: the script of each of its frames 1, 2, 3 stops it.
@index(4) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(20) @cinit(constants)
    public dynamic class S_57 extends MovieClip {
        @frameScripts public function S_57();
        function frame1();
        function frame2();
        function frame3();
    }
}
}
