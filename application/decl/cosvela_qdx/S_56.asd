// Icon clip S_56 (symbol 430, ten frames, one furniture variant each), placed as
// icono5 on the memory game's frame: the script of each of its frames 1, 2, 3 stops it.
@index(3) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(0) @cinit(constants)
    public dynamic class S_56 extends MovieClip {
        @frameScripts public function S_56();
        function frame1();
        function frame2();
        function frame3();
    }
}
}
