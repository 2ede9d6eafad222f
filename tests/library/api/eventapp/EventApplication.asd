// An application block loaded after the core and API blocks on a player's
// core: its entry script builds a dispatcher, adds its listener function for
// "click", dispatches a MouseEvent "click" and prints what the listener saw.
script {
package {
    // The text the entry script printed.
    public var printed:String;
    // What the listener saw: the event's printed form.
    public var seen:String;

    // The listener: keeps event.toString() in seen.
    @multiname("toString") @multiname("seen")
    public function onClick(event:Object):void;

    // The entry script's work; answers what the listener saw.
    @lazyName("zinth.events.EventDispatcher") @multiname("zinth.events.EventDispatcher")
    @lazyName("zinth.events.MouseEvent") @multiname("zinth.events.MouseEvent")
    @multiname("addEventListener") @multiname("dispatchEvent") @multiname("onClick") @multiname("seen")
    public function run():String;
}
}
