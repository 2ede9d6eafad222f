// A movie's script block for the timeline-construction test: a MovieClip
// document class whose timeline places instances of a Sprite class, named,
// on its first and second frames. Both classes trace their construction
// and the "added" and "addedToStage" events that reach them; the document
// class's frame scripts trace how many children they see.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.display.Sprite;
    import zinth.events.Event;

    public class Kid extends Sprite {
        // Listens for "added" and "addedToStage"; traces "Kid constructed
        // <name> parent <clip, container or null> stage <yes or no>".
        @lazyString("added") @lazyString("addedToStage") @multiname("onEvent")
        public function Kid();
        // Traces "Kid <name> <type>".
        public function onEvent(event:Event):void;
    }

    public dynamic class Stagehand extends MovieClip {
        // Listens for "added" and "addedToStage", adds the scripts of
        // frames 1 and 2, and traces "Stagehand constructed <children>".
        @lazyString("added") @lazyString("addedToStage") @multiname("onEvent") @multiname("frame1")
        @multiname("frame2")
        public function Stagehand();
        // Traces "Stagehand <type> <target name, or self>".
        public function onEvent(event:Event):void;
        // Traces "frame1 <children>".
        public function frame1():void;
        // Traces "frame2 <children>".
        public function frame2():void;
    }
}
}
