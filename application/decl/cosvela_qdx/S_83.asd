// Icon clip S_83 (symbol 156, ten frames, one furniture variant each), placed as
// icono1 on the memory game's frame: the script of each of its frames 1 stops it.
@index(12) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(6) @cinit(constants)
    public dynamic class S_83 extends MovieClip {
        @frameScripts public function S_83();
        function frame1();
    }
}
}
