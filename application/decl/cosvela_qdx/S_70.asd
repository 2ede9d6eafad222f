// Icon clip S_70 (symbol 477, ten frames, one furniture variant each), placed as
// icono7 on the memory game's frame: the script of each of its frames 1, 2, 3, 4, 5 stops it.
@index(8) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(1) @cinit(constants)
    public dynamic class S_70 extends MovieClip {
        @frameScripts public function S_70();
        function frame1();
        function frame2();
        function frame3();
        function frame4();
        function frame5();
    }
}
}
