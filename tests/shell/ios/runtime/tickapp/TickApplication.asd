// A movie's script block for the shell's headless run: a MovieClip document
// class whose frame script on the first frame draws Math.random and traces
// it (and, on the visit the test names, asks the application to exit with
// the test's code), and whose frame script on the last frame traces the
// visit.
@init(classes)
script {
package {
    import zinth.display.MovieClip;

    public class Ticker extends MovieClip {
        // Adds the scripts of frames 1 and 3.
        @multiname("frame1") @multiname("frame3")
        public function Ticker();
        // Traces "frame1 <visit> <Math.random()>"; on the named visit calls
        // NativeApplication.nativeApplication.exit(code).
        @lazyName("Math") @multiname("Math") @multiname("random")
        @lazyName("zinth.desktop.NativeApplication") @multiname("zinth.desktop.NativeApplication")
        @multiname("nativeApplication") @multiname("exit")
        public function frame1():void;
        // Traces "frame3 <visit>"; on the first visit keeps
        // String(Screen.mainScreen.bounds) for the test.
        @lazyName("zinth.display.Screen") @multiname("zinth.display.Screen") @multiname("mainScreen")
        @multiname("bounds")
        public function frame3():void;
    }
}
}
