// Icon clip S_59 (symbol 453, ten frames, one furniture variant each), placed as
// icono10 on the memory game's frame: the script of each of its frames 1, 2, 3, 4, 5 stops it.
@index(5) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(22) @cinit(constants)
    public dynamic class S_59 extends MovieClip {
        @frameScripts public function S_59();
        function frame1();
        function frame2();
        function frame3();
        function frame4();
        function frame5();
    }
}
}
