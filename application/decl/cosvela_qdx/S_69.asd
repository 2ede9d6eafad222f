// Icon clip S_69 (symbol 471, ten frames, one furniture variant each), placed as
// icono3 on the memory game's frame: the script of each of its frames 1 stops it.
@index(7) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(11) @cinit(constants)
    public dynamic class S_69 extends MovieClip {
        @frameScripts public function S_69();
        function frame1();
    }
}
}
