// An application block loaded after the core and API blocks: its entry script
// prints an event type of the API, then constructs a NativeWindow, whose class is
// still a placeholder.
script {
package {
    // The text the entry script printed.
    public var printed:String;

    // The entry script's work; answers what it printed before the NativeWindow.
    @lazyName("zinth.events.Event") @multiname("zinth.events.Event") @multiname("COMPLETE")
    @lazyName("zinth.display.NativeWindow") @multiname("zinth.display.NativeWindow")
    public function run():String;
}
}
