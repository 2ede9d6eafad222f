// The script block of the text-renderer real-use movie: a MovieClip
// document class whose frame 1 sets the movie's stroke-modulation table of
// its embedded "Digits" font and the renderer's maximum level.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.text.CSMSettings;
    import zinth.text.TextField;
    import zinth.text.TextRenderer;

    public class MainTimeline extends MovieClip {
        // The field the timeline places, by its instance name.
        public var level:TextField;
        @frameScripts public function MainTimeline();
        // TextRenderer.setAdvancedAntiAliasingTable("Digits", "normal",
        // "dark", [new CSMSettings(12, 0.8, -0.8)]); maximum level 5, then
        // 7; traces "<level after 5> <level after 7> <antiAliasType>".
        @lazyString("Digits") @lazyString("normal") @lazyString("dark")
        @lazyName("zinth.text.TextRenderer") @lazyName("zinth.text.CSMSettings")
        @multiname("zinth.text.TextRenderer") @multiname("zinth.text.CSMSettings")
        @multiname("setAdvancedAntiAliasingTable") @multiname("maxLevel") @multiname("antiAliasType")
        function frame1():void;
    }
}
}
