// Icon clip S_77 (symbol 511, ten frames, one furniture variant each), placed as
// icono6 on the memory game's frame: the script of each of its frames 1, 2, 3, 4, 5 stops it.
@index(11) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(23) @cinit(constants)
    public dynamic class S_77 extends MovieClip {
        @frameScripts public function S_77();
        function frame1();
        function frame2();
        function frame3();
        function frame4();
        function frame5();
    }
}
}
