// The piece of the decoration mode (symbol 245): a one-frame clip holding the catalogue clip
// as fijacionropa; its frame script stops it.
@index(24) @init(classes)
script {
package {
    import zinth.display.MovieClip;

    @index(7) @cinit(constants)
    public dynamic class objetos extends MovieClip {
        // The catalogue clip the timeline places at depth 1.
        @slot(7) public var fijacionropa:MovieClip;
        @frameScripts public function objetos();
        function frame1();
    }
}
}
