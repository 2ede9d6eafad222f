@include("api/text/StyleSheetObject.h");
// Named text styles for the HTML text of text fields: the compiled members keep
// the style objects and turn each into a TextFormat; the natives parse CSS text,
// font-family lists and colours, hold the format table and refresh the fields
// that use the sheet.
@index(353) @init(classes)
script {
package zinth.text {
    import zinth.events.EventDispatcher;

    [native(cls="StyleSheetClass", instance="StyleSheetObject", methods="auto")]
    @index(366) @cinit(constants)
    public dynamic class StyleSheet extends EventDispatcher {
        private var _css:Object;

        public function StyleSheet();
        public function getStyle(styleName:String):Object;
        public function setStyle(styleName:String, styleObject:Object):void;
        public function clear():void;
        public function get styleNames():Array;
        public function transform(formatObject:Object):TextFormat;
        public function parseCSS(CSSText:String):void;
        private function doTransform(name:String):void;
        private function _copy(o:Object):Object;

        private native function get _styles():Object;
        private native function set _styles(value:Object):void;
        private native function _update():void;
        private native function _parseCSSInternal(cssText:String):Object;
        private native function _parseCSSFontFamily(fontFamily:String):String;
        private native function _parseColor(color:String):uint;
    }
}
}
