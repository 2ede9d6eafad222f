// An application block loaded after the core and API blocks: its entry script
// prints an event type of the API, then constructs a SimpleButton, whose class is
// still a placeholder.
script {
package {
    // The text the entry script printed.
    public var printed:String;

    // The entry script's work; answers what it printed before the SimpleButton.
    @lazyName("zinth.events.Event") @multiname("zinth.events.Event") @multiname("COMPLETE")
    @lazyName("zinth.display.SimpleButton") @multiname("zinth.display.SimpleButton")
    public function run():String;
}
}
