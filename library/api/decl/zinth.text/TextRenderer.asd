@include("api/text/TextRendererClass.h");
// Player-wide options of the distance-field text renderer, all static and
// native; only the constructor is compiled.
@init(classes)
script {
package zinth.text {
    [native(cls="TextRendererClass", instance="ScriptObject", methods="auto")]
    @index(119) @cinit(constants)
    public final class TextRenderer {
        public function TextRenderer();
        [Inspectable(environment="none")] public static native function get antiAliasType():String;
        public static native function set antiAliasType(value:String):void;
        public static native function setAdvancedAntiAliasingTable(fontName:String, fontStyle:String,
                                                                   colorType:String, advancedAntiAliasingTable:Array):void;
        public static native function get maxLevel():int;
        public static native function set maxLevel(value:int):void;
        public static native function get displayMode():String;
        public static native function set displayMode(value:String):void;
    }
}
}
