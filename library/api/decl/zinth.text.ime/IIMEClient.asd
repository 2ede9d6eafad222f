@init(classes)
script {
package zinth.text.ime {
    import zinth.geom.Rectangle;

    [Event(name="textInput", type="zinth.events.TextEvent")]
    [Event(name="imeStartComposition", type="zinth.events.IMEEvent")]
    [API("667")]
    @index(109) @api(667) @cinit(constants)
    public interface IIMEClient {
        @inum(44) function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,
                                             compositionStartIndex:int, compositionEndIndex:int):void;
        @inum(45) function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        @inum(46) function getTextBounds(startIndex:int, endIndex:int):Rectangle;
        @inum(47) function get compositionStartIndex():int;
        @inum(48) function get compositionEndIndex():int;
        @inum(49) function get verticalTextLayout():Boolean;
        @inum(50) function get selectionAnchorIndex():int;
        @inum(51) function get selectionActiveIndex():int;
        @inum(52) function selectRange(anchorIndex:int, activeIndex:int):void;
        @inum(53) function getTextInRange(startIndex:int, endIndex:int):String;
    }
}
}
