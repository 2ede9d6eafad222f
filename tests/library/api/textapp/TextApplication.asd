// An application block loaded after the core and API blocks that works with
// the text records: its entry script makes a TextRun and prints it; the
// player hands it a TextLineMetrics made by class id, as the text natives
// will, and it prints the fields it reads.
script {
package {
    // The text the entry script printed.
    public var printed:String;

    // Prints and answers the six fields of a line's metrics.
    @multiname("x") @multiname("width") @multiname("height") @multiname("ascent") @multiname("descent")
    @multiname("leading")
    public function describe(metrics:Object):String;

    // The entry script's work: a run of five characters without a format,
    // printed and answered.
    @lazyName("zinth.text.TextRun") @multiname("zinth.text.TextRun") @multiname("beginIndex")
    @multiname("endIndex") @multiname("textFormat")
    public function run():String;
}
}
