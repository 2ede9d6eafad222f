// Script 417: FocusDirection, then Stage (declared with the stage's members).
@index(417) @init(classes)
script {
package zinth.display {
    [API("661")]
    @index(433) @api(661) @cinit(constants)
    public final class FocusDirection {
        @storeSlots public function FocusDirection();
        @api(660) public static const TOP:String = "top";
        @api(660) public static const BOTTOM:String = "bottom";
        @api(660) public static const NONE:String = "none";
    }
}
}
