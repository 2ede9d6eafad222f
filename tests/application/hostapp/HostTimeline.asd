// The document class of the application tests' movie: it stands where the application's main
// timeline stands for the clips under test. The result light reaches it through root and finds
// by name the check button, the level and the three members it calls, which here only count
// their calls. The timeline's named children are bound to its slots; its second frame removes
// the light.
@init(classes)
script {
package {
    import zinth.display.MovieClip;

    @cinit(constants)
    public dynamic class HostTimeline extends MovieClip {
        // The check button the light moves, and the level it compares with 4.
        public var bcomprobar:MovieClip;
        public var nivel:*;
        // How often the light called each member.
        public var fallosCalls:int;
        public var nivelCalls:int;
        public var nextFrameCalls:int;
        // The clips under test.
        public var objeto1:MovieClip;
        public var objeto2:MovieClip;
        public var icono7:MovieClip;
        public var semaforo:MovieClip;
        public var intro:MovieClip;
        public var pieza:MovieClip;
        // super(); stop(): the timeline stands on its first frame until a test moves it.
        public function HostTimeline();
        // Count one call each.
        public function fsumafallos():*;
        public function fnivel():*;
        override public function nextFrame():void;
    }
}
}
