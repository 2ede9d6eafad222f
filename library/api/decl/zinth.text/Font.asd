@include("api/display/FontObject.h");
// The script face of an embedded, registered or device font: its work is
// native, only its initialisers are compiled.
@init(classes)
script {
package zinth.text {
    [native(cls="FontClass", instance="FontObject", methods="auto")]
    @index(45)
    public class Font {
        public function Font();
        public static native function enumerateFonts(enumerateDeviceFonts:Boolean = false):Array;
        public static native function registerFont(font:Class):void;
        public native function get fontName():String;
        public native function get fontStyle():String;
        public native function get fontType():String;
        public native function hasGlyphs(str:String):Boolean;
    }
}
}
