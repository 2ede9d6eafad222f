// Icon clip S_65 (symbol 461, ten frames, one furniture variant each), placed as
// icono9 on the memory game's frame: the script of each of its frames 1, 2, 3, 4, 5 stops it.
@index(6) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(10) @cinit(constants)
    public dynamic class S_65 extends MovieClip {
        @frameScripts public function S_65();
        function frame1();
        function frame2();
        function frame3();
        function frame4();
        function frame5();
    }
}
}
