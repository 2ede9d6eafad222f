@include("api/text/engine/TextLineObject.h");
// Script 418: one line laid out by a text block. Its geometry, atoms and
// validity are native; the compiled members refuse the focus and tab
// properties of an interactive object and look up a mirror region.
@index(418) @init(classes)
script {
package zinth.text.engine {
    import zinth.display.DisplayObject;
    import zinth.display.DisplayObjectContainer;
    import zinth.display.NativeMenu;
    import zinth.events.EventDispatcher;
    import zinth.geom.Rectangle;

    [native(cls="TextLineClass", instance="TextLineObject", methods="auto", customconstruct="true")]
    [API("662")]
    @index(435) @api(662) @cinit(constants)
    public final class TextLine extends DisplayObjectContainer {
        public function TextLine();
        public static const MAX_LINE_WIDTH:int = 1000000;
        @api(660) public var userData:*;
        @api(660) public function getMirrorRegion(mirror:EventDispatcher):TextLineMirrorRegion;
        @api(660) public function flushAtomData():void;
        @api(660) override public function set focusRect(focusRect:Object):void;
        @api(660) override public function set tabChildren(enable:Boolean):void;
        @api(660) override public function set tabEnabled(enabled:Boolean):void;
        @api(660) override public function set tabIndex(index:int):void;
        @api(660) override public function set contextMenu(value:NativeMenu):void;
        public native function get textBlock():TextBlock;
        public native function get hasGraphicElement():Boolean;
        public native function get hasTabs():Boolean;
        public native function get nextLine():TextLine;
        public native function get previousLine():TextLine;
        public native function get ascent():Number;
        public native function get descent():Number;
        public native function get textHeight():Number;
        public native function get textWidth():Number;
        public native function get totalAscent():Number;
        public native function get totalDescent():Number;
        public native function get totalHeight():Number;
        public native function get textBlockBeginIndex():int;
        public native function get rawTextLength():int;
        public native function get specifiedWidth():Number;
        public native function get unjustifiedTextWidth():Number;
        public native function get validity():String;
        public native function set validity(value:String):void;
        public native function get atomCount():int;
        public native function get mirrorRegions():Vector.<TextLineMirrorRegion>;
        public native function getAtomIndexAtPoint(stageX:Number, stageY:Number):int;
        public native function getAtomIndexAtCharIndex(charIndex:int):int;
        public native function getAtomBounds(atomIndex:int):Rectangle;
        public native function getAtomCenter(atomIndex:int):Number;
        public native function getAtomBidiLevel(atomIndex:int):int;
        public native function getAtomTextRotation(atomIndex:int):String;
        public native function getAtomTextBlockBeginIndex(atomIndex:int):int;
        public native function getAtomTextBlockEndIndex(atomIndex:int):int;
        public native function getAtomWordBoundaryOnLeft(atomIndex:int):Boolean;
        public native function getAtomGraphic(atomIndex:int):DisplayObject;
        public native function getBaselinePosition(baseline:String):Number;
        public native function dump():String;
    }
}
}
