@include("api/text/TextSnapshotObject.h");
// The static text of a container as script reads it: every member is native
// and works on the display list's snapshot of the container.
@init(classes)
script {
package zinth.text {
    [native(cls="TextSnapshotClass", instance="TextSnapshotObject", methods="auto")]
    @index(128) @cinit(constants)
    public class TextSnapshot {
        public function TextSnapshot();
        public native function findText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int;
        public native function get charCount():int;
        public native function getSelected(beginIndex:int, endIndex:int):Boolean;
        public native function getSelectedText(includeLineEndings:Boolean = false):String;
        public native function getText(beginIndex:int, endIndex:int, includeLineEndings:Boolean = false):String;
        public native function getTextRunInfo(beginIndex:int, endIndex:int):Array;
        public native function hitTestTextNearPos(x:Number, y:Number, maxDistance:Number = 0):Number;
        public native function setSelectColor(hexColor:uint = 16776960):void;
        public native function setSelected(beginIndex:int, endIndex:int, select:Boolean):void;
    }
}
}
