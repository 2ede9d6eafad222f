// A movie's script block for the core player's text-field input test: a
// document class over Sprite that listens on itself for the text events
// that bubble up from the text field its timeline places, and for the key
// events of the stage's focus. It traces each one and refuses two inputs:
// the typed text "x" (textInput) and the key "k" (keyDown); on Tab its
// keyDown listener takes the focus away itself.
@init(classes)
script {
package {
    import zinth.display.Sprite;
    import zinth.events.Event;
    import zinth.text.TextField;

    public class FieldApp extends Sprite {
        // The two fields the timeline places, by their instance names.
        public var field:TextField;
        public var linked:TextField;
        // Adds the listeners, and a sprite named "stand-in" made by script
        // beside the placed fields.
        @lazyString("textInput") @lazyString("link") @lazyString("change") @lazyString("keyDown")
        @lazyString("stand-in")
        @multiname("onText") @multiname("onChange") @multiname("onKey")
        @lazyName("zinth.display.Sprite") @multiname("zinth.display.Sprite") @multiname("name") @multiname("addChild")
        public function FieldApp();
        // Traces "type target text"; prevents the default of a textInput
        // whose text is "x".
        @multiname("type") @multiname("target") @multiname("name") @multiname("text")
        public function onText(event:Event):void;
        // Traces "type target".
        @multiname("type") @multiname("target") @multiname("name")
        public function onChange(event:Event):void;
        // Traces "keyDown charCode"; prevents the default of the key "k";
        // on Tab clears the stage's focus.
        @multiname("charCode") @multiname("stage") @multiname("focus")
        public function onKey(event:Event):void;
    }
}
}
