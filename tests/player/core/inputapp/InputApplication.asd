// A movie's script block for the core player's real-use input test: a
// document class over Sprite that adds two script-made button sprites
// ("one" and "two", buttonMode on) and listens on itself for the pointer,
// touch, gesture and focus events that reach them (and bubble up), tracing
// each one as "type target".
@init(classes)
script {
package {
    import zinth.display.Sprite;
    import zinth.events.Event;
    import zinth.text.TextField;

    public class InputApp extends Sprite {
        // The field the timeline places, by its instance name.
        public var field:TextField;
        // Adds the two buttons and the listeners.
        @lazyString("one") @lazyString("two")
        @lazyString("click") @lazyString("mouseDown") @lazyString("mouseUp")
        @lazyString("touchBegin") @lazyString("touchEnd") @lazyString("touchTap")
        @lazyString("focusIn") @lazyString("focusOut") @lazyString("keyFocusChange")
        @lazyString("mouseFocusChange") @lazyString("gesturePan")
        @multiname("addButton") @multiname("onEvent")
        public function InputApp();
        // A button sprite: a filled square of the given side at (x, y).
        @lazyName("zinth.display.Sprite") @multiname("zinth.display.Sprite") @multiname("graphics")
        @multiname("beginFill") @multiname("drawRect") @multiname("endFill") @multiname("addChild")
        @multiname("x") @multiname("y") @multiname("name") @multiname("buttonMode")
        public function addButton(label:String, x:Number, y:Number, side:Number):void;
        // Traces "type target" (the target's name).
        @multiname("type") @multiname("target") @multiname("name")
        public function onEvent(event:Event):void;
    }
}
}
