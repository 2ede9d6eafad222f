// Object selector clip S_84 (symbol 515, eleven frames: ten variants and the blank one),
// placed as objeto5 on the memory game's frame: frame 1 stops it and listens for clicks,
// each click shows the next frame.
@index(13) @init(classes)
script {
package cosvela_qdx {
    import zinth.display.MovieClip;

    @index(15) @cinit(constants)
    public dynamic class S_84 extends MovieClip {
        @frameScripts public function S_84();
        // The click listener: the next frame, or frame 1 after the blank frame 11.
        public function fmoverframe(event:*):*;
        // stop(); addEventListener(MouseEvent.CLICK, fmoverframe).
        @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent") @multiname("CLICK")
        @multiname("fmoverframe")
        function frame1();
    }
}
}
