// Icon clip S_72 (symbol 499, ten frames, one furniture variant each), placed as
// icono2 on the memory game's frame: the script of each of its frames 1 stops it.
@index(10) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(3) @cinit(constants)
    public dynamic class S_72 extends MovieClip {
        @frameScripts public function S_72();
        function frame1();
    }
}
}
