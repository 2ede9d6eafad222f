@include("api/text/engine/TextBlockObject.h");
// The paragraph of the text engine. Its properties and the line breaker are
// native; the compiled members copy the justifier and the tab stops in and
// out and check the arguments of line creation.
@init(classes)
script {
package zinth.text.engine {
    [native(cls="TextBlockClass", instance="TextBlockObject", methods="auto")]
    @index(214) @cinit(constants)
    public final class TextBlock {
        public function TextBlock(content:ContentElement = null, tabStops:Vector.<TabStop> = null, textJustifier:TextJustifier = null, lineRotation:String = "rotate0", baselineZero:String = "roman", bidiLevel:int = 0, applyNonLinearFontScaling:Boolean = true, baselineFontDescription:FontDescription = null, baselineFontSize:Number = 12.0);
        public var userData:*;
        public native function get applyNonLinearFontScaling():Boolean;
        public native function set applyNonLinearFontScaling(value:Boolean):void;
        public native function get baselineFontDescription():FontDescription;
        public native function set baselineFontDescription(value:FontDescription):void;
        public native function get baselineFontSize():Number;
        public native function set baselineFontSize(value:Number):void;
        public native function get baselineZero():String;
        public native function set baselineZero(value:String):void;
        public native function get content():ContentElement;
        public native function set content(value:ContentElement):void;
        public native function get bidiLevel():int;
        public native function set bidiLevel(value:int):void;
        public native function get firstInvalidLine():TextLine;
        public native function get firstLine():TextLine;
        public native function get lastLine():TextLine;
        public function get textJustifier():TextJustifier;
        public function set textJustifier(value:TextJustifier):void;
        private native function getTextJustifier():TextJustifier;
        private native function setTextJustifier(value:TextJustifier):void;
        public native function get textLineCreationResult():String;
        public native function get lineRotation():String;
        public native function set lineRotation(value:String):void;
        public function get tabStops():Vector.<TabStop>;
        public function set tabStops(value:Vector.<TabStop>):void;
        private native function getTabStops():Vector.<TabStop>;
        private native function setTabStops(value:Vector.<TabStop>):void;
        public native function findNextAtomBoundary(afterCharIndex:int):int;
        public native function findPreviousAtomBoundary(beforeCharIndex:int):int;
        public native function findNextWordBoundary(afterCharIndex:int):int;
        public native function findPreviousWordBoundary(beforeCharIndex:int):int;
        public native function getTextLineAtCharIndex(charIndex:int):TextLine;
        [Version("10.1")]
        public function createTextLine(previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine;
        [Version("10.1")]
        public function recreateTextLine(textLine:TextLine, previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine;
        private native function DoCreateTextLine(previousLine:TextLine, width:Number, lineOffset:Number = 0.0, fitSomething:Boolean = false, reuseLine:TextLine = null):TextLine;
        [Version("10.1")]
        public native function releaseLineCreationData():void;
        public native function releaseLines(firstLine:TextLine, lastLine:TextLine):void;
        public native function dump():String;
    }
}
}
