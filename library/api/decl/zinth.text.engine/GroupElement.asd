@include("api/text/engine/GroupElementObject.h");
// An element made of elements: the tree edits are native, getElementIndex
// searches through getElementAt.
@init(classes)
script {
package zinth.text.engine {
    import zinth.events.EventDispatcher;

    [native(cls="GroupElementClass", instance="GroupElementObject", methods="auto")]
    @index(330) @cinit(constants)
    public final class GroupElement extends ContentElement {
        public function GroupElement(elements:Vector.<ContentElement> = null, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public native function get elementCount():int;
        public native function getElementAt(index:int):ContentElement;
        public native function getElementAtCharIndex(charIndex:int):ContentElement;
        public function getElementIndex(element:ContentElement):int;
        public native function setElements(value:Vector.<ContentElement>):void;
        public native function replaceElements(beginIndex:int, endIndex:int, newElements:Vector.<ContentElement>):Vector.<ContentElement>;
        public native function splitTextElement(elementIndex:int, splitIndex:int):TextElement;
        public native function mergeTextElements(beginIndex:int, endIndex:int):TextElement;
        public native function groupElements(beginIndex:int, endIndex:int):GroupElement;
        public native function ungroupElements(groupIndex:int):void;
    }
}
}
