// Content's input-method clients: one with every member of an IME client,
// answering and recording through the test's record, and one with only two
// of them.
@init(classes)
script {
package {
    @cinit(constants)
    public class RecordingImeClient {
        public function RecordingImeClient();
        public function updateComposition(text:String, attributes:Object, selectionStart:int, selectionEnd:int):void;
        public function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        public function getTextBounds(startIndex:int, endIndex:int):*;
        public function get compositionStartIndex():*;
        public function get compositionEndIndex():*;
        public function get verticalTextLayout():*;
        public function get selectionAnchorIndex():*;
        public function get selectionActiveIndex():*;
        public function selectRange(anchorIndex:int, activeIndex:int):void;
        public function getTextInRange(startIndex:int, endIndex:int):*;
    }

    @cinit(constants)
    public class PartialImeClient {
        public function PartialImeClient();
        public function get compositionStartIndex():*;
        public function get selectionAnchorIndex():*;
        public function selectRange(anchorIndex:int, activeIndex:int):void;
    }
}
}
