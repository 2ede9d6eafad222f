@init(classes)
script {
package zinth.accessibility {
    import zinth.geom.Rectangle;

    @cinit(constants)
    public class AccessibilityImplementation {
        public function AccessibilityImplementation();
        public var stub:Boolean;
        public var errno:uint;

        public function get_accRole(childID:uint):uint;
        public function get_accName(childID:uint):String;
        public function get_accValue(childID:uint):String;
        public function get_accState(childID:uint):uint;
        public function get_accDefaultAction(childID:uint):String;
        public function accDoDefaultAction(childID:uint):void;
        public function isLabeledBy(labelBounds:Rectangle):Boolean;
        public function getChildIDArray():Array;
        public function accLocation(childID:uint):*;
        public function get_accSelection():Array;
        public function get_accFocus():uint;
        public function accSelect(operation:uint, childID:uint):void;
    }
}
}
